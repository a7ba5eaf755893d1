// tarvik as a process recording headless: a start script waits for the simulated controller, then
// records through the "OsciService" script class, exports CSV and saves a ".tko" file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "program_run.h"

namespace tarvik::testing {
namespace {

TEST(TarvikOsciScript, AStartScriptRecordsAndExportsHeadless) {
    TempDir work;
    work.Write("record.sct",
               "[B\n"
               "  /DeviceName 'Box1' def\n"
               "  [B /ready false def\n"
               "     [B /probe DeviceName TalkInterface def 0 probe.ReadMemory\n"
               "        probe.GetResult 0 eq [B /ready true def ] if ] [B pop ] tryexcept\n"
               "     ready [B exitloop ] if\n"
               "     100 wait ] loop\n"
               "  OsciService /osc exch def\n"
               "  DeviceName 'Default' osc.Connect\n"
               // The motor's actual position by its UPID, 50 samples over 49 ms.
               "  [D /GeneralSettings [D /RecTime 0.049 /NrOfSamples 50 /Channels [A [D /ChannelOn #1 /DirName '' "
               "/VarName '' /VarUPID 6007 /VarType 3 /VarSize 4 ] ] ] ] osc.SetSettings\n"
               "  20000 osc.Record osc.GetStatusText 0 osc.GetValues count\n"
               "  'motion.csv' osc.ExportCSV 'motion.tko' osc.SaveFile\n"
               "]\n");
    const ProgramResult r = RunProgram(TARVIK_BIN_DIR "/tarvik",
                                       {"-Simulate", "-NoForm", "-NoAuto", "-INIFile:AutoLogin.ini",
                                        "-Script:" + (work / "record.sct")},
                                       work);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[S 2 'Ready' 50 ] \n") << r.err;
    const std::string csv = work.Read("motion.csv");
    EXPECT_EQ(csv.rfind("Time(s),", 0), 0u);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 51);
    EXPECT_NE(work.Read("motion.tko").find("/ChanDataArray"), std::string::npos);
}

}  // namespace
}  // namespace tarvik::testing
