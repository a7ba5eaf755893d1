// tarvik as a process with a start script that runs beside the automatic login: it waits with
// Device.WaitReady and reads a parameter and the controller's memory at once, without a race,
// against the simulator inside the program and against tarvik-sim pacing the wire at 38400 baud
// (a login of several seconds).
#include <gtest/gtest.h>

#include "program_run.h"
#include "sim/sim_process.h"

namespace tarvik::testing {
namespace {

// 'Proportional Gain' (800 by default) and a memory read through the loader.
constexpr const char* kScript =
    "[B\n"
    "  Device /d exch def '' 120000 d.WaitReady /dev exch def\n"
    "  ParameterService /ps exch def dev ps.Connect 4114 ps.GetParameterValue\n"
    "  LoaderService /ls exch def dev ls.Connect $2000 4 ls.ReadMemory ls.GetResult\n"
    "  dev\n"
    "]\n";

TEST(TarvikDeviceReady, AStartScriptWaitsForTheAutomaticLoginAndReadsAtOnce) {
    TempDir work;
    work.Write("ready.sct", kScript);
    const ProgramResult r = RunProgram(TARVIK_BIN_DIR "/tarvik",
                                       {"-Simulate", "-NoForm", "-NoAuto", "-INIFile:AutoLogin.ini",
                                        "-Script:" + (work / "ready.sct")},
                                       work);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[S '800' 0 'Box1' ] \n") << r.err;
}

TEST(TarvikDeviceReady, TheWaitHoldsThroughALoginAtTheWiresPace) {
    TempDir work;
    sim::SimProcess controller({"--pace"});
    work.Write("ready.sct", kScript);
    const ProgramResult r = RunProgram(TARVIK_BIN_DIR "/tarvik",
                                       {"-NoForm", "-NoAuto", "-INIFile:AutoLogin.ini", "-COM1:" + controller.Path(),
                                        "-Script:" + (work / "ready.sct")},
                                       work);
    controller.Stop();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[S '800' 0 'Box1' ] \n") << r.err;
}

}  // namespace
}  // namespace tarvik::testing
