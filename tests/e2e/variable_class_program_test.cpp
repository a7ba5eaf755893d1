// tarvik as a process with a start script that uses the "VariableService" class against the
// simulated controller: a user section and address items made, display modes set, values
// written (the set-block and set-bit telegrams in the controller's transcript), read back and
// described; a refused text is the script error and leaves the item alone.
#include <gtest/gtest.h>

#include "program_run.h"
#include "sim/sim_process.h"

namespace tarvik::testing {
namespace {

// Waits until a device exists and its variable service has started, then runs `body` with the
// device's name as `dev` and the class's object as `v`.
std::string StartScript(const std::string& body) {
    return "[B\n"
           "  Device /d exch def\n"
           "  [B d.GetDeviceCount 0 gt [B exitloop ] if 100 wait ] loop\n"
           "  /dev 0 d.GetDeviceNames def dev d.AssignDevice\n"
           "  [B 'VariableService' 'ServiceStatus' d.GetServiceVar 'Started' eq [B exitloop ] if 100 wait ] loop\n"
           "  VariableService /v exch def dev v.Connect\n" +
           body + "\n]\n";
}

TEST(TarvikVariableClass, AStartScriptMakesWritesReadsAndDescribesAddressItems) {
    TempDir work;
    sim::SimProcess controller({"--transcript", work / "transcript.txt"});
    work.Write("variables.sct", StartScript(
        "'Scratch' v.CreateSection\n"
        "'Scratch' 'Counter' '0100' 'UInt16' v.AddItem\n"
        "'Bits' 'Flag' '0102.3' 'Bool16' v.AddItem\n"  // its section made on the way
        "'Counter' 'DEC' v.SetDisplayMode\n"
        "'Counter' '1234' v.Write 'Counter' v.GetValue 'Counter' v.GetError\n"
        "'Flag' 'TRUE' v.Write 'Flag' v.GetValue\n"
        "'counter' 'hex' v.SetDisplayMode 'Counter' v.Read 'Counter' v.GetValue\n"
        "[B 'Counter' '12345h' v.Write ] [B /Msg get ] tryexcept 'Counter' v.GetValue\n"
        "'Counter' v.Describe"));
    const ProgramResult r = RunProgram(TARVIK_BIN_DIR "/tarvik",
                                       {"-NoForm", "-NoAuto", "-INIFile:AutoLogin.ini", "-COM1:" + controller.Path(),
                                        "-Script:" + (work / "variables.sct")},
                                       work);
    controller.Stop();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("[D")),
              "[S '1234' #0 'TRUE' '04D2h' 'Value out of 16 bit integer range!' '04D2h' ");
    EXPECT_NE(r.out.find("/Name 'Counter'"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("/Address '0100'"), std::string::npos) << r.out;
    const std::string transcript = work.Read("transcript.txt");
    EXPECT_NE(transcript.find(" in 31 00 01 00 00 D2 04\n"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find(" in 13 02 01 00 00 08 00 08 00\n"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find(" in 30 00 01 00 00 02\n"), std::string::npos) << transcript;
}

// The motor's variables by UPID (a text or an integer names them): the target position written
// in DEC, the actual position read, an error status marking one item until a cycle works again.
TEST(TarvikVariableClass, UPIDItemsOfTheMotorAndAnErrorStatus) {
    TempDir work;
    sim::SimProcess controller({"--transcript", work / "transcript.txt", "--faults", "upidstatus=6008:0C:1"});
    work.Write("variables.sct", StartScript(
        "6031 'DEC' v.SetDisplayMode '6031' '1000' v.Write 6031 v.GetValue 6031 v.GetError\n"
        "6008 v.Read 6008 v.GetError 6008 v.Read 6008 v.GetError\n"
        "6007 v.Read 6007 v.GetError\n"
        "6007 v.Describe"));
    const ProgramResult r = RunProgram(TARVIK_BIN_DIR "/tarvik",
                                       {"-NoForm", "-NoAuto", "-INIFile:AutoLogin.ini", "-COM1:" + controller.Path(),
                                        "-Script:" + (work / "variables.sct")},
                                       work);
    controller.Stop();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("[D")), "[S '1000' #0 #1 #0 #0 ") << r.out;
    EXPECT_NE(r.out.find("/UPID 6007"), std::string::npos) << r.out;
    const std::string transcript = work.Read("transcript.txt");
    EXPECT_NE(transcript.find(" in 89 01 8F 17 E8 03 00 00\n"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find(" in 88 01 77 17\n"), std::string::npos) << transcript;
}

TEST(TarvikVariableClass, MethodsNameWhatIsWrong) {
    struct Case {
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"'Nowhere' v.Read", "TVariableScriptObject.Read: variable 'Nowhere' not found"},
        {"'S' 'X' '0100' 'Float64' v.AddItem", "TVariableManager.CreateItem: variable class 'Float64' not registered"},
        {"'S' 'X' '123456789' 'UInt16' v.AddItem", "Invalid address '123456789'!"},
        {"'S' 'X' '0100.3' 'UInt16' v.AddItem", "Invalid address '0100.3'!"},
        {"'User Defined' v.CreateSection",
         "TVariableService.CreateDir: variable section with name 'User Defined' allready exists"},
        {"'S' 'X' '0100' 'UInt16' v.AddItem 'X' 'OCT' v.SetDisplayMode",
         "TVariableScriptObject.SetDisplayMode: unknown display mode 'OCT'"},
        {"v.Disconnect 'X' v.GetValue", "TVariableScriptObject.GetValue: not connected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        TempDir work;
        work.Write("variables.sct", StartScript(std::string("[B ") + c.body + " ] [B /Msg get ] tryexcept"));
        const ProgramResult r = RunProgram(TARVIK_BIN_DIR "/tarvik",
                                           {"-Simulate", "-NoForm", "-NoAuto", "-INIFile:AutoLogin.ini",
                                            "-Script:" + (work / "variables.sct")},
                                           work);
        EXPECT_EQ(r.status, 0) << r.err;
        // The notation writes a quote inside a text as @'.
        std::string quoted;
        for (const char* p = c.message; *p; ++p) quoted += *p == '\'' ? std::string("@'") : std::string(1, *p);
        EXPECT_EQ(r.out, "[S '" + quoted + "' ] \n");
    }
}

}  // namespace
}  // namespace tarvik::testing
