// tarvik as a process: the -NoForm output and exit statuses, option errors, and the automatic
// login to the simulated controller it carries.
#include <gtest/gtest.h>

#include "program_run.h"
#include "sim_process.h"

namespace tarvik::testing {
namespace {

const std::string kTarvik = TARVIK_BIN_DIR "/tarvik";
const std::string kScriptTool = TARVIK_BIN_DIR "/tarvik-script";

class TarvikProgramTest : public ::testing::Test {
protected:
    ProgramResult Tarvik(std::vector<std::string> args) { return RunProgram(kTarvik, std::move(args), work_); }
    TempDir work_;
};

TEST_F(TarvikProgramTest, NoFormScriptOutputIsByteEqualToTheScriptTool) {
    const char* scripts[] = {
        "[B 1 2.5 'text' 20 wait [A 1 [D /x 2 ] ] ]",
        "[B ]",
        "[B /n 0 def 1 1 100 [B n add /n exch def ] for n 3 div ]",
    };
    for (const char* text : scripts) {
        SCOPED_TRACE(text);
        work_.Write("s.sct", text);
        const ProgramResult expected = RunProgram(kScriptTool, {work_ / "s.sct"}, work_);
        ASSERT_EQ(expected.status, 0) << expected.err;
        const ProgramResult got = Tarvik({"-NoForm", "-NoAuto", "-Script:" + (work_ / "s.sct")});
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.out, expected.out);
    }
}

TEST_F(TarvikProgramTest, ExitStatusesTellHowTheRunWent) {
    work_.Write("ok.sct", "[B 1 ]");
    work_.Write("fails.sct", "[B 1 0 idiv ]");
    work_.Write("broken.sct", "[B 1 ");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;  // a piece of standard error
    };
    const Case cases[] = {
        {{"-NoForm", "-NoAuto", "-Script:ok.sct"}, 0, ""},
        {{"-NoForm", "-NoAuto", "-Script:fails.sct"}, 1, "[fails.sct, 1] Runtime error: "},
        {{"-NoForm", "-NoAuto", "-Script:broken.sct"}, 2, "broken.sct"},
        {{"-NoForm", "-NoAuto", "-Script:none.sct"}, 2, "TStorageManager.GetObject: object with name '"},
        {{"-NoForm", "-NoAuto", "-INIFile:Missing.ini"}, 3, "Missing.ini"},
        {{"-NoAuto"}, 3, "tarvik: no display; use -NoForm"},
        {{"-NoForm", "-Simulate", "-COM1:/dev/null"}, 3, "-Simulate and -COM1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ProgramResult r = Tarvik(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.status != 0) {
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST_F(TarvikProgramTest, DuplicateScriptOptionRunsOnlyTheFirst) {
    work_.Write("a.sct", "[B 'a' ]");
    work_.Write("b.sct", "[B 'b' ]");
    const ProgramResult r = Tarvik({"-NoForm", "-NoAuto", "-Script:a.sct", "-script:b.sct"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[S 'a' ] \n");
    EXPECT_NE(r.err.find("Error: Command Line Parameter Duplication of '-script'"), std::string::npos) << r.err;
}

TEST_F(TarvikProgramTest, AutomaticLoginToTheSimulatedController) {
    const ProgramResult r = Tarvik({"-Simulate", "-NoForm", "-NoAuto", "-INIFile:AutoLogin.ini", "-DebugLog:-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Login process successfull completed!"), std::string::npos) << r.err;
    // The Talk trace of the login: the firmware read went out and was answered.
    EXPECT_NE(r.err.find("COM1 - Tx: 30"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("COM1 - Rx: 30 00"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// -Simulate:FILE runs the simulated controller of that model: here one whose firmware release
// is 'TK40 V3.8.0', which the firmware read answers.
TEST_F(TarvikProgramTest, SimulateTakesAModelFile) {
    const std::string model = std::string(TARVIK_SIM_MODELS_DIR) + "/newer_model.ini";
    ProgramResult r = Tarvik({"-Simulate:" + model, "-NoForm", "-NoAuto", "-INIFile:AutoLogin.ini", "-DebugLog:-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Login process successfull completed!"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("COM1 - Rx: 30 00 54 4B 34 30 20 56 33 2E 38 2E 30"), std::string::npos) << r.err;
    r = Tarvik({"-Simulate:" + model + ".missing", "-NoForm", "-NoAuto"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("tarvik-sim: model: cannot read"), std::string::npos) << r.err;
}

TEST_F(TarvikProgramTest, SilentControllerFailsTheAutomaticLoginWithStatus3) {
    sim::SimProcess controller({"--faults", "silent=1"});
    const ProgramResult r = Tarvik({"-NoForm", "-NoAuto", "-INIFile:AutoLogin.ini", "-COM1:" + controller.Path()});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("Device time out!\rPort has been opened successfully but there was no response"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace tarvik::testing
