// File-system operations: results, attributes, searches and atomic writes, on real files in a
// private temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "platform/file_attributes.h"
#include "platform/files.h"
#include "support/temp_dir.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
namespace pf = tarvik::platform;
using tarvik::testing::CurrentDirGuard;
using tarvik::testing::TempDir;

using tarvik::testing::MessageOf;
using tarvik::testing::SetLocalMTime;

// Each test gets a fresh temporary directory and makes it the current one, so relative names
// resolve inside it. cwd_ is initialised from dir_, which works only because dir_ is declared
// first.
class FilesTest : public ::testing::Test {
protected:
    TempDir dir_;
    CurrentDirGuard cwd_{dir_.Path()};
};

TEST_F(FilesTest, CreateRenameDeleteAndRemove) {
    dir_.Write("f.txt", "x");
    EXPECT_TRUE(pf::FileExists("f.txt"));
    EXPECT_FALSE(pf::DirectoryExists("f.txt"));
    EXPECT_FALSE(pf::FileExists("missing"));

    // Backslashes act as separators. CreateDir makes no parents and returns false when the
    // directory already exists.
    EXPECT_FALSE(pf::CreateDir(R"(a\b)"));  // the parent is missing
    EXPECT_TRUE(pf::CreateDir("a"));
    EXPECT_FALSE(pf::CreateDir("a"));
    EXPECT_TRUE(pf::DirectoryExists("a"));
    EXPECT_FALSE(pf::FileExists("a"));  // a directory is no file
    // ForceDirectories creates every missing level and accepts a trailing separator. It returns
    // true if the path already exists, and false for an empty path or when one level is a file.
    EXPECT_TRUE(pf::ForceDirectories(R"(a\b\c\)"));
    EXPECT_TRUE(pf::DirectoryExists("a/b/c"));
    EXPECT_TRUE(pf::ForceDirectories("a/b/c"));  // existing already
    EXPECT_FALSE(pf::ForceDirectories("f.txt/sub"));
    EXPECT_FALSE(pf::ForceDirectories(""));

    // RemoveDir removes only empty directories, and DeleteFile refuses directories.
    EXPECT_FALSE(pf::RemoveDir("a"));  // not empty
    EXPECT_TRUE(pf::RemoveDir(R"(a\b\c)"));
    EXPECT_FALSE(pf::DeleteFile(R"(a\b)"));  // deletes files only
    EXPECT_TRUE(pf::DirectoryExists("a/b"));

    dir_.Write("g.txt", "old");
    // RenameFile never replaces an existing destination, and the destination's content survives
    // the failed call.
    EXPECT_FALSE(pf::RenameFile("f.txt", "g.txt"));  // never overwrites
    EXPECT_EQ(dir_.Read("g.txt"), "old");
    EXPECT_TRUE(pf::RenameFile("f.txt", R"(a\h.txt)"));
    EXPECT_FALSE(pf::FileExists("f.txt"));
    EXPECT_EQ(dir_.Read("a/h.txt"), "x");
    EXPECT_FALSE(pf::RenameFile("f.txt", "i.txt"));

    EXPECT_TRUE(pf::DeleteFile(R"(a\h.txt)"));
    EXPECT_FALSE(pf::DeleteFile(R"(a\h.txt)"));
}

TEST_F(FilesTest, CurrentDirectory) {
    fs::create_directory(dir_.Path() / "sub");
    const std::string start = pf::GetCurrentDir();
    // GetCurrentDir matches std::filesystem::current_path and has no trailing slash, so a
    // subdirectory is start + "/sub".
    EXPECT_EQ(start, fs::current_path().string());
    EXPECT_TRUE(pf::SetCurrentDir("sub"));
    EXPECT_EQ(pf::GetCurrentDir(), start + "/sub");
    EXPECT_FALSE(pf::SetCurrentDir("nowhere"));
    pf::ChangeDir("..");
    EXPECT_EQ(pf::GetCurrentDir(), start);
    EXPECT_EQ(MessageOf([] { pf::ChangeDir(R"(no\such)"); }), "I/O error: No such file or directory (no/such)");
    dir_.Write("file", "");
    EXPECT_EQ(MessageOf([] { pf::ChangeDir("file"); }), "I/O error: Not a directory (file)");
    EXPECT_EQ(pf::GetCurrentDir(), start);
}

// Regular files read as Archive. A leading dot adds Hidden and no owner write permission adds
// ReadOnly. Directories read as Directory, and other kinds, such as a fifo or a link whose target
// is gone, read as System. A missing or empty name gives -1.
TEST_F(FilesTest, Attributes) {
    dir_.Write("plain", "");
    dir_.Write(".hidden", "");
    dir_.Write("locked", "");
    fs::permissions(dir_.Path() / "locked", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory(dir_.Path() / "dir");
    fs::create_directory(dir_.Path() / ".git");
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    fs::create_symlink("gone", dir_.Path() / "dangling");
    fs::create_symlink("plain", dir_.Path() / "link");
    struct Case {
        const char* path;
        int32_t attr;
    };
    const Case cases[] = {
        {"plain", pf::kFileAttrArchive},
        {".hidden", pf::kFileAttrArchive | pf::kFileAttrHidden},
        {"locked", pf::kFileAttrArchive | pf::kFileAttrReadOnly},
        {"dir", pf::kFileAttrDirectory},
        {R"(dir\)", pf::kFileAttrDirectory},
        {".git", pf::kFileAttrDirectory | pf::kFileAttrHidden},
        {"fifo", pf::kFileAttrSystem},
        {"dangling", pf::kFileAttrSystem},
        {"link", pf::kFileAttrArchive},  // a link counts as its target
        {"missing", -1},
        {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(pf::FileGetAttr(c.path), c.attr) << c.path;
}

// The packing puts year-1980 in bits 25 and up, the 1-based month at 21, the day at 16, the hour
// at 11, the minute at 5, and seconds/2 in the low bits. For this time: 2024-1980 = 44, tm_mon 2
// becomes 3, and 9 s becomes 4.
TEST(PackDosDateTimeTest, Fields) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    EXPECT_EQ(pf::PackDosDateTime(t), (44LL << 25) | (3 << 21) | (5 << 16) | (14 << 11) | (7 << 5) | 4);
    // Years are clamped into the 7-bit field: 1970 gives 0 and 2200 gives 127. 127<<25 goes past
    // 2^31, so the last check shows the result does not turn negative.
    t.tm_year = 70;  // before 1980: the first representable year
    EXPECT_EQ(pf::PackDosDateTime(t) >> 25, 0);
    t.tm_year = 2200 - 1900;
    EXPECT_EQ(pf::PackDosDateTime(t) >> 25, 127);
    EXPECT_GT(pf::PackDosDateTime(t), 0);
}

// Results sort ignoring case: c.dat comes before C.TXT because 'd' < 't'. "*.*" also matches names
// without a dot. Hidden files and directories appear only when their attribute bit is in the mask,
// and matching ignores case, as "*.txt" finding C.TXT shows.
TEST_F(FilesTest, FindFiles) {
    dir_.Write("b.txt", "12345");
    dir_.Write("C.TXT", "");  // sorts after c.dat although "C" < "c"
    dir_.Write("c.dat", "1");
    dir_.Write("noext", "");
    dir_.Write(".hidden", "");
    fs::create_directory(dir_.Path() / "sub");
    dir_.Write("sub/inner.txt", "abc");
    ASSERT_TRUE(SetLocalMTime(dir_ / "b.txt", 2024, 3, 5, 14, 7, 9));

    const auto names = [](std::string_view pattern, int32_t mask) {
        std::string joined;
        for (const pf::TFoundFile& f : pf::FindFiles(pattern, mask)) joined += f.name + " ";
        return joined;
    };
    EXPECT_EQ(names("*.*", 0), "b.txt c.dat C.TXT noext ");
    EXPECT_EQ(names("*", pf::kFileAttrDirectory), "b.txt c.dat C.TXT noext sub ");
    EXPECT_EQ(names("*", pf::kFileAttrHidden), ".hidden b.txt c.dat C.TXT noext ");
    EXPECT_EQ(names("*", pf::kFileAttrReadOnly | pf::kFileAttrArchive), "b.txt c.dat C.TXT noext ");
    EXPECT_EQ(names("*.txt", 0x3F), "b.txt C.TXT ");
    EXPECT_EQ(names("?.dat", 0), "c.dat ");
    EXPECT_EQ(names(R"(sub\*.*)", 0), "inner.txt ");
    EXPECT_EQ(names((dir_.Path() / "sub/*").string(), 0), "inner.txt ");
    // A missing directory, or a pattern that ends in a separator, finds nothing.
    EXPECT_EQ(names(R"(missing\*.*)", 0x3F), "");
    EXPECT_EQ(names(R"(sub\)", 0x3F), "");

    // Each entry carries its attributes, its size in bytes, and its local modification time packed
    // as PackDosDateTime does. A directory reports size 0.
    const std::vector<pf::TFoundFile> found = pf::FindFiles("b.*", 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].attr, pf::kFileAttrArchive);
    EXPECT_EQ(found[0].size, 5);
    EXPECT_EQ(found[0].time, (44LL << 25) | (3 << 21) | (5 << 16) | (14 << 11) | (7 << 5) | 4);
    const std::vector<pf::TFoundFile> dirs = pf::FindFiles("s*", pf::kFileAttrDirectory);
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].attr, pf::kFileAttrDirectory);
    EXPECT_EQ(dirs[0].size, 0);
}

// FileSearch tries the current directory first, then each ';'-separated entry in order. It skips
// empty and missing entries and directories named like the file, and answers an absolute path. An
// absolute name is checked as given, and "" means not found.
TEST_F(FilesTest, FileSearch) {
    const std::string root = fs::current_path().string();
    fs::create_directories(dir_.Path() / "one");
    fs::create_directories(dir_.Path() / "two");
    fs::create_directories(dir_.Path() / "here.cfg");  // a directory of that name does not count
    dir_.Write("two/here.cfg", "");
    dir_.Write("local.cfg", "");
    dir_.Write("one/local.cfg", "");
    EXPECT_EQ(pf::FileSearch("local.cfg", "one"), root + "/local.cfg");  // the current directory first
    EXPECT_EQ(pf::FileSearch("here.cfg", R"(;missing;one;.\two\)"), root + "/two/here.cfg");
    EXPECT_EQ(pf::FileSearch("here.cfg", root + "/two"), root + "/two/here.cfg");
    EXPECT_EQ(pf::FileSearch(root + "/one/local.cfg", ""), root + "/one/local.cfg");
    EXPECT_EQ(pf::FileSearch("/nowhere/local.cfg", "one"), "");
    EXPECT_EQ(pf::FileSearch("none.cfg", "one;two"), "");
    EXPECT_EQ(pf::FileSearch("", "one"), "");
}

// The write creates or replaces the file, keeps the permissions of an existing target, and handles
// large contents.
TEST_F(FilesTest, WriteFileAtomically) {
    pf::WriteFileAtomically(R"(new.stx)", "[A 1 ] ");
    EXPECT_EQ(dir_.Read("new.stx"), "[A 1 ] ");

    dir_.Write("kept.stx", "old");
    fs::permissions(dir_.Path() / "kept.stx", fs::perms::owner_read | fs::perms::owner_write);
    pf::WriteFileAtomically("kept.stx", std::string(200000, 'x'));
    EXPECT_EQ(dir_.Read("kept.stx"), std::string(200000, 'x'));
    EXPECT_EQ(fs::status(dir_.Path() / "kept.stx").permissions(), fs::perms::owner_read | fs::perms::owner_write);

    fs::create_directory(dir_.Path() / "target");
    dir_.Write("target/inside", "keep");
    // Failures throw with the system error text and the path. A directory target keeps its
    // contents, and an empty name fails like a missing file.
    EXPECT_EQ(MessageOf([] { pf::WriteFileAtomically("target", "x"); }), "I/O error: Is a directory (target)");
    EXPECT_EQ(dir_.Read("target/inside"), "keep");
    EXPECT_EQ(MessageOf([] { pf::WriteFileAtomically(R"(nodir\f.stx)", "x"); }),
              "I/O error: No such file or directory (nodir/f.stx)");
    EXPECT_EQ(MessageOf([] { pf::WriteFileAtomically("", "x"); }), "I/O error: No such file or directory ()");

    // Nothing but the targets is left behind.
    std::set<std::string> entries;
    // Whether the write succeeded or failed, no temporary file is left in the directory.
    for (const auto& e : fs::directory_iterator(dir_.Path())) entries.insert(e.path().filename().string());
    EXPECT_EQ(entries, (std::set<std::string>{"kept.stx", "new.stx", "target"}));
}

TEST_F(FilesTest, AtomicFilesStreamKeepLinksAndClearUpAfterKilledSaves) {
    // Written in pieces; nothing shows under the name until Commit, and without it nothing at all.
    dir_.Write("piece.csv", "old");
    {
        // Until Commit, writes go only to a temporary file. Destroying the object without Commit
        // leaves the old content under the name.
        pf::TAtomicFile file("piece.csv");
        file.Write("a,");
        file.Write("b,");
        EXPECT_EQ(dir_.Read("piece.csv"), "old");
    }
    EXPECT_EQ(dir_.Read("piece.csv"), "old");
    {
        pf::TAtomicFile file("piece.csv");
        file.Write("a,b,");
        file.Commit();
    }
    EXPECT_EQ(dir_.Read("piece.csv"), "a,b,");

    // A link keeps pointing at its target, which gets the content and keeps its permissions.
    fs::create_directory(dir_.Path() / "real");
    dir_.Write("real/target.ini", "old");
    fs::permissions(dir_.Path() / "real/target.ini", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real/target.ini", dir_.Path() / "link.ini");
    // Writing through a link replaces the target's content and keeps the link in place.
    pf::WriteFileAtomically("link.ini", "new");
    EXPECT_TRUE(fs::is_symlink(dir_.Path() / "link.ini"));
    EXPECT_EQ(dir_.Read("real/target.ini"), "new");
    EXPECT_EQ(fs::status(dir_.Path() / "real/target.ini").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real/gone.ini", dir_.Path() / "dangling.ini");
    // A dangling link fails rather than creating the file it names.
    EXPECT_EQ(MessageOf([] { pf::WriteFileAtomically("dangling.ini", "x"); }),
              "I/O error: No such file or directory (dangling.ini)");

    // The temporary file of a process that is gone is removed at the next save of that file;
    // a running process's and another file's stay.
    const pid_t child = fork();
    // The forked child exits at once and is reaped, which gives a pid with no running process. The
    // parent of the test process serves as a pid that is still alive.
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = ".a.txt." + std::to_string(child) + ".3.tmp";
    const std::string alive = ".a.txt." + std::to_string(getppid()) + ".1.tmp";
    dir_.Write(dead, "half");
    dir_.Write(alive, "busy");
    dir_.Write(".b.txt." + std::to_string(child) + ".1.tmp", "other");
    // Leftovers are named ".<name>.<pid>.<n>.tmp". Only a.txt's files with a dead pid are removed;
    // another file's leftovers and a non-numeric pid stay.
    dir_.Write(".a.txt.x.1.tmp", "not ours");
    pf::WriteFileAtomically("a.txt", "done");
    EXPECT_FALSE(fs::exists(dir_.Path() / dead));
    EXPECT_TRUE(fs::exists(dir_.Path() / alive));
    EXPECT_TRUE(fs::exists(dir_.Path() / (".b.txt." + std::to_string(child) + ".1.tmp")));
    EXPECT_TRUE(fs::exists(dir_.Path() / ".a.txt.x.1.tmp"));
}

// IgnoreFileSizeSignal stops SIGXFSZ from killing the process, so going past the 8-byte
// RLIMIT_FSIZE makes the 64-byte write fail with "File too large". The limit and the signal are
// restored right after the write.
TEST_F(FilesTest, AFileSizeLimitIsAWriteErrorNotADeath) {
    pf::IgnoreFileSizeSignal();
    dir_.Write("limited.txt", "old");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string message = MessageOf([] { pf::WriteFileAtomically("limited.txt", std::string(64, 'x')); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(message, "I/O error: File too large (limited.txt)");
    EXPECT_EQ(dir_.Read("limited.txt"), "old");
}

// The readers take only regular files: a fifo or directory gets an exception from ReadWholeFile,
// and OpenRegularFile answers -1.
TEST_F(FilesTest, ReadersTakeRegularFilesOnly) {
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    EXPECT_EQ(MessageOf([] { pf::ReadWholeFile("fifo"); }), "cannot read file 'fifo': not a regular file");
    fs::create_directory(dir_.Path() / "dir");
    EXPECT_EQ(MessageOf([] { pf::ReadWholeFile("dir"); }), "cannot read file 'dir': Is a directory");
    EXPECT_EQ(pf::OpenRegularFile("fifo", O_WRONLY), -1);
    dir_.Write("plain", "text");
    EXPECT_EQ(pf::ReadWholeFile("plain"), "text");
}

// A path with an embedded NUL is refused, and the message shows only the part before it.
TEST_F(FilesTest, NulInPathIsRefused) {
    const std::string bad("f\0x", 3);
    EXPECT_EQ(MessageOf([&] { pf::FileExists(bad); }), "path contains a NUL character: 'f'");
    EXPECT_EQ(MessageOf([&] { pf::DeleteFile(bad); }), "path contains a NUL character: 'f'");
}

}  // namespace
