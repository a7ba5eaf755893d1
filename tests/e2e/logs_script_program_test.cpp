// tarvik as a process reading the controller's logs headless: a start script waits for the
// simulated controller, reads both logs through "ErrorsService" and "MessagesService", saves them
// as text and asks for the controller time.
#include <gtest/gtest.h>

#include <string>

#include "program_run.h"

namespace tarvik::testing {
namespace {

TEST(TarvikLogsScript, AStartScriptReadsBothLogsHeadless) {
    TempDir work;
    work.Write("logs.sct",
               "[B\n"
               "  /DeviceName 'Box1' def\n"
               "  [B /ready false def\n"
               "     [B /probe DeviceName TalkInterface def 0 probe.ReadMemory\n"
               "        probe.GetResult 0 eq [B /ready true def ] if ] [B pop ] tryexcept\n"
               "     ready [B exitloop ] if\n"
               "     100 wait ] loop\n"
               "  MessagesService /msg exch def\n"
               "  DeviceName msg.Connect\n"
               "  msg.Read msg.Count 0 msg.GetEntry /Text get\n"
               "  'messages.txt' msg.SaveText\n"
               "  ErrorsService /err exch def\n"
               "  DeviceName err.Connect\n"
               "  err.Read err.Count 'errors.txt' err.SaveText\n"
               "  msg.GetTime length\n"
               "  err.Clear err.Count\n"
               "]\n");
    const ProgramResult r = RunProgram(TARVIK_BIN_DIR "/tarvik",
                                       {"-Simulate", "-NoForm", "-NoAuto", "-INIFile:AutoLogin.ini",
                                        "-Script:" + (work / "logs.sct")},
                                       work);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[S '' 1 'Firmware started' '' 0 12 #1 0 ] \n") << r.err;
    EXPECT_EQ(work.Read("messages.txt").substr(16), ", System, Firmware started\r\n");
    EXPECT_EQ(work.Read("errors.txt"), "@Event Time, @Error Code, @Error Message, @Source\r\n");
}

}  // namespace
}  // namespace tarvik::testing
