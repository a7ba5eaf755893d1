// tarvik as a process: the -NoForm output and exit statuses, option errors, the automatic
// login to the simulated controller it carries, and its window front end loaded as a module
// only when windows are wanted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "program_run.h"
#include "sim/sim_process.h"
#include "support/short_response_time.h"

namespace tarvik::testing {
namespace {

// Absolute path of the built program; every test here runs this binary except the window front end
// test, which copies it first.
const std::string kTarvik = TARVIK_BIN_DIR "/tarvik";
// The stand-alone script runner whose standard output serves as the reference for tarvik's -NoForm
// output.
const std::string kScriptTool = TARVIK_BIN_DIR "/tarvik-script";

// Each test gets a fresh TempDir, and Tarvik runs the program with that directory as its working
// directory, so relative names such as "ok.sct" resolve there.
class TarvikProgramTest : public ::testing::Test {
protected:
    ProgramResult Tarvik(std::vector<std::string> args) { return RunProgram(kTarvik, std::move(args), work_); }
    TempDir work_;
};

TEST_F(TarvikProgramTest, NoFormScriptOutputIsByteEqualToTheScriptTool) {
    // Covers numbers, a string, a wait, a nested array and dictionary, an empty block, and a loop
    // that sums 1 through 100 into n (5050) before dividing by 3.
    const char* scripts[] = {
        "[B 1 2.5 'text' 20 wait [A 1 [D /x 2 ] ] ]",
        "[B ]",
        "[B /n 0 def 1 1 100 [B n add /n exch def ] for n 3 div ]",
    };
    for (const char* text : scripts) {
        SCOPED_TRACE(text);
        work_.Write("s.sct", text);
        const ProgramResult expected = RunProgram(kScriptTool, {work_ / "s.sct"}, work_);
        // An ASSERT inside the loop returns from the whole test, so one failing reference run also
        // skips the later scripts.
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
    // Exit statuses seen here: 0 success, 1 a runtime error in the script, 2 a script that cannot
    // be parsed or found, 3 bad options or a failed start.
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
        // Each case's last argument differs from the others, so it names the failing case.
        SCOPED_TRACE(c.args.back());
        const ProgramResult r = Tarvik(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // A run that fails must print nothing on standard output, only on standard error.
        if (c.status != 0) {
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST_F(TarvikProgramTest, DuplicateScriptOptionRunsOnlyTheFirst) {
    work_.Write("a.sct", "[B 'a' ]");
    work_.Write("b.sct", "[B 'b' ]");
    // The second option is spelled "-script" in lower case and is still reported as a duplicate.
    const ProgramResult r = Tarvik({"-NoForm", "-NoAuto", "-Script:a.sct", "-script:b.sct"});
    // The duplicate is only reported: the run still ends with status 0 and runs a.sct alone.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[S 'a' ] \n");
    EXPECT_NE(r.err.find("Error: Command Line Parameter Duplication of '-script'"), std::string::npos) << r.err;
}

TEST_F(TarvikProgramTest, AutomaticLoginToTheSimulatedController) {
    // "-DebugLog:-" puts the debug trace on standard error, where the checks below look for it.
    const ProgramResult r = Tarvik({"-Simulate", "-NoForm", "-NoAuto", "-INIFile:AutoLogin.ini", "-DebugLog:-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Login process successfull completed!"), std::string::npos) << r.err;
    // The Talk trace of the login: the firmware read went out and was answered.
    EXPECT_NE(r.err.find("COM1 - Tx: 30"), std::string::npos) << r.err;
    // The reply to the read starts with the same command byte followed by 00.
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
    // A model file that cannot be read ends the run with status 3 and the simulator's own message.
    r = Tarvik({"-Simulate:" + model + ".missing", "-NoForm", "-NoAuto"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("tarvik-sim: model: cannot read"), std::string::npos) << r.err;
}

TEST_F(TarvikProgramTest, SilentControllerFailsTheAutomaticLoginWithStatus3) {
    // The simulator is started with the "silent" fault, and the login is expected to end in the
    // time-out message below.
    sim::SimProcess controller({"--faults", "silent=1"});
    const ProgramResult r = Tarvik({"-NoForm", "-NoAuto", "-INIFile:AutoLogin.ini", tarvik::testing::kShortResponseTimeOption,
                                    "-COM1:" + controller.Path()});
    EXPECT_EQ(r.status, 3) << r.err;
    // The expected text holds a carriage return between its two sentences and is matched verbatim.
    EXPECT_NE(r.err.find("Device time out!\rPort has been opened successfully but there was no response"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
}

// The files the dynamic loader opened for a run, from its own trace (LD_DEBUG=files, written to
// `work`/ld.<pid>).
const std::vector<std::string> kLoaderTrace = {"LD_DEBUG=files"};
// Joins every "ld." file in `work`; the loader writes one file per process, named by the output
// prefix plus its process id.
std::string LoaderTrace(const TempDir& work) {
    std::string trace;
    for (const auto& entry : std::filesystem::directory_iterator(work.Path()))
        if (entry.path().filename().string().starts_with("ld.")) trace += work.Read(entry.path().filename());
    return trace;
}

TEST_F(TarvikProgramTest, HeadlessRunNeverLoadsTheWindowSystem) {
    std::vector<std::string> env = kLoaderTrace;
    // LD_DEBUG_OUTPUT gives the prefix, so the trace files land in work_ as ld.<pid>.
    env.push_back("LD_DEBUG_OUTPUT=" + (work_ / "ld"));
    const ProgramResult r = RunProgram(kTarvik, {"-NoForm", "-NoAuto"}, work_, env);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string trace = LoaderTrace(work_);
    // libc is always loaded, so its absence means tracing did not work and the two checks below
    // would prove nothing.
    EXPECT_NE(trace.find("libc.so"), std::string::npos) << "no loader trace";
    EXPECT_EQ(trace.find("Qt6"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("tarvik-gui"), std::string::npos) << trace;
}

TEST_F(TarvikProgramTest, WindowFrontEndThatCannotBeLoadedEndsWithStatus3) {
    namespace fs = std::filesystem;
    // The program alone in a folder of its own: its module would be lib/tarvik-gui.so beside it.
    fs::create_directories(work_.Path() / "bin");
    fs::create_directories(work_.Path() / "lib");
    // A private copy gives full control over the lib/tarvik-gui.so path beside it.
    fs::copy_file(kTarvik, work_.Path() / "bin" / "tarvik");
    const std::string module = work_ / "lib/tarvik-gui.so";
    struct Case {
        const char* module_text;  // nullptr: no module file
        const char* loader_says;
    };
    const Case cases[] = {
        {nullptr, "cannot open shared object file"},
        {"this is no shared library, only text long enough to be read as a header of one\n", "invalid ELF header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loader_says);
        // Removing a module that is not there only returns false, so each case starts with no
        // module file.
        fs::remove(module);
        if (c.module_text) work_.Write("lib/tarvik-gui.so", c.module_text);
        // Without -NoForm and with an offscreen platform, the program wants windows and so tries
        // to load the module.
        const ProgramResult r = RunProgram(work_ / "bin/tarvik", {"-NoAuto"}, work_, {"QT_QPA_PLATFORM=offscreen"});
        EXPECT_EQ(r.status, 3) << r.err;
        // rfind with position 0 holds only when standard error begins with this text.
        EXPECT_EQ(r.err.rfind("tarvik: cannot load the window front end", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(module), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.loader_says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

#ifdef TARVIK_GUI_MODULE
// With a display the windows come from the module, on the program's own core: the automatic login
// to the simulated controller runs, its Talk trace on standard error, with Qt loaded.
TEST_F(TarvikProgramTest, WindowsComeFromTheModule) {
    // A windowed run does not end by itself, so it is kept running while its standard error is
    // read.
    RunningProgram tarvik(kTarvik, {"-Simulate", "-NoAuto", "-INIFile:AutoLogin.ini", "-DebugLog:-"}, work_,
                          {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(tarvik.WaitForError("COM1 - Rx: 30 00", 30000)) << tarvik.Err();
    // /proc/<pid>/maps lists the files mapped into the live process, here the module and the Qt
    // widgets library.
    std::ifstream maps("/proc/" + std::to_string(tarvik.Pid()) + "/maps");
    std::stringstream mapped;
    mapped << maps.rdbuf();
    EXPECT_NE(mapped.str().find(TARVIK_GUI_MODULE), std::string::npos) << mapped.str();
    EXPECT_NE(mapped.str().find("libQt6Widgets.so"), std::string::npos) << mapped.str();
    // Only a death by SIGTERM gives 128 + SIGTERM; a normal exit would give its own status
    // instead.
    EXPECT_EQ(tarvik.Terminate(), 128 + SIGTERM);
}
#endif

}  // namespace
}  // namespace tarvik::testing
