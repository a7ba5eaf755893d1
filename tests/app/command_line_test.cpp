// Command-line parsing: option syntax, duplicates, positional arguments, run modes and the
// options of our own.
#include <gtest/gtest.h>
#include <optional>

#include "app/command_line.h"
#include "platform/app_context.h"
#include "platform/headless_ui.h"
#include "script/objects/object.h"

namespace tarvik::app {
namespace {

// Each case parses a single argument. The expected option name is spelt in another case than the
// argument, so looking up an option ignores case.
TEST(CommandLineTest, OptionSyntax) {
    struct Case {
        std::string arg, name, value;
    };
    // Edge cases: "-Script:" gives an empty value, "-:x" gives an empty name with value "x", and a
    // COM name followed by a path still counts as one option.
    const Case cases[] = {
        {"-NoForm", "NOFORM", ""},
        {"-INIFile:Other.ini", "inifile", "Other.ini"},
        {"-TKC:C:\\Configs\\a.tkc", "TKC", "C:\\Configs\\a.tkc"},  // split at the first colon only
        {"-Script:", "script", ""},
        {"-:x", "", "x"},
        {"-COM3:/dev/ttyUSB0", "com3", "/dev/ttyUSB0"},
    };
    for (const Case& c : cases) {
        const TCommandLine line = ParseCommandLine({c.arg}, false);
        EXPECT_TRUE(line.HasOption(c.name)) << c.arg;
        EXPECT_EQ(line.GetOption(c.name), c.value) << c.arg;
        EXPECT_EQ(line.Options().GetCount(), 1) << c.arg;
        EXPECT_EQ(line.Positional().GetCount(), 0) << c.arg;
    }
    // An option that was never given is absent, even when other options are present.
    EXPECT_FALSE(ParseCommandLine({"-NoForm"}, false).HasOption("NoAuto"));
}

TEST(CommandLineTest, DuplicateKeepsFirstValueAndShowsTheMessage) {
    platform::THeadlessUI ui;
    std::optional<platform::TContextEntry> ui_entry_;
    // The headless UI is provided through the application context, so the duplicate messages are
    // recorded in MessageBoxCalls and can be checked.
    ui_entry_.emplace(platform::Provide<platform::TUserInterface>(ui));
    const TCommandLine line = ParseCommandLine({"-script:a.sct", "x", "-Script:b.sct", "-NoForm", "-NOFORM", "y"});
    // The context entry is removed right after parsing, while `ui` is still alive.
    ui_entry_.reset();
    // The first of "-script:a.sct" and "-Script:b.sct" is kept. Duplicates are found regardless of
    // case, and each message quotes the repeated option as it was typed.
    EXPECT_EQ(line.GetOption("SCRIPT"), "a.sct");
    ASSERT_EQ(ui.MessageBoxCalls().size(), 2u);
    EXPECT_EQ(ui.MessageBoxCalls()[0].text, "Error: Command Line Parameter Duplication of '-Script'");
    EXPECT_EQ(ui.MessageBoxCalls()[1].text, "Error: Command Line Parameter Duplication of '-NOFORM'");
    EXPECT_EQ(ui.MessageBoxCalls()[0].kind, platform::TMsgDlgKind::Error);
    EXPECT_EQ(line.Duplicates().size(), 2u);
    // The positional arguments keep their order, even with options placed between them.
    ASSERT_EQ(line.Positional().GetCount(), 2);
    EXPECT_EQ(script::Cast<script::TSLString>(line.Positional().GetObjAtIndex(0))->Text(), "x");
    EXPECT_EQ(script::Cast<script::TSLString>(line.Positional().GetObjAtIndex(1))->Text(), "y");
}

TEST(CommandLineTest, RunModeComesFromTheFirstArgumentOnly) {
    struct Case {
        std::vector<std::string> args;
        int mode;
    };
    // The mode word is matched regardless of case, only as the first argument, and only as a whole
    // word. "SERVERS" and a second-position "SERVER" both leave the mode normal.
    const Case cases[] = {
        {{}, kRunNormal},
        {{"server"}, kRunServer},
        {{"SeRvEr", "-NoForm"}, kRunServer},
        {{"-NoForm", "SERVER"}, kRunNormal},
        {{"CLIENT", "host.example"}, kRunClient},
        {{"develop"}, kRunDevelop},
        {{"SERVERS"}, kRunNormal},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseCommandLine(c.args, false).RunMode(), c.mode) << ::testing::PrintToString(c.args);
    // The mode word is also a positional argument.
    EXPECT_EQ(ParseCommandLine({"CLIENT", "host"}, false).Positional().GetCount(), 2);
}

TEST(CommandLineTest, PortPathsSimulateAndDebugLog) {
    // COM1, OTP2 and CAN are recognised port names with case-insensitive lookup. "-COM9" is kept
    // as an option, but PortDevicePath gives it no path.
    const TCommandLine line = ParseCommandLine({"-com1:/dev/pts/7", "-OTP2:/dev/ttyS1", "-CAN:/dev/ttyACM0", "-COM9:/x",
                                                "-Simulate", "-DebugLog:/tmp/d.log"},
                                               false);
    EXPECT_EQ(line.PortDevicePath("COM1"), "/dev/pts/7");
    EXPECT_EQ(line.PortDevicePath("otp2"), "/dev/ttyS1");
    EXPECT_EQ(line.PortDevicePath("CAN"), "/dev/ttyACM0");
    EXPECT_EQ(line.PortDevicePath("COM2"), "");
    EXPECT_EQ(line.PortDevicePath("COM9"), "");  // no such port
    EXPECT_TRUE(line.Simulate());
    EXPECT_EQ(line.DebugLogPath(), "/tmp/d.log");
    // "-DebugLog" with no value and "-DebugLog:-" both give "-". Without the option the path is
    // empty.
    EXPECT_EQ(ParseCommandLine({"-DebugLog:-"}, false).DebugLogPath(), "-");
    EXPECT_EQ(ParseCommandLine({"-DebugLog"}, false).DebugLogPath(), "-");
    EXPECT_EQ(ParseCommandLine({}, false).DebugLogPath(), "");
    EXPECT_FALSE(ParseCommandLine({}, false).Simulate());
}

}  // namespace
}  // namespace tarvik::app
