// tarvik -Simulate with a start script: the simulated motor's variables by UPID (0x88/0x89 in RAM
// mode) and through their RAM mirror, while the demo motion runs.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "program_run.h"

namespace tarvik::testing {
namespace {

TEST(TarvikMotorVariables, AStartScriptRunsTheDemoAndWatchesThePosition) {
    TempDir work;
    work.Write("motor.sct",
               "[B\n"
               "  /DeviceName 'Box1' def\n"
               "  [B /ready false def\n"
               "     [B /probe DeviceName TalkInterface def 0 probe.ReadMemory\n"
               "        probe.GetResult 0 eq [B /ready true def ] if ] [B pop ] tryexcept\n"
               "     ready [B exitloop ] if\n"
               "     100 wait ] loop\n"
               "  /ti DeviceName TalkInterface def\n"
               "  /br DeviceName BlockReader def\n"
               "  '@01@8E@17@01@00' ti.SetParWithUPID ti.GetResult\n"  // 6030 := TRUE
               "  '@01@8E@17' ti.GetParWithUPID ti.GetResult\n"
               "  '@00@77@17' ti.GetParWithUPID ti.GetResult\n"        // no ROM value: unknown UPID
               "  1 1 8 [B pop $3F806 2 br.ReadBlock br.GetData 300 wait ] for\n"  // 6007 in RAM
               "]\n");
    const ProgramResult r = RunProgram(TARVIK_BIN_DIR "/tarvik",
                                       {"-Simulate", "-NoForm", "-NoAuto", "-INIFile:AutoLogin.ini", "-Script:" + (work / "motor.sct")},
                                       work);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.rfind("[S 0 0 6 [A ", 0), 0u) << r.out;
    // Eight positions 300 ms apart over more than one 2.2 s period of the demo: they change.
    const std::regex position(R"(\[A (\d+) (\d+) \])");
    std::set<std::string> seen;
    int reads = 0;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), position); it != std::sregex_iterator(); ++it, ++reads)
        seen.insert((*it)[1].str() + " " + (*it)[2].str());
    EXPECT_EQ(reads, 8) << r.out;
    EXPECT_GT(seen.size(), 2u) << r.out;
}

}  // namespace
}  // namespace tarvik::testing
