// The announced classes' failures are script errors: a script catches each one, however many came
// before in its run; only failures of the script itself (an operand of the wrong class) latch.
#include <gtest/gtest.h>
#include <optional>

#include "links/comm_driver.h"
#include "platform/app_context.h"
#include "script_class_fixture.h"

namespace tarvik::scriptclasses::testing {
namespace {

class ScriptErrorsTest : public ScriptClassTest {
protected:
    ~ScriptErrorsTest() override {
        tasks_.clear();
        script::TRefObjManager::Instance().ReleasePool();
        comm_ports_entry_.reset();
    }
    static std::string Caught(const std::string& call) { return "[B " + call + " ] [B /Msg get ] tryexcept "; }

    links::TCommPortManager ports_;
    // Taken out of the application context before what it names goes.
    std::optional<platform::TContextEntry> comm_ports_entry_{platform::Provide<links::TCommPortManager>(ports_)};
};

TEST_F(ScriptErrorsTest, EachClassErrorIsCaughtTwiceInOneRun) {
    struct Case {
        const char* setup;
        const char* call;
        const char* message;  // as the notation writes it
    };
    const Case cases[] = {
        {"Comm /c exch def", "c.WaitForCharSet", "not yet implemented"},
        {"Comm /c exch def 2 c.CreateBuffer /b exch def", "b 'abc' c.AddToBuffer", "TStrBuf.Add: buffer overrun"},
        {"Comm /c exch def", "5 c.GetBuffer", "TCommScriptObject.Buffer: index (5) out of bounds (0)"},
        {"Comm /c exch def", "-1 100 'z' c.WaitForChar", "TCommScriptObject.WaitForChar: port is not open"},
        {"LogFile /f exch def", "'x' f.WriteString", "File not opened"},
        {"", "'no-such-library.so' loadclass", "LoadScriptClass: DLL with name @'no-such-library.so@' not found"},
    };
    for (const Case& c : cases) {
        const std::string script = std::string(c.setup) + " " + Caught(c.call) + Caught(c.call);
        const std::string message = std::string("'") + c.message + "' ";
        EXPECT_EQ(Run(script), "[S " + message + message + "] ") << script;
        // A caught native failure before them changes nothing.
        EXPECT_EQ(Run(std::string(c.setup) + " " + Caught("1 0 idiv") + Caught(c.call) + Caught(c.call)),
                  "[S 'Division by zero' " + message + message + "] ")
            << script;
    }
}

TEST_F(ScriptErrorsTest, TheScriptsOwnFailuresLatch) {
    // The first native failure of a run is caught, the second ends it; class errors between them
    // do not count.
    EXPECT_EQ(Run(Caught("1 0 idiv") + Caught("1 0 idiv") + "'after'"), "error: Division by zero");
    EXPECT_EQ(Run("Comm /c exch def " + Caught("c.WaitForCharSet") + Caught("'x' c.CreateBuffer") +
                  Caught("c.WaitForCharSet") + Caught("'y' c.CreateBuffer")),
              "error: Invalid class typecast");
    // A script error left uncaught ends the run with its own message.
    EXPECT_EQ(Run("Comm /c exch def " + Caught("c.WaitForCharSet") + "c.WaitForCharSet 'after'"),
              "error: not yet implemented");
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
