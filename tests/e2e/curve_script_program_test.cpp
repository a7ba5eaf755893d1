// tarvik as a process making a curve headless: a start script makes a sine curve with the
// device's units through "Curve" and leaves its text block on the stack, which the program prints.
#include <gtest/gtest.h>

#include <string>

#include "program_run.h"

namespace tarvik::testing {
namespace {

TEST(TarvikCurveScript, AStartScriptPrintsACurvesTextBlock) {
    TempDir work;
    work.Write("curve.sct",
               "[B\n"
               "  Device /d exch def 'Box1' 60000 d.WaitReady pop\n"
               "  'Box1' Curve /c exch def\n"
               "  'SI' c.SetUnitSystem\n"
               "  1 'SinPosTime' [A '0.002' '0' '0.001' ] 'Lift' 7 0 c.Create\n"
               "  c.GetProposedCount\n"
               "  c.TextBlock\n"
               "]\n");
    const ProgramResult r = RunProgram(TARVIK_BIN_DIR "/tarvik",
                                       {"-Simulate", "-NoForm", "-NoAuto", "-INIFile:AutoLogin.ini",
                                        "-Script:" + (work / "curve.sct")},
                                       work);
    EXPECT_EQ(r.status, 0) << r.err;
    // The stack as notation ("@" doubled). Three points over 2 ms (2000 µs), from 0 to 1 mm (10000 × 0.1 µm) in the middle 5000.
    EXPECT_EQ(r.out,
              "[S 3 [A '@@StartObject,Curve' '@@CurveName,Lift' '@@CurveID,7' '@@InfoBlockByteSize,70' "
              "'@@DataBlockByteSize,12' '@@StartInfo' '@@Value' '01030046h' '00040003h' '7466694Ch' '00000000h' "
              "'00000000h' '00000000h' '00000000h' '00070000h' '000007D0h' '0002001Eh' '07D00301h' '00000000h' "
              "'27100000h' '00000000h' '00000000h' '00000000h' '00000000h' '00000000h' '@@EndInfo' '@@StartData' "
              "'@@Value' '00000000h' '00001388h' '00002710h' '@@EndData' '@@EndObject' ] ] \n")
        << r.err;
}

}  // namespace
}  // namespace tarvik::testing
