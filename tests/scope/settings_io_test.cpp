// Reading, writing and assigning oscilloscope settings; the manager's default dictionary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app_context.h"
#include "platform/headless_ui.h"
#include "scope/display_settings.h"
#include "scope/general_settings.h"
#include "scope/osci_manager.h"
#include "script/notation/encoder.h"
#include "script/notation/notation.h"
#include "script/objects/array.h"
#include "script/objects/typed_access.h"
#include "support/test_support.h"

namespace tarvik::scope {
namespace {

using script::Ref;
using script::TSLDictionary;

// Decodes notation text and returns its root cast to a dictionary; every caller passes text whose
// root is "[D".
Ref<TSLDictionary> Dict(std::string_view text) {
    Ref<script::TSLObject> o = script::DecodeText(text);
    return Ref<TSLDictionary>(script::Cast<TSLDictionary>(o.get()));
}

// Collects the key names in index order, so the tests below can check the order in which Write
// lays them out.
std::vector<std::string> Keys(const TSLDictionary& d) {
    std::vector<std::string> keys;
    for (int32_t i = 0; i < d.GetCount(); ++i) keys.push_back(d.GetNameAtIndex(i));
    return keys;
}

class SettingsIoTest : public ::testing::Test {
protected:
    // ui_ records each message box, so the read-error test can count them; it is declared before
    // ui_entry_, so it outlives the entry.
    platform::THeadlessUI ui_;
    // Taken out of the application context before what it names goes.
    platform::TContextEntry ui_entry_ = platform::Provide<platform::TUserInterface>(ui_);
};

TEST_F(SettingsIoTest, AnEmptyDictionaryGivesEveryDefaultWrittenInKeyOrder) {
    TGeneralSettings g;
    // An empty dictionary is read without an error message, leaving every field at its default.
    EXPECT_EQ(g.ReadFrom(*Dict("[D ]")), "");
    // Comparing the encoded texts also checks that the keys are written in this fixed order, with
    // empty Channels and Triggers arrays.
    EXPECT_EQ(script::EncodeToString(g.Write().get()),
              script::EncodeToString(Dict("[D /RecTime 1.0 /RecTimeDispUnit 'ms' /AcqMode 'SingleShot' /ShowResult #0 "
                                          "/NrOfSamples 100 /Pretrigger #0 /PretValue 10 /Delay #0 /DelValue 100.0 "
                                          "/IncrTime 1.0 /DelTimeDispUnit 's' /TrigCond 'None' /Channels [A ] "
                                          "/Triggers [A ] ]")
                                         .get()));
    // SampPrdDispUnit has a default of "s" but is not one of the written keys.
    EXPECT_EQ(g.SampPrdDispUnit, "s");
    EXPECT_EQ(g.ChannelCount(), 0);

    TChannelSettings c;
    EXPECT_EQ(Keys(*c.Write()), (std::vector<std::string>{"Enabled", "ChannelOn", "DirName", "VarName", "VarRamAddr",
                                                           "VarUPID", "VarScale", "VarOffset", "VarUnit", "VarType",
                                                           "BitValue", "VarSize"}));
    // Channels and triggers both start with UPID -1, but they differ in VarScale (1.0 against 0.0)
    // and VarType (1 against 0).
    EXPECT_EQ(c.VarUPID, -1);
    EXPECT_EQ(c.VarScale, 1.0);
    EXPECT_EQ(c.VarType, 1);
    TTriggerSettings t;
    EXPECT_EQ(Keys(*t.Write()), (std::vector<std::string>{"TriggerOn", "DirName", "VarName", "VarRamAddr", "VarUPID",
                                                           "VarScale", "VarOffset", "VarUnit", "VarType", "BitValue",
                                                           "TrigEvent", "VarSize", "Level"}));
    EXPECT_EQ(t.VarUPID, -1);
    EXPECT_EQ(t.VarScale, 0.0);
    EXPECT_EQ(t.VarType, 0);
}

TEST_F(SettingsIoTest, ReadsEveryKeyAndWritesItBack) {
    const char* text =
        "[D /RecTime 0.5 /RecTimeDispUnit 's' /AcqMode 'Continuous' /ShowResult #1 /NrOfSamples 200 "
        "/Pretrigger #1 /PretValue 25 /Delay #1 /DelValue 0.002 /IncrTime 0.0001 /DelTimeDispUnit 'ms' "
        "/TrigCond 'TrigAAndB' /Channels [A [D /Enabled #1 /ChannelOn #1 /DirName '6090' /VarName '6007' "
        "/VarRamAddr 4660 /VarUPID 6007 /VarScale 0.001 /VarOffset 2.0 /VarUnit 'mm' /VarType 3 /BitValue 0 "
        "/VarSize 4 ] ] /Triggers [A [D /TriggerOn #1 /DirName '6090' /VarName '6030' /VarRamAddr 0 "
        "/VarUPID 6030 /VarScale 1.0 /VarOffset 0.0 /VarUnit '' /VarType 10 /BitValue 0 /TrigEvent 64 "
        "/VarSize 2 /Level 1.5 ] ] ]";
    TGeneralSettings g;
    // Every key is present and well typed, so ReadFrom returns an empty message.
    ASSERT_EQ(g.ReadFrom(*Dict(text)), "");
    EXPECT_EQ(g.AcqMode, TAcqMode::Continuous);
    EXPECT_EQ(g.TrigCond, TTrigCond::TrigAAndB);
    ASSERT_EQ(g.ChannelCount(), 1);
    EXPECT_EQ(g.Channel(0).VarUnit, "mm");
    EXPECT_EQ(g.Channel(0).VarRamAddr, 4660);
    ASSERT_EQ(g.TriggerCount(), 1);
    EXPECT_EQ(g.Trigger(0).TrigEvent, 64);
    // Writing back gives exactly the text that was read, so no key is lost, added or reordered.
    EXPECT_EQ(script::EncodeToString(g.Write().get()), script::EncodeToString(Dict(text).get()));
}

TEST_F(SettingsIoTest, EnumerationsAndNumbersAreReadLeniently) {
    TGeneralSettings g;
    // The condition ignores case, the mode does not; an integer key takes a real, rounded.
    ASSERT_EQ(g.ReadFrom(*Dict("[D /TrigCond 'trigaorb' /AcqMode 'continuous' /NrOfSamples 150.5 /RecTime 2 ]")), "");
    EXPECT_EQ(g.TrigCond, TTrigCond::TrigAOrB);
    EXPECT_EQ(g.AcqMode, TAcqMode::SingleShot);
    EXPECT_EQ(g.NrOfSamples, 150);
    EXPECT_EQ(g.RecTime, 2.0);
    EXPECT_EQ(script::GetStr(*g.Write(), "TrigCond"), "TrigAOrB");
    // An unknown condition is not an error; it leaves the value read before.
    ASSERT_EQ(g.ReadFrom(*Dict("[D /TrigCond 'Sometimes' ]")), "");
    EXPECT_EQ(g.TrigCond, TTrigCond::TrigAOrB);
}

TEST_F(SettingsIoTest, AVarUnitIsCutTo31Characters) {
    TChannelSettings c;
    // Forty characters in, the first 31 are kept.
    c.ReadFrom(*Dict("[D /VarUnit '0123456789012345678901234567890123456789' ]"));
    EXPECT_EQ(c.VarUnit, "0123456789012345678901234567890");
}

TEST_F(SettingsIoTest, AReadErrorResetsTheGeneralFieldsAndKeepsTheEntriesReadSoFar) {
    struct Case {
        const char* text;
        const char* message;
        int channels;  // read before the failure
    };
    // Case 4 shows that RecTime is read before Channels, so no channel is read yet; in case 5,
    // 4294967296 is 2^32, outside the range of PretValue.
    const Case cases[] = {
        {"[D /NrOfSamples 7 /Channels [A [D /VarName 'a' ] ] /Triggers 'none' ]", "Invalid class typecast: key 'Triggers'", 1},
        {"[D /NrOfSamples 7 /Channels [A [D /VarName 'a' ] 5 ] ]", "Invalid class typecast: key 'Channels[1]'", 1},
        {"[D /NrOfSamples 7 /Channels [A [D /VarName 'a' ] ] /Triggers [A [D /Level 'high' ] ] ]",
         "Invalid class typecast: key 'Level'", 1},
        {"[D /NrOfSamples 7 /RecTime 'long' /Channels [A [D /VarName 'a' ] ] ]", "Invalid class typecast: key 'RecTime'", 0},
        {"[D /NrOfSamples 7 /PretValue 4294967296 ]", "Value out of range: key 'PretValue'", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TGeneralSettings g;
        // Counting first means only the box shown by this read is checked.
        const size_t boxes = ui_.MessageBoxCalls().size();
        EXPECT_EQ(g.ReadFrom(*Dict(c.text)), c.message);
        // NrOfSamples 7 was read before the failure, yet it is back at 100, as RecTime is at 1.0.
        EXPECT_EQ(g.NrOfSamples, 100);
        EXPECT_EQ(g.RecTime, 1.0);
        ASSERT_EQ(g.ChannelCount(), c.channels);
        if (c.channels) {
            EXPECT_EQ(g.Channel(0).VarName, "a");
        }
        // The read both returns the message and shows it once in a message box.
        ASSERT_EQ(ui_.MessageBoxCalls().size(), boxes + 1);
        EXPECT_EQ(ui_.MessageBoxCalls().back().text, c.message);
    }
}

TEST_F(SettingsIoTest, DisplaySettingsHoldFourChannelAxes) {
    // Of six axis entries only the first four are kept.
    TDisplaySettings six;
    six.ReadFrom(*Dict("[D /AxisXInfo [D /DivWidth 0.01 /DispUnit 'ms' ] /DisplayInfoArr [A "
                       "[D /Color 1 ] [D /Color 2 ] [D /Color 3 ] [D /Color 4 ] [D /Color 5 ] [D /Color 6 ] ] ]"));
    EXPECT_EQ(six.AxisXInfo.DivWidth, 0.01);
    EXPECT_EQ(six.AxisXInfo.DispUnit, "ms");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(six.Axes[static_cast<size_t>(i)].Color, i + 1);

    TDisplaySettings one;
    // A single entry fills axis 0; axes 1 to 3 keep their defaults.
    one.ReadFrom(*Dict("[D /DisplayInfoArr [A [D /Visible #1 /Offset -2.5 ] ] ]"));
    EXPECT_TRUE(one.Axes[0].Visible);
    EXPECT_EQ(one.Axes[0].Offset, -2.5);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(one.Axes[static_cast<size_t>(i)], TAxisDisplayInfo());

    TDisplaySettings bad;
    // A mistyped value here throws Exception, whereas the general settings return a message
    // instead.
    EXPECT_THROW(bad.ReadFrom(*Dict("[D /DisplayInfoArr [A [D /Visible 'yes' ] ] ]")), Exception);
}

TEST_F(SettingsIoTest, DisplaySettingsAreWrittenIntoTheDictionaryTheyCameFrom) {
    Ref<TSLDictionary> d = Dict("[D /Zoom 3 /AxisXInfo [D /Grid #1 /DivWidth 0.5 ] "
                                "/DisplayInfoArr [A [D /Pen 'dash' /Color 7 ] ] ]");
    TDisplaySettings s;
    s.ReadFrom(*d);
    s.Axes[0].Color = 9;
    s.Axes[3].Visible = true;
    // WriteTo keeps the keys it does not know (Zoom, Grid, Pen) in their places, adds its own keys
    // after them, and grows the axis array to four entries.
    s.WriteTo(*d);
    EXPECT_EQ(script::EncodeToString(d.get()),
              script::EncodeToString(
                  Dict("[D /Zoom 3 /AxisXInfo [D /Grid #1 /DivWidth 0.5 /Visible #0 /Color 0 /Offset 0.0 /DispUnit '' ] "
                       "/DisplayInfoArr [A [D /Pen 'dash' /Color 9 /Visible #0 /DivWidth 1.0 /Offset 0.0 /DispUnit '' ] "
                       "[D /Visible #0 /Color 0 /DivWidth 1.0 /Offset 0.0 /DispUnit '' ] "
                       "[D /Visible #0 /Color 0 /DivWidth 1.0 /Offset 0.0 /DispUnit '' ] "
                       "[D /Visible #1 /Color 0 /DivWidth 1.0 /Offset 0.0 /DispUnit '' ] ] ]")
                      .get()));
    TDisplaySettings back;
    back.ReadFrom(*d);
    // Reading the written dictionary gives settings equal to those written.
    EXPECT_EQ(back, s);
}

TEST_F(SettingsIoTest, AssignCopiesEntriesPairwiseAndKeepsTheCounts) {
    TGeneralSettings four;
    for (int i = 0; i < 4; ++i) four.AddChannel().VarName = "v" + std::to_string(i);
    four.AddTrigger().Level = 3.0;
    four.NrOfSamples = 500;
    four.TimeDivider = 7;
    four.SampPrdDispUnit = "us";
    TGeneralSettings two;
    two.AddChannel();
    two.AddChannel();
    for (int i = 0; i < 2; ++i) two.AddTrigger();
    // Assign copies entry by entry up to the target's own counts: two keeps 2 channels, four's
    // only trigger goes to index 0, and trigger 1 keeps its default level of 0.
    two.Assign(four);
    EXPECT_EQ(two.ChannelCount(), 2);
    EXPECT_EQ(two.Channel(1).VarName, "v1");
    EXPECT_EQ(two.TriggerCount(), 2);
    EXPECT_EQ(two.Trigger(0).Level, 3.0);
    EXPECT_EQ(two.Trigger(1).Level, 0.0);
    // The scalars are copied whole, including TimeDivider and SampPrdDispUnit.
    EXPECT_EQ(two.NrOfSamples, 500);
    EXPECT_EQ(two.TimeDivider, 7);
    EXPECT_EQ(two.SampPrdDispUnit, "us");
    // The target still holds only two channels, so index 2 is out of bounds.
    EXPECT_EQ(testing::MessageOf([&] { two.Channel(2); }), "TGeneralSettings.Channel: index (2) out of bounds (2)");
}

TEST_F(SettingsIoTest, TheManagerCopiesTheConfiguredDefaultSettings) {
    Ref<TSLDictionary> section =
        Dict("[D /DefaultSettings [D /GeneralSettings [D /Channels [A [D /ChannelOn #1 /DirName '6090' "
             "/VarName '6007' ] ] ] ] ]");
    TOsciManager manager(section.get());
    // A new settings dictionary encodes the same as the configured DefaultSettings.
    Ref<TSLDictionary> fresh = manager.NewOscilloscopeSettings();
    EXPECT_EQ(script::EncodeToString(fresh.get()),
              script::EncodeToString(script::Cast<TSLDictionary>(section->GetObjWithName("DefaultSettings"))));
    // Private copies: changing one changes neither the section nor the default.
    script::SetInt(*fresh, "Extra", 1);
    // Changes to the returned copy and to the section afterwards both leave the manager's default
    // as it was.
    EXPECT_FALSE(manager.DefaultSettings().HasName("Extra"));
    script::SetInt(*script::Cast<TSLDictionary>(section->GetObjWithName("DefaultSettings")), "Other", 1);
    EXPECT_FALSE(manager.DefaultSettings().HasName("Other"));

    TGeneralSettings g;
    g.ReadFrom(*script::Cast<TSLDictionary>(fresh->GetObjWithName("GeneralSettings")));
    ASSERT_EQ(g.ChannelCount(), 1);
    EXPECT_EQ(g.Channel(0).VarName, "6007");

    std::vector<std::string> warnings;
    // A DefaultSettings value that is not a dictionary gives an empty default and exactly one
    // warning.
    TOsciManager wrong(Dict("[D /DefaultSettings 'none' ]").get(), &warnings);
    EXPECT_EQ(wrong.DefaultSettings().GetCount(), 0);
    ASSERT_EQ(warnings.size(), 1u);
    // With no section at all, the default is empty.
    TOsciManager none(nullptr);
    EXPECT_EQ(none.DefaultSettings().GetCount(), 0);
}

}  // namespace
}  // namespace tarvik::scope
