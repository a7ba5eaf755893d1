// tarvik as a process running a start script that uses the script classes the start-up
// announces: a serial port given with -COMn (a pseudo-terminal), a timer, a log file, and a
// class library loaded with loadclass.
#include <gtest/gtest.h>

#include "links/pty_pair.h"
#include "program_run.h"

namespace tarvik::testing {
namespace {

TEST(TarvikScriptClasses, AStartScriptUsesTheAnnouncedClassesAndALibrary) {
    TempDir work;
    links::testing::PtyPair pty;
    work.Write("classes.sct",
               "[B Comm /c exch def 'COM5' 9600 c.Open 'ping' c.SendString "
               "8 c.CreateBuffer /b exch def b 'old' c.SetBuffer b 50 13 chr c.WaitForChar c.GetExpired b c.BufferCount "
               "Timer /t exch def 0 t.Start "
               "LogFile /f exch def 'log.txt' 1 f.Open 'line' f.WriteString f.WriteLine f.Close "
               "'" TVK_TEST_CLASSES "' loadclass 2 TestCounter /k exch def 3 k.Add k.Value ]");
    const ProgramResult r = RunProgram(TARVIK_BIN_DIR "/tarvik",
                                       {"-NoForm", "-NoAuto", "-COM5:" + pty.Path(), "-Script:" + (work / "classes.sct")}, work);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[S #1 0 5 ] \n");
    EXPECT_EQ(pty.Read(4), (std::vector<uint8_t>{'p', 'i', 'n', 'g'}));
    EXPECT_EQ(work.Read("log.txt"), "line\r\n");
}

}  // namespace
}  // namespace tarvik::testing
