// The motion command list: the shipped file, lookups and texts, lines in no list, and broken
// files whose fault is shown while what was read before it stays.
#include <gtest/gtest.h>

#include <random>

#include "motion/control_panel_manager.h"
#include "platform/app_context.h"
#include "platform/headless_ui.h"

namespace tarvik::motion {
namespace {

std::vector<std::string> Names(const std::vector<TMotionCategory>& categories) {
    std::vector<std::string> names;
    for (const TMotionCategory& c : categories) names.push_back(c.name);
    return names;
}

// Fixture shared by these tests: message boxes raised while loading are recorded by ui_, and the
// tests check them through MessageBoxCalls.
class MotionCmdListTest : public ::testing::Test {
protected:
    platform::THeadlessUI ui_;
    // This member sits after ui_ and before manager_, so the registration exists before the
    // manager is built and outlives it. Managers created inside a test body also report to this
    // same ui_.
    platform::TContextEntry ui_entry_ = platform::Provide<platform::TUserInterface>(ui_);
    TControlPanelManager manager_;
};

const std::string kHead =
    "FileType,MotionCmdList\r\nFormatVersion,5\r\nignored\r\n"
    "Category:A,Category:B,Panel,Table,Master,Sub,Name,PName,PDesc,PUnit,POffs,PType,PDef,PFmt,PUpid,Description:English,,Description:Late\r\n";

// The ten fields of a command with one parameter: categories A and B, the list flags, IDs,
// name, then the parameter's eight fields.
std::string Line(const std::string& ids, const std::string& parameter = ",,,,,,,") {
    // With the default, all eight parameter fields are empty. That gives a command without
    // parameters, as the Nowhere line in ListFlagsPlacesAndLanguages shows.
    return "X,,X,X," + ids + ",Cmd," + parameter;
}

TEST_F(MotionCmdListTest, TheShippedListHasItsCategoriesCommandsAndLanguages) {
    // Load takes a folder ending in a slash and reads the list found beside the test binary. Every
    // expectation below depends on that file's contents.
    ASSERT_TRUE(manager_.Load(std::string(TARVIK_BIN_DIR) + "/"));
    EXPECT_EQ(Names(manager_.PanelCategories()), (std::vector<std::string>{"Motion", "Homing", "Control", "Table"}));
    EXPECT_EQ(Names(manager_.TableCategories()), (std::vector<std::string>{"Motion", "Homing", "Control", "Table", "Custom"}));
    ASSERT_EQ(manager_.Languages().size(), 2u);
    EXPECT_EQ(manager_.Languages()[1].name, "German");

    const TMotionCmd* relative = manager_.FindCommand(1, 1);
    ASSERT_NE(relative, nullptr);
    // The master is shown as two hex digits and the sub as one, so 1/1 gives 011xh and 9/15
    // further down gives 09Fxh.
    EXPECT_EQ(CommandText(relative), "011xh: Move Relative");
    // 18 is four bytes past the last parameter's offset of 14, the same way Custom's last offset
    // 30 gives 34.
    EXPECT_EQ(CommandSize(*relative), 18);
    ASSERT_EQ(relative->parameters.size(), 4u);
    EXPECT_EQ(relative->parameters[0].unit, 2);
    EXPECT_EQ(relative->parameters[1].type, TMotionParType::UInt32);
    EXPECT_EQ(relative->parameters[3].offset, 14);
    const TMotionCmd* write = manager_.FindCommand(3, 0);
    ASSERT_NE(write, nullptr);
    EXPECT_TRUE(write->parameters[0].is_upid);
    EXPECT_EQ(write->parameters[1].upid_scale_par, 1);
    // These lookups have no null check, so they rely on the loaded file defining commands 1/0 and
    // 4/0.
    EXPECT_NE(manager_.FindCommand(1, 0)->Description("English").find("velocity, acceleration"), std::string::npos);
    EXPECT_EQ(CommandSize(*manager_.FindCommand(4, 0)), 2);

    // "Wait" is in the command table only, "Run Table Entry" in the panel only.
    const auto listed = [](const std::vector<TMotionCategory>& list, const TMotionCmd* cmd) {
        // Pointers are compared, so this checks that the exact object FindCommand returns is
        // listed.
        for (const TMotionCategory& c : list)
            for (const TMotionCmd* each : c.commands)
                if (each == cmd) return true;
        return false;
    };
    EXPECT_FALSE(listed(manager_.PanelCategories(), manager_.FindCommand(6, 0)));
    EXPECT_TRUE(listed(manager_.TableCategories(), manager_.FindCommand(6, 0)));
    EXPECT_TRUE(listed(manager_.PanelCategories(), manager_.FindCommand(16, 0)));
    EXPECT_FALSE(listed(manager_.TableCategories(), manager_.FindCommand(16, 0)));
    // A successful load raises no message box.
    EXPECT_TRUE(ui_.MessageBoxCalls().empty());
}

// Without any Load, the manager already holds Custom, reachable through IDs -1/-1 and listed only
// in the command table.
TEST_F(MotionCmdListTest, CustomIsThereWithoutAFileAndNamesItsBytes) {
    const TMotionCmd& custom = manager_.CustomCommand();
    EXPECT_EQ(manager_.FindCommand(-1, -1), &custom);
    EXPECT_EQ(Names(manager_.TableCategories()), std::vector<std::string>{"Custom"});
    EXPECT_TRUE(manager_.PanelCategories().empty());
    ASSERT_EQ(custom.parameters.size(), 8u);
    // Each of Custom's eight parameters covers four bytes from offset 2 upward and is named by its
    // byte range. The eighth starts at 30 and ends at 34, which is the command size.
    EXPECT_EQ(custom.parameters[0].name, "Par Byte 3..0");
    EXPECT_EQ(custom.parameters[7].name, "Par Byte 31..28");
    EXPECT_EQ(custom.parameters[7].offset, 30);
    EXPECT_EQ(custom.parameters[7].format, TMotionParFormat::Hex);
    EXPECT_EQ(CommandSize(custom), 34);
    EXPECT_EQ(CommandText(nullptr), "Unknown Command Type");
}

TEST_F(MotionCmdListTest, ListFlagsPlacesAndLanguages) {
    const std::string content = kHead +
                                // in both lists, category A; the parameters end at the first description column
                                "X,,X,X,2,3,Both,Big,d,0,10,UINT32,5,DEC,,en\\c text,ignored,late\r\n"
                                // category B, no list flag: a definition in no list
                                ",X,,,7,0,Nowhere,,,,,,,,,,\n"
                                // blank lines are skipped
                                ",,,\r"
                                "X,,,X,9,15,TableOnly,  \tSpaced,,0,2,SINT16,-1,HEX,UPIDScale:Par1\n";
    // The second argument is only the name appended to messages.
    ASSERT_TRUE(manager_.LoadContent(content, "list.csv"));
    EXPECT_EQ(Names(manager_.PanelCategories()), std::vector<std::string>{"A"});
    EXPECT_EQ(Names(manager_.TableCategories()), (std::vector<std::string>{"A", "Custom"}));
    // Both and TableOnly carry the table flag in category A. Nowhere, in category B, has no list
    // flag, so B appears in neither list.
    ASSERT_EQ(manager_.TableCategories()[0].commands.size(), 2u);
    // Three loaded commands plus Custom; the blank line adds nothing.
    EXPECT_EQ(manager_.CommandCount(), 4);
    const TMotionCmd* nowhere = manager_.FindCommand(7, 0);
    ASSERT_NE(nowhere, nullptr);
    EXPECT_TRUE(nowhere->parameters.empty());
    const TMotionCmd* both = manager_.FindCommand(2, 3);
    // Language lookup ignores case, and \c inside a field reads as a comma.
    EXPECT_EQ(both->Description("english"), "en, text");
    EXPECT_EQ(both->Description("German"), "");
    // The language after the first empty heading is not one.
    EXPECT_EQ(manager_.Languages().size(), 1u);
    // Leading spaces and tabs are stripped from the name, and UPIDScale:Par1 becomes index 1.
    const TMotionCmdPar& spaced = manager_.FindCommand(9, 15)->parameters.at(0);
    EXPECT_EQ(spaced.name, "Spaced");
    EXPECT_EQ(spaced.type, TMotionParType::SInt16);
    EXPECT_EQ(spaced.upid_scale_par, 1);
    EXPECT_EQ(CommandText(manager_.FindCommand(9, 15)), "09Fxh: TableOnly");
    // Both's single UINT32 at offset 10 ends at 14.
    EXPECT_EQ(CommandSize(*both), 14);
}

TEST_F(MotionCmdListTest, BrokenFilesShowTheFaultAndKeepTheLinesBefore) {
    struct Case {
        std::string content, message;
        int commands_kept;  // besides Custom
    };
    const std::string good = Line("1,0") + "\n";
    // The parameter fields are PName, PDesc, PUnit, POffs, PType, PDef, PFmt and PUpid. So SINT32
    // at 31 ends at 35, past the 34 that SINT32 at 30 reaches, while offset 1 lies before the
    // first parameter byte at 2. Bad IDs (master over 255, sub over 15, negative, text or empty),
    // a short line, a unit of zero text or -4, and a scale index past the command's parameter
    // count are each reported as an invalid command.
    const Case cases[] = {
        {"", "Wrong File Format", 0},
        {"FileType,Other\nFormatVersion,5\nx\nCategory:A\n", "Wrong File Format", 0},
        {"FileType,MotionCmdList\nVersion,5\nx\nCategory:A\n", "Wrong File Format", 0},
        {"FileType,MotionCmdList\nFormatVersion,4\nx\nCategory:A\n", "Incompatible File Format Version", 0},
        {"FileType,MotionCmdList\nFormatVersion,five\nx\nCategory:A\n", "Incompatible File Format Version", 0},
        {"FileType,MotionCmdList\nFormatVersion,5\nx\n", "Wrong File Format", 0},
        {kHead + good + Line("256,0") + "\n" + good, "Invalid motion command in line 6", 1},
        {kHead + good + Line("1,16") + "\n", "Invalid motion command in line 6", 1},
        {kHead + Line("-1,0") + "\n", "Invalid motion command in line 5", 0},
        {kHead + Line("one,0") + "\n", "Invalid motion command in line 5", 0},
        {kHead + Line("1,") + "\n", "Invalid motion command in line 5", 0},
        {kHead + "X,,X\n", "Invalid motion command in line 5", 0},
        {kHead + Line("1,0", "P,,zero,2,SINT32,0,,") + "\n", "Invalid motion command in line 5", 0},
        {kHead + Line("1,0", "P,,-4,2,SINT32,0,,") + "\n", "Invalid motion command in line 5", 0},
        {kHead + Line("1,0", "P,,0,2,SINT32,0,,UPIDScale:Par7") + "\n", "Invalid motion command in line 5", 0},
        {kHead + Line("1,0", "P,,0,2,SINT32,0,,UPIDScale:Par2") + "\n", "Invalid motion command in line 5", 0},
        {kHead + good + Line("1,1", "P,,0,1,SINT32,0,,") + "\n", "Invalid parameter offset in line 6", 1},
        {kHead + Line("1,1", "P,,0,31,SINT32,0,,") + "\n", "Invalid parameter offset in line 5", 0},
        {kHead + Line("1,1", "P,,0,33,UINT16,0,,") + "\n", "Invalid parameter offset in line 5", 0},
        {kHead + Line("1,1", "P,,0,,UINT16,0,,") + "\n", "Invalid parameter offset in line 5", 0},
        {kHead + Line("1,1", "P,,0,2.5,UINT16,0,,") + "\n", "Invalid parameter offset in line 5", 0},
    };
    // Each case starts from a fresh manager; messages pile up in the fixture's ui_, so only the
    // last one is checked.
    for (const Case& c : cases) {
        TControlPanelManager manager;
        EXPECT_FALSE(manager.LoadContent(c.content, "list.csv")) << c.message;
        ASSERT_FALSE(ui_.MessageBoxCalls().empty());
        EXPECT_EQ(ui_.MessageBoxCalls().back().text, c.message + ": list.csv");
        // Custom survives every failed load, hence the plus one.
        EXPECT_EQ(manager.CommandCount(), c.commands_kept + 1) << c.message;
        EXPECT_EQ(manager.CustomCommand().name, "Custom");
    }
    // The largest allowed offsets are taken.
    EXPECT_TRUE(manager_.LoadContent(kHead + Line("1,1", "P,,0,30,SINT32,0,,") + "\n" + Line("1,2", "P,,0,32,UINT16,0,,"),
                                     "list.csv"));
    // UINT16 at offset 32 ends at 34, the same end SINT32 at 30 reaches.
    EXPECT_EQ(CommandSize(*manager_.FindCommand(1, 2)), 34);
}

TEST_F(MotionCmdListTest, AMissingFileIsShownAndCustomStays) {
    EXPECT_FALSE(manager_.LoadFile("/nonexistent-folder/MotionCmdList.csv"));
    ASSERT_FALSE(ui_.MessageBoxCalls().empty());
    // rfind from position 0 only checks that the text starts with "I/O error".
    EXPECT_EQ(ui_.MessageBoxCalls().back().text.rfind("I/O error", 0), 0u);
    // Only Custom is left.
    EXPECT_EQ(manager_.CommandCount(), 1);
}

TEST_F(MotionCmdListTest, DamagedContentNeverCrashes) {
    // A fixed seed makes every run apply the same 400 sets of six edits.
    std::mt19937 random(37);
    const std::string base = kHead + Line("1,0", "P,,0,2,SINT32,$7FFFFFFF,HEX,UPID") + "\n" + Line("2,0") + "\n";
    for (int round = 0; round < 400; ++round) {
        std::string content = base;
        for (int edit = 0; edit < 6; ++edit) {
            // content is never empty, because edits only replace characters of the non-empty base.
            const size_t at = random() % content.size();
            // The characters cover CSV separators, the \c escape, list flags, digits, signs,
            // spaces and the $ prefix. sizeof minus one leaves out the terminating NUL.
            const char pool[] = ",\\c\r\nX0-9$ :";
            content[at] = pool[random() % (sizeof(pool) - 1)];
        }
        TControlPanelManager manager;
        // The result is ignored: the test only needs no crash and the invariants below to hold.
        manager.LoadContent(content, "fuzz.csv");
        EXPECT_EQ(&manager.CustomCommand(), manager.FindCommand(-1, -1));
        for (int i = 0; i < manager.CommandCount(); ++i)
            for (const TMotionCmdPar& par : manager.CommandAt(i).parameters) {
                // Whatever was loaded, every parameter must lie within the header plus the
                // parameter block.
                EXPECT_GE(par.offset, kHeaderSize);
                EXPECT_LE(par.End(), kHeaderSize + kParameterBlockSize);
            }
    }
}

}  // namespace
}  // namespace tarvik::motion
