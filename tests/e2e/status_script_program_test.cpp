// tarvik as a process watching the simulated controller headless: a start script connects to the
// device's "StatusService", waits for an answer, starts and stops the firmware, and asks for
// installations the service refuses or the installation script cannot carry out.
#include <gtest/gtest.h>

#include <string>

#include "program_run.h"

namespace tarvik::testing {
namespace {

TEST(TarvikStatusScript, AStartScriptStartsAndStopsTheFirmwareHeadless) {
    TempDir work;
    work.Write("status.sct",
               "[B\n"
               "  /DeviceName 'Box1' def\n"
               "  Device /d exch def DeviceName 60000 d.WaitReady pop\n"
               "  StatusService /st exch def\n"
               "  DeviceName st.Connect\n"
               "  5000 st.WaitAnswer pop\n"
               "  st.StatusValid st.IsRunning st.GetImage\n"
               "  st.StartFirmware pop 5000 st.WaitAnswer 16384 and st.IsRunning st.GetImage\n"
               "  st.StopFirmware 16384 and st.IsRunning st.GetImage\n"
               "  [B 'image.bin' false st.InstallFirmware ] [B /Msg get ] tryexcept\n"
               "  'missing.h86' false st.InstallFirmware length 0 gt\n"
               "  st.GetStatus 32768 and\n"
               "]\n");
    const ProgramResult r = RunProgram(TARVIK_BIN_DIR "/tarvik",
                                       {"-Simulate", "-NoForm", "-NoAuto", "-INIFile:AutoLogin.ini",
                                        "-Script:" + (work / "status.sct")},
                                       work);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[S #1 #0 120 16384 #1 119 0 #0 120 'TStatusService.Setup: unknown file extension .BIN' #1 32768 ] \n")
        << r.err;
}

// The shipped update installed through the service: the installation script runs as its task,
// polling goes on beside it, and the firmware it starts is seen running afterwards.
TEST(TarvikStatusScript, AnInstallationThroughTheServiceEndsWithTheFirmwareRunning) {
    TempDir work;
    work.Write("install.sct",
               "[B\n"
               "  Device /d exch def 'Box1' 60000 d.WaitReady pop\n"
               "  StatusService /st exch def 'Box1' st.Connect\n"
               "  5000 st.WaitAnswer pop\n"
               "  '" TARVIK_BIN_DIR "/Firmware/TK40/TK40_V3S3.H86' false st.InstallFirmware\n"
               "  5000 st.WaitAnswer pop st.IsRunning st.GetImage\n"
               "]\n");
    const ProgramResult r = RunProgram(TARVIK_BIN_DIR "/tarvik",
                                       {"-Simulate", "-NoForm", "-NoAuto", "-INIFile:AutoLogin.ini",
                                        "-Script:" + (work / "install.sct")},
                                       work);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[S '' #1 119 ] \n") << r.err;
    EXPECT_NE(r.err.find("Install firmware: TK40_V3S3.H86: Firmware installed"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tarvik::testing
