// Start scripts: the automatic one and -Script, their output with -NoForm, waits as task waits,
// and the exit statuses their outcomes give.
#include <gtest/gtest.h>

#include <sstream>

#include "script/builtins/run_command.h"
#include "shell/exit_status.h"
#include "shell/start_scripts.h"
#include "scripttasks/debugger_view.h"
#include "scripttasks/script_debugger.h"
#include "shell_fixture.h"

namespace tarvik::shell::testing {
namespace {

class StartScriptsTest : public ShellTest {
protected:
    // What tarvik-script writes for the file.
    std::string ScriptToolOutput(const std::string& path) {
        // Only the tool's standard output is kept; its error text is dropped.
        std::ostringstream out, err;
        script::RunScriptCommand(path, out, err);
        return out.str();
    }
};

TEST_F(StartScriptsTest, NoFormScriptWritesItsStackExactlyAsTheScriptTool) {
    // With -NoForm the program prints the script's final stack to out_, and it must match the
    // tool's output byte for byte, waits included.
    program_.Write("wait.sct", "[B 1 2.5 'text' 30 wait [A 1 2 ] ]");
    const std::string expected = ScriptToolOutput(program_ / "wait.sct");
    ASSERT_FALSE(expected.empty());
    Start({"-NoForm", "-NoAuto", "-Script:" + (program_ / "wait.sct")});
    ASSERT_TRUE(RunToClose());
    EXPECT_EQ(out_.str(), expected);
    EXPECT_EQ(app_.ExitStatus(), kExitOk);
    // The one -Script run is counted.
    EXPECT_EQ(app_.StartScripts().Counted(), 1);
}

TEST_F(StartScriptsTest, AutomaticScriptRunsBesideTheProgramAndWritesNothing) {
    // Without -NoAuto the tarvik.sct beside the program runs and is counted, but its stack is not
    // printed.
    program_.Write("tarvik.sct", "[B 'auto' ]");
    Start({"-NoForm"});
    ASSERT_TRUE(RunToClose());
    EXPECT_EQ(app_.StartScripts().Counted(), 1);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(app_.ExitStatus(), kExitOk);
}

TEST_F(StartScriptsTest, OutcomesGiveTheExitStatus) {
    struct Case {
        const char* script;  // nullptr: no such file
        int status;
        const char* message;
    };
    // A runtime error gives the script-error status, while an unclosed block or a missing file
    // gives the unreadable status. Each shows exactly one box holding the message prefix and
    // prints nothing.
    const Case cases[] = {
        {"[B 1 0 idiv ]", kExitScriptError, "Runtime error: "},
        {"[B 1 ", kExitScriptUnreadable, ""},
        {nullptr, kExitScriptUnreadable, "TStorageManager.GetObject: object with name '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script ? c.script : "missing");
        ShellHarness run;
        if (c.script) run.program_.Write("s.sct", c.script);
        run.Start({"-NoForm", "-NoAuto", "-Script:" + (run.program_ / "s.sct")});
        ASSERT_TRUE(run.RunToClose());
        EXPECT_EQ(run.app_.ExitStatus(), c.status);
        EXPECT_EQ(run.out_.str(), "");
        ASSERT_EQ(run.ui_.MessageBoxCalls().size(), 1u);
        EXPECT_NE(run.ui_.MessageBoxCalls()[0].text.find(c.message), std::string::npos) << run.ui_.MessageBoxCalls()[0].text;
    }
}

TEST_F(StartScriptsTest, DebugStopsTheScriptBeforeItsFirstTokenWhenADebuggerWindowCanShowIt) {
    // The recording view stands in for a window system's: a person presses Run.
    std::vector<scripttasks::THeadlessDebuggerView*> views;
    // The hook is how -Debug gets a window. The test keeps raw pointers to the views, whose
    // ownership leaves with the returned unique_ptr.
    scripttasks::SetDebuggerViewFactory([&views](scripttasks::TScriptDebugger& debugger) {
        auto view = std::make_unique<scripttasks::THeadlessDebuggerView>(debugger);
        views.push_back(view.get());
        return view;
    });
    struct Uninstall {
        // Clears the hook when the test ends so later tests get no debugger window.
        ~Uninstall() { scripttasks::SetDebuggerViewFactory(nullptr); }
    } uninstall;
    program_.Write("debugged.sct", "[B 1 2 add ]");
    Start({"-NoForm", "-NoAuto", "-Debug", "-Script:" + (program_ / "debugged.sct")});
    ASSERT_TRUE(RunUntil([&] { return !views.empty() && views[0]->Calls().back() == "ShowState(Paused)"; }));
    EXPECT_EQ(out_.str(), "") << "paused before the first token";
    // Stands for pressing Run: the script finishes and prints a stack of 3, and the view's
    // position is cleared.
    views[0]->run();
    ASSERT_TRUE(RunToClose());
    EXPECT_EQ(out_.str(), "[S 3 ] \n");
    EXPECT_EQ(views[0]->Calls().back(), "ClearPosition");
    EXPECT_EQ(app_.ExitStatus(), kExitOk);
}

// With no factory installed there is no debugger window, so the script runs straight through under
// -Debug.
TEST_F(StartScriptsTest, DebugWithoutADebuggerWindowRunsTheScriptAsItIs) {
    program_.Write("plain.sct", "[B 4 ]");
    Start({"-NoForm", "-NoAuto", "-Debug", "-Script:" + (program_ / "plain.sct")});
    ASSERT_TRUE(RunToClose());
    EXPECT_EQ(out_.str(), "[S 4 ] \n");
    EXPECT_EQ(app_.ExitStatus(), kExitOk);
}

TEST_F(StartScriptsTest, MissingScriptWithAWindowIsLoggedAndCounted) {
    // With a window the missing file shows no box and leaves the exit status at success, yet the
    // run is still counted.
    Start({"-NoAuto", "-Script:" + (program_ / "none.sct")});
    ASSERT_TRUE(RunUntil([this] { return app_.StartScripts().Counted() == 1; }));
    EXPECT_TRUE(ui_.MessageBoxCalls().empty());
    EXPECT_EQ(app_.ExitStatus(), kExitOk);
}

}  // namespace
}  // namespace tarvik::shell::testing
