// The decode command in-process, and the tarvik-script program end to end.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "script/notation/notation_support.h"
#include "platform/files.h"
#include "script/storage/decode_command.h"

using namespace tarvik::script;
namespace fs = std::filesystem;

namespace {

// Each test gets a scratch folder under the system temp folder and runs the decode command or the
// built program against files written there.
class ToolTest : public tarvik::script::testing::NotationTest {
protected:
    void SetUp() override {
        // The process ID in the folder name keeps test processes running side by side out of each
        // other's folders.
        dir_ = fs::temp_directory_path() / ("tarvik-tool-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        // The scratch folder is removed before the base class tears down.
        NotationTest::TearDown();
    }
    std::string Write(const std::string& name, const std::string& content) {
        const fs::path p = dir_ / name;
        // Binary mode keeps "\r\n" in the file as written, so the line counting of the decoder is
        // tested.
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    // Runs the program; answers its exit status and fills what it printed.
    int Run(const std::string& args, std::string& out, std::string& err) {
        // popen captures only standard output, so standard error goes to a file that is read after
        // the program ends.
        const std::string err_file = (dir_ / "stderr.txt").string();
        // args is pasted into a shell command unquoted, so the paths the tests pass must not
        // contain spaces or shell characters.
        const std::string command = std::string(TARVIK_SCRIPT_PROGRAM) + " " + args + " 2>" + err_file;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return -1;
        out.clear();
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
        const int status = ::pclose(pipe);
        err = tarvik::platform::ReadWholeFile(err_file);
        // -1 when the program did not exit normally; real statuses are 0 to 255, so it never
        // matches an expected one.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path dir_;
};

TEST_F(ToolTest, DecodeCommandInProcess) {
    std::ostringstream out, err;
    // The comment line and the CR LF are dropped; the output is the encoding followed by a
    // newline.
    EXPECT_EQ(RunDecodeCommand(Write("ok.stx", "% axis\n[D:Axis /Speed 100\r\n/On #1 ]"), out, err), kExitSuccess);
    EXPECT_EQ(out.str(), "[D:Axis /Speed 100 /On #1 ] \n");
    EXPECT_EQ(err.str(), "");

    std::ostringstream out2, err2;
    EXPECT_EQ(RunDecodeCommand(Write("bad.stx", "[A\n\n#3 ]"), out2, err2), kExitUnreadable);
    EXPECT_EQ(out2.str(), "");
    EXPECT_EQ(err2.str(), "[bad.stx, 3] Syntax error: invalid boolean '#3'\n");

    std::ostringstream out3, err3;
    const std::string missing = (dir_ / "missing.stx").string();
    EXPECT_EQ(RunDecodeCommand(missing, out3, err3), kExitUnreadable);
    // A missing file gives the same exit code, and the message has the full path as passed in.
    EXPECT_EQ(err3.str(), "TStorageManager.GetObject: object with name '" + missing + "' not found\n");
}

TEST_F(ToolTest, ProgramEndToEnd) {
    std::string out, err;
    EXPECT_EQ(Run("--decode " + Write("sample.stx", "[A 1 'x' [S #0 ] ]"), out, err), 0);
    EXPECT_EQ(out, "[A 1 'x' [S #0 ] ] \n");
    EXPECT_EQ(err, "");

    EXPECT_EQ(Run("--decode " + Write("broken.stx", "[A 1\r\n"), out, err), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "[broken.stx, 2] Syntax error: illegal nesting (check number of opening and closing square "
                   "brackets)\n");

    // A directory is reported as not found rather than read.
    EXPECT_EQ(Run("--decode " + dir_.string(), out, err), 2);  // a directory cannot be read
    EXPECT_NE(err.find("not found"), std::string::npos);

    // A missing file argument and an unknown option both print the same two-line usage and exit
    // with 2.
    EXPECT_EQ(Run("--decode", out, err), 2);
    EXPECT_EQ(err, "usage: tarvik-script FILE\n       tarvik-script --decode FILE\n");
    EXPECT_EQ(Run("--frobnicate x", out, err), 2);
    EXPECT_EQ(err, "usage: tarvik-script FILE\n       tarvik-script --decode FILE\n");
}

}  // namespace

namespace {

// The profile-guided build trains on these scripts: they must keep running to their results.
TEST_F(ToolTest, TrainingScriptsRunToTheirResults) {
    // Expected outputs are fixed; if a script's results change, these strings must change with it.
    const std::pair<const char*, const char*> cases[] = {
        {"arrays.stx", "[S 2396671798 9334 500 ] \n"},
        {"inventory.stx", "[S 7173119550 8 ] \n"},
        {"procedures.stx", "[S 1000 858 8191 13 ] \n"},
    };
    for (const auto& [file, expected] : cases) {
        std::string out, err;
        // TARVIK_TRAINING_DIR is a build-time path; a failure message names the script and shows
        // what it printed to standard error.
        EXPECT_EQ(Run(std::string(TARVIK_TRAINING_DIR) + "/" + file, out, err), 0) << file << ": " << err;
        EXPECT_EQ(out, expected) << file;
    }
}

// A script run with the tool finds files and archive entries as the program does: the archive
// below the tool's own folder, and a syntax or runtime error names the script.
TEST_F(ToolTest, ScriptsLoadThroughTheStorageManager) {
    std::string out, err;
    // The same entry is loaded by bare name and through the archive scheme; the script pops both
    // and leaves 1.
    EXPECT_EQ(Run(Write("arch.sct", R"([B 'Archives\Samples\sample.stx' loadobj pop 'archive://Archives\Samples\sample.stx' loadobj pop 1 ])"),
                  out, err),
              0)
        << err;
    EXPECT_EQ(out, "[S 1 ] \n");
    // A syntax error exits with 2, and the message names the script and its line.
    EXPECT_EQ(Run(Write("syntax.sct", "[B 1\n\n#3 ]"), out, err), 2);
    EXPECT_EQ(err, "[syntax.sct, 3] Syntax error: invalid boolean '#3'\n");
    // A runtime error exits with 1 instead, and also names the script and the line of the failing
    // loadobj.
    EXPECT_EQ(Run(Write("fails.sct", "[B 1\n\n'none.stx' loadobj ]"), out, err), 1);
    EXPECT_EQ(err, "[fails.sct, 3] Runtime error: TStorageManager.GetObject: object with name 'none.stx' not found\n");
}

}  // namespace
