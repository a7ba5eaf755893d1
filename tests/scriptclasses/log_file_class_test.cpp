// "LogFile" on real files in a temporary folder: writing and reading back, the line-end and
// delimiter characters, append, CR LF files, files that are not open, the wrong mode.
#include <gtest/gtest.h>

#include <dirent.h>

#include "script_class_fixture.h"

namespace tarvik::scriptclasses::testing {
namespace {

// Fixture whose scripts each start with a fresh LogFile bound to `f` and work on one file in the
// test's temporary folder.
class LogFileTest : public ScriptClassTest {
protected:
    // The script with `f` defined as a new LogFile and `name` as a file in the test's folder.
    std::string RunWithFile(const std::string& text) {
        return Run("LogFile /f exch def /name '" + dir_ / "log.txt" + "' def " + text);
    }
};

// Counts the entries of /proc/self/fd, which also include "." and ".." and the descriptor of the
// listing itself; only differences between two counts are compared, so these cancel out.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

TEST_F(LogFileTest, WritesLinesWithCrLfAndReadsThemBack) {
    // Mode 1 writes and mode 0 reads. The delimiter and each line end are written into the file as
    // traced here: 'abc', 5, ';' and 2.5 give 'abc5;2.5' plus CR LF. Eof is #0 after the first
    // line and #1 after the second, and a ReadLine at the end gives ''.
    EXPECT_EQ(RunWithFile("name 1 f.Open 'abc' f.WriteString 5 f.WriteInt ';' f.SetDelimiter f.WriteDelimiter "
                          "2.5 f.WriteReal f.WriteLine 'b' f.WriteString f.WriteLine f.Close "
                          "name 0 f.Open f.ReadLine f.Eof f.ReadLine f.Eof f.ReadLine f.GetDelimiter"),
              "[S 'abc5;2.5' #0 'b' #1 '' ';' ] ");
    EXPECT_EQ(dir_.Read("log.txt"), "abc5;2.5\r\nb\r\n");
    // Append: mode 2 writes at the end.
    EXPECT_EQ(RunWithFile("name 2 f.Open 'c' f.WriteString f.Close"), "[S ] ");
    EXPECT_EQ(dir_.Read("log.txt"), "abc5;2.5\r\nb\r\nc");
}

TEST_F(LogFileTest, LineEndAndDelimiterCharacters) {
    // By default the line end equals character 10, and the delimiter is one character with code 0.
    EXPECT_EQ(RunWithFile("f.GetLineEnd 10 chr eq f.GetDelimiter length f.GetDelimiter ord"), "[S #1 1 0 ] ");
    // Only the first character of '|x' is kept, so the file holds "a|b" and GetLineEnd answers
    // '|'.
    EXPECT_EQ(RunWithFile("'|x' f.SetLineEnd name 1 f.Open 'a' f.WriteString f.WriteLine 'b' f.WriteString f.Close "
                          "name 0 f.Open f.ReadLine f.ReadLine f.GetLineEnd"),
              "[S 'a' 'b' '|' ] ");
    EXPECT_EQ(dir_.Read("log.txt"), "a|b");
    EXPECT_EQ(RunWithFile("'' f.SetLineEnd"), "error: TLogFileScriptObject.SetLineEnd: empty text");
    EXPECT_EQ(RunWithFile("'' f.SetDelimiter"), "error: TLogFileScriptObject.SetDelimiter: empty text");
}

TEST_F(LogFileTest, ReadsCrLfAndLfLinesAndCharacters) {
    dir_.Write("log.txt", "one\r\ntwo\nthree");
    // ReadLine ends a line at CR LF or a bare LF. ReadChars 10 on 'ree' returns only the 3
    // characters left, and at the end of the file it returns ''.
    EXPECT_EQ(RunWithFile("name 0 f.Open f.ReadLine f.ReadLine 2 f.ReadChars 10 f.ReadChars f.Eof 4 f.ReadChars"),
              "[S 'one' 'two' 'th' 'ree' #1 '' ] ");
}

TEST_F(LogFileTest, AFileThatIsNotOpenAndTheWrongMode) {
    const char* cases[][2] = {
        {"'x' f.WriteString", "File not opened"},
        {"f.WriteLine", "File not opened"},
        {"f.ReadLine", "File not opened"},
        {"1 f.ReadChars", "File not opened"},
        {"name 1 f.Open f.Close 'x' f.WriteString", "File not opened"},
        {"name 3 f.Open", "TLogFileScriptObject.Open: wrong mode 3"},
        {"name '/nowhere/x.txt' add 1 f.Open", "File couldn't be created"},
    };
    // Each script is run with a fresh object; streaming c[0] names the failing case.
    for (const auto& c : cases) EXPECT_EQ(RunWithFile(c[0]), std::string("error: ") + c[1]) << c[0];
    EXPECT_EQ(RunWithFile("f.Eof"), "[S #1 ] ");
}

TEST_F(LogFileTest, TheFileClosesWithItsObject) {
    // The count rises by one while the task's object holds the file open. It falls back once the
    // tasks are cleared and the pool is released, and the file then holds what was written.
    const int before = OpenDescriptors();
    scripttasks::TScriptTask& task = Start("LogFile /f exch def '" + dir_ / "log.txt" + "' 1 f.Open 'x' f.WriteString");
    EXPECT_EQ(Outcome(task), "[S ] ");
    EXPECT_EQ(OpenDescriptors(), before + 1);
    tasks_.clear();
    script::TRefObjManager::Instance().ReleasePool();
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(dir_.Read("log.txt"), "x");
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
