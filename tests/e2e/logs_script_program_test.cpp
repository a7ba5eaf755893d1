// tarvik as a process reading the controller's logs headless: a start script waits for the
// simulated controller, reads both logs through "ErrorsService" and "MessagesService", saves them
// as text and asks for the controller time.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "program_run.h"

namespace tarvik::testing {
namespace {

TEST(TarvikLogsScript, AStartScriptReadsBothLogsHeadless) {
    TempDir work;
    work.Write("logs.sct",
               "[B\n"
               "  /DeviceName 'Box1' def\n"
               "  Device /d exch def DeviceName 60000 d.WaitReady pop\n"
               "  MessagesService /msg exch def\n"
               "  DeviceName msg.Connect\n"
               "  msg.Read msg.Count 0 msg.GetEntry /Text get\n"
               "  'messages.txt' msg.SaveText\n"
               "  ErrorsService /err exch def\n"
               "  DeviceName err.Connect\n"
               "  err.Read err.Count 'errors.txt' err.SaveText\n"
               "  msg.GetTime length\n"
               "  err.Clear err.Count\n"
               "  2 err.WriteReference\n"
               "]\n");
    const ProgramResult r = RunProgram(TARVIK_BIN_DIR "/tarvik",
                                       {"-Simulate", "-NoForm", "-NoAuto", "-INIFile:AutoLogin.ini",
                                        "-Script:" + (work / "logs.sct")},
                                       work);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string kStart = "[S '' 1 'Firmware started' '' 0 12 #1 0 '";
    ASSERT_EQ(r.out.substr(0, kStart.size()), kStart) << r.err;
    // The reference document of the motion layer, named by its name parameter.
    const std::string path = r.out.substr(kStart.size(), r.out.find('\'', kStart.size()) - kStart.size());
    EXPECT_EQ(path, TARVIK_BIN_DIR "/DOC/RefDoc/Errors_TK40-MC.htm");
    // Without windows the document is "opened" by naming it where the user reads.
    EXPECT_NE(r.err.find(path + "\n"), std::string::npos) << r.err;
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string doc = content.str();
    EXPECT_NE(doc.find("<p><h2>Errors of TK40-MC:</h2></p>"), std::string::npos);
    EXPECT_NE(doc.find("<td VALIGN=\"TOP\">0031h</td>\r\n<td VALIGN=\"TOP\">Motion command refused</td>"), std::string::npos);
    EXPECT_EQ(doc.find("Fieldbus"), std::string::npos);  // another layer
    EXPECT_EQ(work.Read("messages.txt").substr(16), ", System, Firmware started\r\n");
    EXPECT_EQ(work.Read("errors.txt"), "@Event Time, @Error Code, @Error Message, @Source\r\n");
}

}  // namespace
}  // namespace tarvik::testing
