// tarvik-archive's commands in process: pack, list, extract and add, and their failures.
#include <gtest/gtest.h>

#include <sstream>

#include "script/storage/archive_tool.h"
#include "storage_fixture.h"

namespace tarvik::script::testing {
namespace {

namespace fs = std::filesystem;

class ArchiveToolTest : public StorageTest {
protected:
    // Empties both streams first so that each check sees only this command's output; returns the
    // tool's exit status.
    int Run(const std::vector<std::string>& args) {
        out_.str("");
        err_.str("");
        return RunArchiveTool(args, out_, err_);
    }
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(ArchiveToolTest, PackListExtractAndAdd) {
    fs::create_directories(cwd_.Path() / "src/Sub");
    cwd_.Write("src/b.stx", "[A 1 ] % kept");
    cwd_.Write("src/Sub/a.stx", Encipher("[D /x 2 ]", "rand"));
    ASSERT_EQ(Run({"pack", "out.sla", "src"}), 0) << err_.str();
    // The expected file holds Sub\a.stx before b.stx, with a backslash as separator, and the
    // enciphered file's bytes unchanged as entry data.
    EXPECT_EQ(cwd_.Read("out.sla"),
              EntryBytes(R"(Sub\a.stx)", Encipher("[D /x 2 ]", "rand")) + EntryBytes("b.stx", "[A 1 ] % kept"));
    // Packing leaves nothing next to the archive but the archive itself.
    EXPECT_EQ(Listing(cwd_.Path()), "out.sla src ");

    ASSERT_EQ(Run({"list", "out.sla"}), 0);
    // Each line gives name, data size and format, separated by tabs: 17 is "%SLE" (4) plus the
    // four header bytes plus the 9 characters of "[D /x 2 ]", and 13 is the length of "[A 1 ] %
    // kept".
    EXPECT_EQ(out_.str(), "Sub\\a.stx\t17\tEASCII\nb.stx\t13\tASCII\n");

    ASSERT_EQ(Run({"extract", "out.sla", "copy"}), 0) << err_.str();
    // Byte-for-byte equality shows that extract writes the stored bytes unchanged and turns the
    // backslash in the entry name into a folder.
    EXPECT_EQ(cwd_.Read("copy/Sub/a.stx"), cwd_.Read("src/Sub/a.stx"));
    EXPECT_EQ(cwd_.Read("copy/b.stx"), "[A 1 ] % kept");

    cwd_.Write("new.stx", "'replaced'");
    // add replaces the entry b.stx with the contents of new.stx, so its size becomes 10, the
    // length of "'replaced'".
    ASSERT_EQ(Run({"add", "out.sla", "b.stx", "new.stx"}), 0) << err_.str();
    ASSERT_EQ(Run({"list", "out.sla"}), 0);
    EXPECT_EQ(out_.str(), "Sub\\a.stx\t17\tEASCII\nb.stx\t10\tASCII\n");
    // The archive is named by its path without ".sla" and then read like a folder through the
    // storage manager.
    EXPECT_EQ(Load(R"(archive://)" + (cwd_ / "out") + R"(\b.stx)"), "'replaced' ");
}

TEST_F(ArchiveToolTest, FailuresWriteNothing) {
    fs::create_directories(cwd_.Path() / "src");
    cwd_.Write("src/bad.stx", "[A 1\n");
    EXPECT_EQ(Run({"pack", "out.sla", "src"}), 2);
    EXPECT_EQ(err_.str(), "[bad.stx, 2] Syntax error: illegal nesting (check number of opening and closing square brackets)\n");
    // No out.sla at all, neither complete nor partial.
    EXPECT_EQ(Listing(cwd_.Path()), "src ");
    // The entry name begins with "..\", which would place the file in the folder above the target.
    cwd_.Write("evil.sla", EntryBytes(R"(..\escape.stx)", "1"));
    EXPECT_EQ(Run({"extract", "evil.sla", "out"}), 2);
    EXPECT_EQ(err_.str(), "entry '..\\escape.stx' cannot be extracted: its name leaves the folder\n");
    // cwd_ is the parent of the target folder "out", so this is where the escaping entry would
    // have landed.
    EXPECT_FALSE(fs::exists(cwd_.Path() / "escape.stx"));
    EXPECT_EQ(Run({"list"}), 2);
    // Only the first 29 characters of the usage text are checked.
    EXPECT_EQ(err_.str().substr(0, 29), "usage: tarvik-archive list AR");
    EXPECT_EQ(Run({"list", "none.sla"}), 2);
    EXPECT_EQ(err_.str(), "archive 'none.sla' not found\n");
}

}  // namespace
}  // namespace tarvik::script::testing
