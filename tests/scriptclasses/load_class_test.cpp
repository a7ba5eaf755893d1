// loadclass with class libraries built by the tests: classes announced once however often a
// library is loaded, operands, results and failures across the C interface, a wait the library
// continues, a phased method, and libraries that are missing, unloadable or lack entry points.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "script/builtins/builtin_table.h"
#include "scriptclasses/dll_script_class.h"
#include "script_class_fixture.h"

namespace tarvik::scriptclasses::testing {
namespace {

// Adds helpers that build loadclass scripts and look up what the class factory dictionary holds.
class LoadClassTest : public ScriptClassTest {
protected:
    // Quotes the path and leaves a trailing space, so several loads and a script can be joined
    // into one text.
    static std::string Load(const char* library) { return "'" + std::string(library) + "' loadclass "; }
    static const script::TScriptClass* Announced(const char* name) {
        // Gives null for an unknown name and for an entry that is not a script class factory.
        const auto* factory = script::TryCast<script::TSLScriptClassFactory>(script::ClassFactoryDictionary().Find(name));
        return factory ? factory->ScriptClass() : nullptr;
    }
};

TEST_F(LoadClassTest, ALibraryLoadedTwiceAnnouncesItsClassesOnce) {
    // By its bare name: the current directory is searched first.
    const std::string before = platform::GetCurrentDir();
    const std::filesystem::path library(TVK_TEST_CLASSES);
    // The first load uses the bare file name, found through this current directory; the second
    // loads the same library by its full path.
    platform::SetCurrentDir(library.parent_path().string());
    // The counter starts at 5 and Add 3 gives 8; Echo answers 'ab' as 'abab'.
    EXPECT_EQ(Run(Load(library.filename().c_str()) + Load(TVK_TEST_CLASSES) + "5 TestCounter /c exch def 3 c.Add c.Value 'ab' c.Echo"),
              "[S 8 'abab' ] ");
    // The directory is restored before the ASSERT below can return early.
    platform::SetCurrentDir(before);
    const script::TScriptClass* counter = Announced("TestCounter");
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->GetClassName(), "TestCounter");
    EXPECT_EQ(counter->GetMethodName(3), "Echo");
    // Index 3 is Echo; index 4 lies past the last method and gives an empty name.
    EXPECT_EQ(counter->GetMethodName(4), "");
    EXPECT_EQ(static_cast<const TDLLScriptClass*>(Announced("TestGate"))->ClassIndex(), 1);
    // A third load pushes nothing and keeps the same class object, so nothing is announced twice.
    EXPECT_EQ(Run(Load(TVK_TEST_CLASSES)), "[S ] ");
    EXPECT_EQ(Announced("TestCounter"), counter);
}

TEST_F(LoadClassTest, FailuresOfLibraryMethodsAreScriptErrors) {
    const std::string load = Load(TVK_TEST_CLASSES);
    // The first case shows that an operand below a failed constructor stays on the stack; the
    // last, that a failed typecast leaves the counter at 1.
    const char* cases[][2] = {
        {"'x' [B -1 TestCounter ] [B /Msg get ] tryexcept", "[S 'x' 'TestCounter: negative start' ] "},
        {"1 TestCounter /c exch def [B c.Fail ] [B /Msg get ] tryexcept", "[S 'counter failed' ] "},
        {"1 TestCounter /c exch def [B 'x' c.Add ] [B /Msg get ] tryexcept c.Value", "[S 'Invalid class typecast' 1 ] "},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(load + c[0]), c[1]) << c[0];
}

TEST_F(LoadClassTest, AWaitTheLibraryContinuesAndAPhasedMethod) {
    const std::string load = Load(TVK_TEST_CLASSES);
    // Start leaves the task running; it must still be active, waiting in WaitOpen.
    scripttasks::TScriptTask& waiting = Start(load + "TestGate /g exch def g.WaitOpen 'opened'");
    ASSERT_TRUE(waiting.IsActive());
    EXPECT_EQ(Run(load + "TestGate /g exch def g.Open g.Phased"), "[S 1 60 ] ");
    // Lets the waiting task resume after Open and end before its outcome is read.
    RunIdle();
    EXPECT_EQ(Outcome(waiting), "[S 'opened' ] ");
}

TEST_F(LoadClassTest, MissingUnloadableAndIncompleteLibraries) {
    // A file with the library suffix but text content, for the case where loading itself fails.
    dir_.Write("notalibrary.so", "text");
    const std::string before = platform::GetCurrentDir();
    platform::SetCurrentDir(dir_.Path().string());
    // No file, a file that is no library, a library without GetClassName, and one whose class
    // lacks ExecuteMethod.
    const std::string cases[][2] = {
        {"nosuch.so", "LoadScriptClass: DLL with name 'nosuch.so' not found"},
        {"notalibrary.so", "LoadScriptClass: Unable to load DLL with name 'notalibrary.so'"},
        {TVK_TEST_NO_CLASSES,
         std::string("LoadScriptClass: Unable to find function 'GetClassName' in DLL with name '") + TVK_TEST_NO_CLASSES + "'"},
        {TVK_TEST_BROKEN_CLASSES, std::string("TDLLScriptClass.Create: function with name 'ExecuteMethod' in DLL '") +
                                      TVK_TEST_BROKEN_CLASSES + "' not found"},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(Load(c[0].c_str())), "error: " + c[1]) << c[0];
    platform::SetCurrentDir(before);
    // The library that failed while creating its class left no class announced.
    EXPECT_FALSE(script::IsScriptClassAnnounced("BrokenCounter"));
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
