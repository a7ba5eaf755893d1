// tarvik -Simulate with a start script: the shipped default oscilloscope records the simulated
// motor's demo motion headless, the script connecting before the oscilloscope service runs.
#include <gtest/gtest.h>

#include <regex>

#include "program_run.h"

namespace tarvik::testing {
namespace {

TEST(TarvikOscilloscope, AStartScriptRecordsTheDefaultOscilloscope) {
    TempDir work;
    work.Write("rec.sct",
               "[B\n"
               "  /DeviceName 'Box1' def\n"
               "  [B /ready false def\n"
               "     [B /probe DeviceName TalkInterface def 0 probe.ReadMemory\n"
               "        probe.GetResult 0 eq [B /ready true def ] if ] [B pop ] tryexcept\n"
               "     ready [B exitloop ] if\n"
               "     100 wait ] loop\n"
               "  /ti DeviceName TalkInterface def\n"
               "  '@01@8E@17@01@00' ti.SetParWithUPID\n"  // 6030 := TRUE: the demo motion
               "  /os Create:OsciService def\n"
               "  DeviceName 'Default' os.Connect\n"
               "  10000 os.Record\n"
               "  os.GetStatusText\n"
               "  0 os.GetValues\n"
               "]\n");
    const ProgramResult r = RunProgram(TARVIK_BIN_DIR "/tarvik",
                                       {"-Simulate", "-NoForm", "-INIFile:AutoLogin.ini", "-Script:" + (work / "rec.sct")},
                                       work);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.rfind("[S 2 'Ready' [A ", 0), 0u) << r.out;
    // 100 positions of the motion.
    const std::regex number(R"(-?\d+(\.\d+)?)");
    const std::string values = r.out.substr(r.out.find("[A "));
    const auto count = std::distance(std::sregex_iterator(values.begin(), values.end(), number), std::sregex_iterator());
    EXPECT_EQ(count, 100) << r.out;
}

}  // namespace
}  // namespace tarvik::testing
