// The system group of built-ins through script text: files and directories, date and time,
// message boxes and the beep, loading, saving and importing objects. Files live in a private
// temporary directory that is the current directory while a test runs; the clock is a fake one
// and message boxes are answered by the headless UI.
#include <gtest/gtest.h>
#include <optional>
#include <sys/time.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/app_context.h"
#include "support/temp_dir.h"
#include "support/test_support.h"
#include "platform/clock.h"
#include "platform/datetime_format.h"
#include "platform/headless_ui.h"
#include "script_test_support.h"

namespace {

namespace fs = std::filesystem;
namespace pf = tarvik::platform;
using tarvik::script::testing::Eval;
using tarvik::script::testing::EvalOnce;
using tarvik::testing::CurrentDirGuard;
using tarvik::testing::TempDir;

struct Case {
    std::string script;
    std::string expected;
};

// Runs every case on its own and streams the script into any failure message, so a failing row can
// be told from the others; Eval may run a script more than once, so the rows here must not change
// the file system.
void ExpectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(Eval(c.script), c.expected) << c.script;
}

// For scripts that change the file system: a second run would see what the first one did.
void ExpectAllOnce(const std::vector<Case>& cases) {
    // Rows run once each and in table order, so a row sees what earlier rows left behind: 'new'
    // made in one row still exists in the next, and a.txt is renamed away and then back.
    for (const Case& c : cases) EXPECT_EQ(EvalOnce(c.script), c.expected) << c.script;
}

// Packs a local date and time the way getdircontents reports "Time".
int64_t Packed(int year, int month, int day, int hour, int minute, int second) {
    // Bits 25 and up hold the year after 1980, then 4 bits of month, 5 of day, 5 of hour and 6 of
    // minute, with seconds halved in the low 5 bits, so an odd second drops one. For 2024-03-05
    // 14:07:09 that is 44<<25 | 3<<21 | 5<<16 | 14<<11 | 7<<5 | 4 = 1483043044; the cast before
    // the shift keeps years from 2044 out of int range.
    return static_cast<int64_t>(year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 | second / 2;
}

// ASSERT_TRUE is only allowed in a function returning void; on failure it returns from this
// helper, and the calling test goes on.
void SetLocalMTime(const fs::path& path, int year, int month, int day, int hour, int minute, int second) {
    ASSERT_TRUE(tarvik::testing::SetLocalMTime(path.string(), year, month, day, hour, minute, second));
}

// Members are built in declaration order, so the temporary directory exists and is already current
// when the constructor body reads current_path; they go in reverse order, so the guard restores
// the old directory before the temporary one is removed.
class SystemBuiltinsTest : public ::testing::Test {
protected:
    // tm_year counts from 1900 and tm_mon from zero, so this is Tuesday 5 March 2024 at 14:07:09,
    // and the 45 appears as ".045" in the zzz format.
    SystemBuiltinsTest() {
        std::tm t{};
        t.tm_year = 2024 - 1900;
        t.tm_mon = 2;
        t.tm_mday = 5;
        t.tm_wday = 2;
        t.tm_hour = 14;
        t.tm_min = 7;
        t.tm_sec = 9;
        clock_.SetLocalTime(t, 45);
        // Installs a process-wide clock; the destructor installs nullptr, because clock_ dies with
        // the fixture and a later test would otherwise read a dangling clock.
        pf::Clock::Install(&clock_);
        // Registers ui_ in the application context, so msgdlg and beep reach this headless UI; the
        // entry is kept in an optional so it can be dropped before ui_ is destroyed.
        ui_entry_.emplace(pf::Provide<pf::TUserInterface>(ui_));
        // The run directory as scripts see it.
        root_ = fs::current_path().string();
    }
    // This body runs before any member is destroyed, so ui_ and clock_ are still alive when they
    // are unregistered.
    ~SystemBuiltinsTest() override {
        ui_entry_.reset();
        pf::Clock::Install(nullptr);
    }

    TempDir dir_;
    // Declared after dir_, so the directory exists before the guard enters it and outlives the
    // guard.
    CurrentDirGuard cwd_{dir_.Path()};
    pf::FakeClock clock_;
    pf::THeadlessUI ui_;
    std::string root_;
    // Taken out of the application context before what they name goes.
    std::optional<pf::TContextEntry> ui_entry_;
};

// The script uses both backslashes and slashes: 'p\q\r' made by forcedirectories is found as
// 'p/q/r'.
TEST_F(SystemBuiltinsTest, FilesAndDirectories) {
    dir_.Write("a.txt", "abc");
    fs::create_directory(dir_.Path() / "sub");
    dir_.Write("sub/x.cfg", "");
    // createdir answers #0 for an existing directory or a missing parent; removedir refuses the
    // non-empty 'sub'; renamefile will not overwrite an existing target; filegetattr gives 32 for
    // a file, 16 for a directory and -1 for nothing; drive numbers 0 and 3 both give the current
    // directory; filesearch skips missing list entries, treats an empty list as the current
    // directory and answers '' when nothing is found.
    ExpectAllOnce({
        {"'a.txt' fileexist 'sub' fileexist 'none' fileexist", "[S #1 #0 #0 ] "},
        {"'sub' directoryexists 'a.txt' directoryexists", "[S #1 #0 ] "},
        {R"('new' createdir 'new' createdir 'x\y' createdir 'new' directoryexists)", "[S #1 #0 #0 #1 ] "},
        {R"('p\q\r' forcedirectories 'p/q/r' directoryexists)", "[S #1 #1 ] "},
        {"'e' createdir 'sub' removedir 'e' removedir 'e' directoryexists", "[S #1 #0 #1 #0 ] "},
        {"'a.txt' 'b.txt' renamefile 'b.txt' fileexist 'a.txt' fileexist 'b.txt' 'a.txt' renamefile",
         "[S #1 #1 #0 #1 ] "},
        {R"('a.txt' 'sub\x.cfg' renamefile 'none' 'c.txt' renamefile)", "[S #0 #0 ] "},
        {"'d.txt' deletefile 'sub' deletefile", "[S #0 #0 ] "},
        {"'a.txt' filegetattr 'sub' filegetattr 'none' filegetattr", "[S 32 16 -1 ] "},
        {"'sub' setcurrentdir 'x.cfg' fileexist '..' setcurrentdir 'nowhere' setcurrentdir",
         "[S #1 #1 #1 #0 ] "},
        {"'sub' chdir 'x.cfg' fileexist '..' chdir", "[S #1 ] "},
        {"'nowhere' chdir", "error: I/O error: No such file or directory (nowhere)"},
        {"1 [B 'a.txt' chdir ] [B ] tryexcept", "[S 1 [D /Msg 'I/O error: Not a directory (a.txt)' ] ] "},
        {"getcurrentdir 0 getdir 3 getdir", "[S '" + root_ + "' '" + root_ + "' '" + root_ + "' ] "},
        {"27 getdir", "error: getdir: drive number (27) out of range (0..26)"},
        {"-1 getdir", "error: getdir: drive number (-1) out of range (0..26)"},
        {"'x.cfg' 'none;sub' filesearch 'a.txt' '' filesearch 'y.cfg' 'sub' filesearch",
         "[S '" + root_ + "/sub/x.cfg' '" + root_ + "/a.txt' '' ] "},
        {"'a@00.txt' fileexist", "error: path contains a NUL character: 'a'"},
        {"1 fileexist", "error: Invalid class typecast"},
        {"'a.txt' 1 renamefile", "error: Invalid class typecast"},
        {"'0' getdir", "error: Invalid class typecast"},
    });
    // a.txt keeps its text because it was renamed back and the rename onto sub\x.cfg was refused;
    // sub survives because removedir refused it; every chdir returned with '..' and the failed
    // ones did not move, so the current directory is unchanged.
    EXPECT_EQ(dir_.Read("a.txt"), "abc");
    EXPECT_TRUE(fs::is_directory(dir_.Path() / "sub"));
    EXPECT_EQ(fs::current_path(), dir_.Path());
}

// A separate test because the table above expects 'd.txt' to be absent: the first delete answers
// #1 and the second #0, since the file is gone.
TEST_F(SystemBuiltinsTest, DeleteFile) {
    dir_.Write("d.txt", "");
    EXPECT_EQ(EvalOnce("'d.txt' deletefile 'd.txt' deletefile"), "[S #1 #0 ] ");
    EXPECT_FALSE(fs::exists(dir_.Path() / "d.txt"));
}

// Mask 0 lists only plain files, and 16 adds directories without "." or ".."; the dot-named file
// shows only under mask 2 and reports 34 = 32 | 2; '*.TXT' finds 'b.txt', so patterns match
// regardless of case; a missing directory gives an empty array, not an error.
TEST_F(SystemBuiltinsTest, GetDirContents) {
    dir_.Write("b.txt", "12345");
    dir_.Write("A.cfg", "");
    dir_.Write(".hidden", "1");
    fs::create_directory(dir_.Path() / "sub");
    // Fixed local times make the packed Time predictable; 09 seconds packs as 4, as the helper
    // above shows.
    SetLocalMTime(dir_.Path() / "b.txt", 2024, 3, 5, 14, 7, 9);
    SetLocalMTime(dir_.Path() / "A.cfg", 1999, 12, 31, 23, 59, 58);
    SetLocalMTime(dir_.Path() / "sub", 2010, 1, 2, 3, 4, 6);
    SetLocalMTime(dir_.Path() / ".hidden", 1980, 1, 1, 0, 0, 0);
    // The expected entries are built with Packed, so the Time values follow the same encoding that
    // getdircontents uses.
    const std::string b = "[D /Attr 32 /Name 'b.txt' /Size 5 /Time " + std::to_string(Packed(2024, 3, 5, 14, 7, 9)) + " ] ";
    const std::string a = "[D /Attr 32 /Name 'A.cfg' /Size 0 /Time " + std::to_string(Packed(1999, 12, 31, 23, 59, 58)) + " ] ";
    const std::string sub = "[D /Attr 16 /Name 'sub' /Size 0 /Time " + std::to_string(Packed(2010, 1, 2, 3, 4, 6)) + " ] ";
    // Listing changes nothing on disk, so repeated runs under Eval give the same answers.
    ExpectAll({
        {"'*.*' 0 getdircontents", "[S [A " + a + b + "] ] "},
        {"'*' 16 getdircontents", "[S [A " + a + b + sub + "] ] "},
        {"'*.TXT' 63 getdircontents", "[S [A " + b + "] ] "},
        {"'.h*' 2 getdircontents", "[S [A [D /Attr 34 /Name '.hidden' /Size 1 /Time " +
                                       std::to_string(Packed(1980, 1, 1, 0, 0, 0)) + " ] ] ] "},
        {R"('sub\*.*' 63 getdircontents 'none\*' 63 getdircontents)", "[S [A ] [A ] ] "},
        {"'*' -1 getdircontents", "error: getdircontents: attribute mask (-1) out of range (0..65535)"},
        {"'*' 65536 getdircontents", "error: getdircontents: attribute mask (65536) out of range (0..65535)"},
        {"1 0 getdircontents", "error: Invalid class typecast"},
    });
}

// Results use '/' whatever separator the script gave; 'dir.d/name' has no extension because the
// dot is in the directory part; chfileext with '' strips only the last extension, so 'x.tar.gz'
// becomes 'x.tar'.
TEST_F(SystemBuiltinsTest, PathStrings) {
    ExpectAll({
        {R"('a\b\c.txt' extfilepath 'a\b\c.txt' extfilename 'a\b\c.txt' extfileext)", "[S 'a/b/' 'c.txt' '.txt' ] "},
        {"'name' extfilepath 'name' extfileext 'dir.d/name' extfileext", "[S '' '' '' ] "},
        {R"('a\b.txt' '.stx' chfileext 'noext' '.stx' chfileext 'x.tar.gz' '' chfileext)",
         "[S 'a/b.stx' 'noext.stx' 'x.tar' ] "},
        {"1 extfilename", "error: Invalid class typecast"},
        {"'a' 1 chfileext", "error: Invalid class typecast"},
    });
}

// With default settings, date gives dd.mm.yyyy and '/' in a format prints the date separator,
// which is why 'yyyy/mm/dd' yields '2024.03.05'; @' puts a quote into the script string, and the
// quoted part of the format is copied literally.
TEST_F(SystemBuiltinsTest, DateAndTime) {
    ExpectAll({
        {"date time", "[S '05.03.2024' '14:07:09' ] "},
        {"'dddd d mmmm yyyy, h:nn am/pm' datetime", "[S 'Tuesday 5 March 2024, 2:07 pm' ] "},
        {"'yyyy/mm/dd hh:nn:ss.zzz ddd mmm yy' datetime", "[S '2024.03.05 14:07:09.045 Tue Mar 24' ] "},
        {"'@'at@' hh' datetime", "[S 'at 14' ] "},
        {"1 datetime", "error: Invalid class typecast"},
    });
    // The settings are global: date now follows short_date_format with '-' in place of '/', and
    // time follows long_time_format.
    pf::TDateTimeSettings settings;
    settings.short_date_format = "yyyy/mm/dd";
    settings.long_time_format = "hh:nn";
    settings.date_separator = '-';
    pf::SetDateTimeSettings(settings);
    EXPECT_EQ(Eval("date time"), "[S '2024-03-05' '14:07' ] ");
    // Restores the defaults, so later tests see '05.03.2024' again; the EXPECT above does not stop
    // the test, so this reset runs even when it fails.
    pf::SetDateTimeSettings({});
    EXPECT_EQ(Eval("date"), "[S '05.03.2024' ] ");
}

// Each msgdlg consumes one queued response and answers with that button's initial letter; None has
// no letter and fails, but a box was still shown, so the count below equals the number of cases.
TEST_F(SystemBuiltinsTest, MsgDlgResults) {
    struct ResultCase {
        pf::TMsgDlgResult response;
        std::string expected;
    };
    const ResultCase cases[] = {
        {pf::TMsgDlgResult::OK, "[S 'O' ] "},     {pf::TMsgDlgResult::Cancel, "[S 'C' ] "},
        {pf::TMsgDlgResult::Abort, "[S 'A' ] "},  {pf::TMsgDlgResult::Retry, "[S 'R' ] "},
        {pf::TMsgDlgResult::Ignore, "[S 'I' ] "}, {pf::TMsgDlgResult::Yes, "[S 'Y' ] "},
        {pf::TMsgDlgResult::No, "[S 'N' ] "},     {pf::TMsgDlgResult::None, "error: illegal msgdlg result"},
    };
    for (const ResultCase& c : cases) {
        ui_.QueueResponse(c.response);
        // EvalOnce makes each case show exactly one box; with Eval, a second run would find no
        // queued response.
        EXPECT_EQ(EvalOnce("'Go on?' 'C' 'ocarinyOCARINY' msgdlg"), c.expected);
    }
    ASSERT_EQ(ui_.MessageBoxCalls().size(), std::size(cases));
    const auto& call = ui_.MessageBoxCalls().back();
    EXPECT_EQ(call.kind, pf::TMsgDlgKind::Confirmation);
    EXPECT_EQ(call.text, "Go on?");
    // The fourteen letters name seven distinct buttons, because lower and upper case select the
    // same button.
    EXPECT_EQ(call.buttons.InOrder().size(), 7u);
}

// Only the first character of the type is read, so 'Error' gives Error. Buttons come out in a
// fixed order whatever order the string gives ('rA' yields Abort then Retry), and letters are
// matched without regard to case, with repeats ignored. An empty button set still shows a box but
// has no answer.
TEST_F(SystemBuiltinsTest, MsgDlgBoxes) {
    using B = pf::TMsgDlgButton;
    struct BoxCase {
        std::string script;
        std::string expected;
        pf::TMsgDlgKind kind;
        std::vector<B> buttons;
    };
    const BoxCase cases[] = {
        // No response queued: the first button shown.
        {"'Save?' 'C' 'yn' msgdlg", "[S 'Y' ] ", pf::TMsgDlgKind::Confirmation, {B::Yes, B::No}},
        {"'Failed' 'Error' 'rA' msgdlg", "[S 'A' ] ", pf::TMsgDlgKind::Error, {B::Abort, B::Retry}},
        {"'Done' 'I' 'o' msgdlg", "[S 'O' ] ", pf::TMsgDlgKind::Information, {B::OK}},
        {"'Careful' 'W' 'ci' msgdlg", "[S 'C' ] ", pf::TMsgDlgKind::Warning, {B::Cancel, B::Ignore}},
        {"'Twice' 'I' 'YyNn' msgdlg", "[S 'Y' ] ", pf::TMsgDlgKind::Information, {B::Yes, B::No}},
        {"'None' 'I' '' msgdlg", "error: illegal msgdlg result", pf::TMsgDlgKind::Information, {}},
    };
    for (const BoxCase& c : cases) {
        // Counting from the previous size checks that each case adds exactly one box.
        const size_t before = ui_.MessageBoxCalls().size();
        EXPECT_EQ(EvalOnce(c.script), c.expected) << c.script;
        ASSERT_EQ(ui_.MessageBoxCalls().size(), before + 1) << c.script;
        EXPECT_EQ(ui_.MessageBoxCalls().back().kind, c.kind) << c.script;
        EXPECT_EQ(ui_.MessageBoxCalls().back().buttons.InOrder(), c.buttons) << c.script;
    }
}

// Operands, the type character and every button character are checked before any box is shown.
// Inside tryexcept the error becomes a dictionary with /Msg, and the 1 below it stays on the
// stack.
TEST_F(SystemBuiltinsTest, MsgDlgErrorsShowNoBox) {
    ExpectAll({
        {"'t' 'w' 'o' msgdlg", "error: illegal dialog type char"},  // upper case only
        {"'t' '' 'o' msgdlg", "error: illegal dialog type char"},
        {"'t' 'X' 'o' msgdlg", "error: illegal dialog type char"},
        {"'t' 'I' 'ox' msgdlg", "error: illegal button char"},
        {"'t' 'I' 'o ' msgdlg", "error: illegal button char"},
        {"1 [B 't' 'I' 'x' msgdlg ] [B ] tryexcept", "[S 1 [D /Msg 'illegal button char' ] ] "},
        {"1 'I' 'o' msgdlg", "error: Invalid class typecast"},
        {"'t' 'I' 1 msgdlg", "error: Invalid class typecast"},
    });
    EXPECT_TRUE(ui_.MessageBoxCalls().empty());
}

// beep leaves the stack alone, and each call is counted once.
TEST_F(SystemBuiltinsTest, Beep) {
    EXPECT_EQ(EvalOnce("1 beep beep"), "[S 1 ] ");
    EXPECT_EQ(ui_.Beeps(), 2);
}

TEST_F(SystemBuiltinsTest, SaveAndLoadObjects) {
    fs::create_directory(dir_.Path() / "sub");
    dir_.Write("sub/bad.stx", "[A 1\r\n2\r\n");
    dir_.Write("empty.stx", "% nothing but a comment\r\n");
    ExpectAll({
        {"'o.stx' [D /a 1 /b [A 'x' 2.5 /n #1 ] ] saveobj 'o.stx' loadobj",
         "[S [D /a 1 /b [A 'x' 2.5 /n #1 ] ] ] "},
        {R"('sub\five.stx' 5 saveobj 'sub/five.stx' loadobj)", "[S 5 ] "},
        {"'none.stx' loadobj", "error: TStorageManager.GetObject: object with name 'none.stx' not found"},
        {"'sub' loadobj", "error: TStorageManager.GetObject: object with name 'sub' not found"},
        {R"('sub\bad.stx' loadobj)",
         "error: [bad.stx, 3] Syntax error: illegal nesting (check number of opening and closing square brackets)"},
        {"'empty.stx' loadobj", "[S @0 ] "},
        {R"('nodir\o.stx' 1 saveobj)", R"(error: TStorageManager.CreateObject: could not create object 'nodir\o.stx')"},
        {"'' 1 saveobj", "error: TStorageManager.CreateObject: could not create object ''"},
        {"'sub' 1 saveobj", "error: I/O error: Is a directory (sub)"},
        {"1 2 saveobj", "error: Invalid class typecast"},
        {"1 loadobj", "error: Invalid class typecast"},
    });
    // The saved text is the encoded object with a trailing space and no line end.
    EXPECT_EQ(dir_.Read("o.stx"), "[D /a 1 /b [A 'x' 2.5 /n #1 ] ] ");
    EXPECT_EQ(dir_.Read("sub/five.stx"), "5 ");
}

// Saving a shorter object over a longer one leaves only the new text.
TEST_F(SystemBuiltinsTest, SaveObjReplacesAWholeFile) {
    dir_.Write("keep.stx", "[A 1 2 3 4 5 6 7 8 9 ] ");
    EXPECT_EQ(Eval("'keep.stx' 'short' saveobj"), "[S ] ");
    EXPECT_EQ(dir_.Read("keep.stx"), "'short' ");
    std::vector<std::string> names;
    // directory_iterator order is unspecified; with a single expected entry, order does not
    // matter.
    for (const auto& e : fs::directory_iterator(dir_.Path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"keep.stx"});  // no temporary file left
}

// import reads Name.stx and binds its root dictionary under the base name, so 'lib\Tools' is
// reached as Tools:Version while 'lib\Tools' itself is not known. Cfg:Axis.Name reads through a
// nested dictionary. A second import of the same name fails, a directory named Dir.stx is not a
// storage object, and an array root is refused.
TEST_F(SystemBuiltinsTest, Import) {
    fs::create_directory(dir_.Path() / "lib");
    dir_.Write("Cfg.stx", "[D /Speed 5 /Axis [D /Name 'X' ] ]");
    dir_.Write("lib/Tools.stx", "[D /Version 2 ]");
    dir_.Write("Arr.stx", "[A 1 ]");
    fs::create_directory(dir_.Path() / "Dir.stx");
    ExpectAll({
        {"'Cfg' import Cfg:Speed Cfg:Axis.Name 'Cfg' nknown", "[S 5 'X' #1 ] "},
        {R"('lib\Tools' import Tools:Version 'lib\Tools' nknown)", "[S 2 #0 ] "},
        {"'Cfg' import 'Cfg' import", "error: TSLDictionary.AddObject: object with name 'Cfg' already exists"},
        {"'None' import", "error: TStorageManager.ImportIntoContext: No storage object with name:None found"},
        {"'Dir' import", "error: TStorageManager.ImportIntoContext: No storage object with name:Dir found"},
        {"'Arr' import", "error: TStorageManager.ImportIntoContext: root object of 'Arr' is not a dictionary"},
        {"1 import", "error: Invalid class typecast"},
    });
}

// 'R' and 'rw' read and parse the file, so a broken file fails on its first line. 'w' skips
// reading, and an unknown access letter is refused before the file is touched.
TEST_F(SystemBuiltinsTest, LoadStoObj) {
    dir_.Write("x.stx", "[A 1 ]");
    dir_.Write("bad.stx", "[A 1");
    ExpectAll({
        {"'x.stx' 'R' loadstoobj pop 'x.stx' 'rw' loadstoobj pop 7", "[S 7 ] "},
        {"'none.stx' 'R' loadstoobj", "error: TStorageManager.GetObject: object with name 'none.stx' not found"},
        // Write-only access does not read, so a broken file can still be replaced.
        {"'bad.stx' 'w' loadstoobj pop 8", "[S 8 ] "},
        {"'bad.stx' 'R' loadstoobj",
         "error: [bad.stx, 1] Syntax error: illegal nesting (check number of opening and closing square brackets)"},
        {"'x.stx' 'Q' loadstoobj", "error: illegal access attribute 'Q'"},
        {"1 'R' loadstoobj", "error: Invalid class typecast"},
    });
}

}  // namespace
