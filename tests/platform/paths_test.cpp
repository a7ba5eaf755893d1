// Script path strings and their native form.
#include <gtest/gtest.h>

#include <string>

#include "platform/exception.h"
#include "platform/paths.h"

namespace {

namespace pf = tarvik::platform;

// NativePath turns backslashes into slashes and leaves slashes alone. An embedded NUL throws,
// naming the part before it.
TEST(PathsTest, NativePathConvertsBackslashesAndRejectsNul) {
    EXPECT_EQ(pf::NativePath(R"(data\cfg\a.stx)"), "data/cfg/a.stx");
    EXPECT_EQ(pf::NativePath("/abs/x"), "/abs/x");
    try {
        pf::NativePath(std::string("keep\0gone", 9));
        FAIL() << "a NUL byte must be refused";
    } catch (const tarvik::Exception& e) {
        EXPECT_STREQ(e.what(), "path contains a NUL character: 'keep'");
    }
}

TEST(PathsTest, Parts) {
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    };
    // The directory part keeps its trailing separator, in native form. The extension starts at the
    // last dot of the name only, so a whole dot-name such as ".profile" is its own extension, and
    // a trailing dot gives ".".
    const Case cases[] = {
        {R"(a\b\c.txt)", "a/b/", "c.txt", ".txt"},
        {"a/b\\c", "a/b/", "c", ""},
        {"c.txt", "", "c.txt", ".txt"},
        {"x.tar.gz", "", "x.tar.gz", ".gz"},
        {R"(a.d\file)", "a.d/", "file", ""},  // a dot in a directory is no extension
        {"/dir/", "/dir/", "", ""},
        {".profile", "", ".profile", ".profile"},
        {"name.", "", "name.", "."},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pf::ExtractFilePath(c.path), c.dir) << c.path;
        EXPECT_EQ(pf::ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(pf::ExtractFileExt(c.path), c.ext) << c.path;
    }
}

// ChangeFileExt replaces the name's extension, and an empty one removes it. JoinPath adds "/"
// unless the directory already ends in either separator; it does not convert backslashes, and an
// empty directory gives just the name.
TEST(PathsTest, ChangeFileExtAndJoin) {
    EXPECT_EQ(pf::ChangeFileExt(R"(a\b.txt)", ".stx"), "a/b.stx");
    EXPECT_EQ(pf::ChangeFileExt(R"(a.d\b)", ".stx"), "a.d/b.stx");
    EXPECT_EQ(pf::ChangeFileExt("x.tar.gz", ""), "x.tar");
    EXPECT_EQ(pf::ChangeFileExt("", ".a"), ".a");
    EXPECT_EQ(pf::JoinPath("dir", "f"), "dir/f");
    EXPECT_EQ(pf::JoinPath("dir/", "f"), "dir/f");
    EXPECT_EQ(pf::JoinPath(R"(dir\)", "f"), R"(dir\f)");
    EXPECT_EQ(pf::JoinPath("", "f"), "f");
}

}  // namespace
