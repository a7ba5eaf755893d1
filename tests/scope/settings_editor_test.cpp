// The rules of the oscilloscope settings editor: each field's check, its message and the value
// the field shows afterwards, the time units, the trigger condition and what it enables.
#include <gtest/gtest.h>

#include <memory>

#include "fake_variables.h"
#include "scope/osci_protocol.h"
#include "scope/settings_editor.h"

namespace tarvik::scope {
namespace {

class SettingsEditorTest : public ::testing::Test {
protected:
    // The members are declared in the order time_, settings_, editor_, so both exist when the
    // editor takes them; the body then adds units and triggers to those same objects.
    SettingsEditorTest() : editor_(settings_, &time_) {
        for (auto [name, scale, system] : {std::tuple{"s", 1.0, "SI"}, {"ms", 0.001, "SI"}, {"us", 0.000001, "SI"},
                                           {"ms", 0.001, "Metric"}})
            time_.AddDisplayUnit(std::make_unique<units::TDisplayUnit>(name, 0.0, scale, system));
        // With the default 100 samples there are 99 intervals, so the minimum recording time is 99
        // * 0.0003124 s = 30.9276 ms, the figure the refusals below quote.
        settings_.IncrTime = 0.0003124;
        // Two triggers give indexes 0 and 1, which SetTrigCond switches as triggers A and B.
        settings_.AddTrigger();
        settings_.AddTrigger();
    }
    // Uses the two-argument form of LeaveField, without the control that takes the focus next.
    TFieldCheck Leave(TOsciField f, std::string_view text) { return editor_.LeaveField(f, text); }

    units::TBaseUnit time_{"Time", "Time"};
    TGeneralSettings settings_;
    TOsciSettingsEditor editor_;
};

TEST_F(SettingsEditorTest, NumbersShowInTheDialogsFormat) {
    EXPECT_EQ(TOsciSettingsEditor::FormatNumber(0.0003124), "0.0003124");
    EXPECT_EQ(TOsciSettingsEditor::FormatNumber(2.0), "2");
    // 1/3 shows eight decimals, and -1e-9 shows as "0" with no minus sign.
    EXPECT_EQ(TOsciSettingsEditor::FormatNumber(1.0 / 3), "0.33333333");
    EXPECT_EQ(TOsciSettingsEditor::FormatNumber(-0.000000001), "0");
    EXPECT_EQ(TOsciSettingsEditor::FormatNumber(-12.5), "-12.5");
    EXPECT_EQ(editor_.TimeUnitNames(), (std::vector<std::string>{"s", "ms", "us"}));
    // The default RecTime of 1.0 s shows in its default unit "ms"; the default DelValue of 100
    // shows in its default unit "s".
    EXPECT_EQ(editor_.FieldText(TOsciField::RecTime), "1000");  // 1 s in "ms"
    EXPECT_EQ(editor_.FieldText(TOsciField::Delay), "100");
}

TEST_F(SettingsEditorTest, ARecordingTimeBelowTheMinimumIsRefusedAndTheMinimumShown) {
    // 10 ms is below 30.9276 ms, so the field is refused, the text resets to the minimum, and
    // RecTime is set to that minimum.
    TFieldCheck c = Leave(TOsciField::RecTime, "10");
    EXPECT_FALSE(c.accepted);
    EXPECT_EQ(c.message, "Recording time must be greater than 30.9276 ms");
    EXPECT_EQ(c.text, "30.9276");
    EXPECT_DOUBLE_EQ(settings_.RecTime, 99 * 0.0003124);
    try {
        // "OK" as the next control still runs the check, and the refusal must come back as a
        // result rather than as an exception.
        editor_.LeaveField(TOsciField::RecTime, "1", "OK");
    } catch (...) {
        FAIL() << "the editor answers its messages";
    }
    // The minimum itself, as shown, is accepted.
    EXPECT_TRUE(Leave(TOsciField::RecTime, "30.9276").accepted);
}

// A time the base period changed says what it became; one that stood as typed says nothing.
TEST_F(SettingsEditorTest, ATimeTheBasePeriodRoundsSaysSo) {
    settings_.RecTimeDispUnit = "ms";
    // 1000 ms / 30.9276 ms is about 32.33 minimal times, not a whole number, so the stored value
    // differs from what was typed.
    const TFieldCheck rounded = Leave(TOsciField::RecTime, "1000");
    EXPECT_TRUE(rounded.accepted);
    EXPECT_NE(rounded.text, "1000");
    EXPECT_EQ(rounded.note, "A whole number of base periods (0.3124 ms): " + rounded.text + " ms");
    // Entering the rounded text again leaves it unchanged, so the note stays empty.
    EXPECT_EQ(Leave(TOsciField::RecTime, rounded.text).note, "");
    // The sample count is not a time, so it never carries a rounding note.
    EXPECT_EQ(Leave(TOsciField::NrOfSamples, "50").note, "");
}

TEST_F(SettingsEditorTest, TheRecordingTimeGoesUpToAWholeDividerUnlessWithinATenth) {
    struct Case {
        const char* text;  // ms
        double dividers;   // of the minimum, 30.9276 ms
    };
    // 100 / 30.9276 = 3.233 goes up to 4 and 70 gives 2.263, which goes up to 3; 95 gives 3.0717
    // and 64 gives 2.0693, both within a tenth above a whole number, so they stay as typed.
    for (const Case c : {Case{"100", 4}, Case{"95", 3.0717}, Case{"70", 3}, Case{"64", 2.0693}, Case{"30.9276", 1}}) {
        TFieldCheck r = Leave(TOsciField::RecTime, c.text);
        EXPECT_TRUE(r.accepted) << c.text;
        EXPECT_NEAR(settings_.RecTime / (99 * 0.0003124), c.dividers, 0.001) << c.text;
        // For each case, entering the sample period text the editor shows is accepted again.
        EXPECT_EQ(Leave(TOsciField::SamplePeriod, editor_.FieldText(TOsciField::SamplePeriod)).accepted, true);
    }
    // The sample period field shows the time over the intervals.
    Leave(TOsciField::RecTime, "100");
    // 100 ms became 4 * 30.9276 = 123.7104 ms; over 99 intervals that is 1.2496 ms, which is 4
    // base periods of 0.3124 ms.
    editor_.SetSamplePeriodUnit("ms");
    EXPECT_EQ(editor_.FieldText(TOsciField::SamplePeriod), "1.2496");
}

TEST_F(SettingsEditorTest, TheSamplePeriodIsAWholeNumberOfBasePeriodsAndAtLeastOne) {
    editor_.SetSamplePeriodUnit("ms");
    // 1 ms / 0.3124 ms = 3.2 base periods, which becomes 3: 0.9372 ms, and RecTime becomes 99 such
    // intervals.
    TFieldCheck c = Leave(TOsciField::SamplePeriod, "1");  // 3.2 base periods
    EXPECT_TRUE(c.accepted);
    EXPECT_EQ(c.text, "0.9372");
    EXPECT_DOUBLE_EQ(settings_.RecTime, 99 * 3 * 0.0003124);
    EXPECT_TRUE(Leave(TOsciField::SamplePeriod, "0.3124").accepted);  // exactly one, through "ms"

    // 0.3 ms is less than one base period, so the field is refused, shows the minimum, and RecTime
    // falls back to 99 single base periods.
    c = Leave(TOsciField::SamplePeriod, "0.3");
    EXPECT_FALSE(c.accepted);
    EXPECT_EQ(c.message, "The minimal sample period is 0.3124 ms");
    EXPECT_EQ(c.text, "0.3124");
    EXPECT_DOUBLE_EQ(settings_.RecTime, 99 * 0.0003124);
}

TEST_F(SettingsEditorTest, ChangingTheNumberOfSamplesKeepsTheSamplePeriod) {
    settings_.IncrTime = 0.001;
    settings_.RecTime = 0.099;
    // With a 1 ms base period and RecTime 0.099 s, the sample period is 1 ms; 200 samples give 199
    // intervals, or 0.199 s.
    EXPECT_TRUE(Leave(TOsciField::NrOfSamples, "200").accepted);
    EXPECT_EQ(settings_.NrOfSamples, 200);
    EXPECT_DOUBLE_EQ(settings_.RecTime, 0.199);
    // A count below 2, an empty string, a fraction, a word and an overflowing number all give the
    // same message and restore the text "200".
    for (const char* bad : {"1", "0", "-5", "", "2.5", "many", "99999999999"}) {
        TFieldCheck c = Leave(TOsciField::NrOfSamples, bad);
        EXPECT_FALSE(c.accepted) << bad;
        EXPECT_EQ(c.message, "The minimal number of samples is 2.") << bad;
        EXPECT_EQ(c.text, "200") << bad;
    }
    // None of the refused counts touched RecTime.
    EXPECT_DOUBLE_EQ(settings_.RecTime, 0.199);
}

TEST_F(SettingsEditorTest, PretriggerAndDelayChecks) {
    // Out of range on either side, not a number, or a fraction: each restores the default 10.
    for (const char* bad : {"-1", "101", "x", "50.5"}) {
        TFieldCheck c = Leave(TOsciField::PretValue, bad);
        EXPECT_EQ(c.message, "Pretrigger value must be between 0 and 100 %") << bad;
        EXPECT_EQ(c.text, "10") << bad;
    }
    // Surrounding spaces are accepted, and 100 is inside the allowed range.
    EXPECT_TRUE(Leave(TOsciField::PretValue, " 100 ").accepted);
    EXPECT_EQ(settings_.PretValue, 100);

    settings_.IncrTime = 0.001;
    editor_.SetDelayUnit("ms");
    // With a 1 ms base period, 2.6 ms becomes a whole number of base periods: 3 ms.
    TFieldCheck c = Leave(TOsciField::Delay, "2.6");
    EXPECT_TRUE(c.accepted);
    EXPECT_EQ(c.text, "3");
    // A negative delay and a non-number each get their own message, and both restore the last
    // accepted text.
    c = Leave(TOsciField::Delay, "-1");
    EXPECT_EQ(c.message, "Delay must be positiv!");
    EXPECT_EQ(c.text, "3");
    c = Leave(TOsciField::Delay, "soon");
    EXPECT_EQ(c.message, "'soon' is not a valid floating point value");
    EXPECT_EQ(c.text, "3");
    // The stored seconds stay whatever unit shows them.
    editor_.SetDelayUnit("s");
    EXPECT_EQ(editor_.FieldText(TOsciField::Delay), "0.003");
    EXPECT_EQ(settings_.DelValue, 0.003);
}

TEST_F(SettingsEditorTest, LeavingTowardsCancelChecksNothing) {
    // With "Cancel" as the next control nothing is checked: even the too-small "1" leaves RecTime
    // at its default 1.0 s with no message.
    TFieldCheck c = editor_.LeaveField(TOsciField::RecTime, "1", "Cancel");
    EXPECT_TRUE(c.skipped);
    EXPECT_TRUE(c.message.empty());
    EXPECT_EQ(settings_.RecTime, 1.0);
    // The same text towards "OK" is checked and refused.
    EXPECT_FALSE(editor_.LeaveField(TOsciField::RecTime, "1", "OK").accepted);
}

TEST_F(SettingsEditorTest, ABaseSamplePeriodOfZeroRefusesEveryTimeField) {
    settings_.IncrTime = 0.0;
    for (TOsciField f : {TOsciField::RecTime, TOsciField::SamplePeriod, TOsciField::Delay}) {
        TFieldCheck c = Leave(f, "5");
        EXPECT_FALSE(c.accepted);
        EXPECT_EQ(c.message, "Invalid base sample period");
    }
    EXPECT_EQ(settings_.RecTime, 1.0);
    EXPECT_EQ(settings_.DelValue, 100.0);
    settings_.IncrTime = 0.001;
    // A single sample leaves no interval, so a recording-time entry is refused with the
    // sample-count message.
    settings_.NrOfSamples = 1;  // as a file may hold it
    EXPECT_EQ(Leave(TOsciField::RecTime, "5").message, "The minimal number of samples is 2.");
    EXPECT_TRUE(Leave(TOsciField::NrOfSamples, "11").accepted);
    // 11 samples give 10 intervals of the 1 ms base period: 0.01 s.
    EXPECT_DOUBLE_EQ(settings_.RecTime, 0.01);
}

TEST_F(SettingsEditorTest, TheTriggerConditionSwitchesTriggersAndThePretrigger) {
    struct Case {
        TTrigCond cond;
        bool a, b;
    };
    // A switches trigger 0, B switches trigger 1, And and Or switch both, and None switches
    // neither.
    for (const Case c : {Case{TTrigCond::TrigA, true, false}, Case{TTrigCond::TrigB, false, true},
                         Case{TTrigCond::TrigAAndB, true, true}, Case{TTrigCond::TrigAOrB, true, true},
                         Case{TTrigCond::None, false, false}}) {
        settings_.Pretrigger = true;
        editor_.SetTrigCond(c.cond);
        EXPECT_EQ(settings_.TrigCond, c.cond);
        EXPECT_EQ(settings_.Trigger(0).TriggerOn, c.a);
        EXPECT_EQ(settings_.Trigger(1).TriggerOn, c.b);
        EXPECT_EQ(editor_.PretriggerEnabled(), c.cond != TTrigCond::None);
        EXPECT_EQ(settings_.Pretrigger, c.cond != TTrigCond::None);
    }
    // Show result stays off in the default single-shot mode and is enabled in continuous mode.
    EXPECT_FALSE(editor_.ShowResultEnabled());
    editor_.SetAcqMode(TAcqMode::Continuous);
    EXPECT_TRUE(editor_.ShowResultEnabled());
}

TEST_F(SettingsEditorTest, TheLevelFollowsTheTriggerVariable) {
    settings_.Trigger(0).VarType = kVarSInt32;
    settings_.Trigger(0).VarUnit = "mm";
    settings_.Trigger(0).Level = 2.5;
    settings_.Trigger(1).VarType = kVarBool;
    // The unit appears in brackets after "Value "; a bool trigger with no unit keeps the trailing
    // space.
    EXPECT_EQ(editor_.LevelLabel(0), "Value [mm]");
    EXPECT_EQ(editor_.LevelLabel(1), "Value ");
    EXPECT_TRUE(editor_.LevelEnabled(0));
    // A bool trigger has no level: its field is disabled and its text is empty.
    EXPECT_FALSE(editor_.LevelEnabled(1));
    EXPECT_EQ(editor_.FieldText(TOsciField::LevelA), "2.5");
    EXPECT_EQ(editor_.FieldText(TOsciField::LevelB), "");
    // An integer variable is offered 8 events and a bool variable 5.
    EXPECT_EQ(editor_.EventsOffered(0).size(), 8u);
    EXPECT_EQ(editor_.EventsOffered(1).size(), 5u);
    EXPECT_TRUE(Leave(TOsciField::LevelA, "-0.75").accepted);
    EXPECT_EQ(settings_.Trigger(0).Level, -0.75);
    // A comma as the decimal mark is refused, and the text goes back to the last accepted level.
    TFieldCheck c = Leave(TOsciField::LevelA, "1,5");
    EXPECT_EQ(c.message, "'1,5' is not a valid floating point value");
    EXPECT_EQ(c.text, "-0.75");
}

// Channels and triggers choose any variable the service declares; the trigger's events follow
// the variable's type, and what cannot be recorded says why.
TEST_F(SettingsEditorTest, ChannelsAndTriggersChooseTheirVariables) {
    FakeVariables lookup;
    // dirs maps a directory name to its caption, and vars is keyed by directory and variable name.
    lookup.dirs["6090"] = "Motion";
    lookup.dirs["User"] = "My watch list";
    lookup.vars[{"6090", "6007"}] = {"Actual Position", false, 0, 6007, 0.001, 0.0, "mm", kVarSInt32, 0, 4};
    lookup.vars[{"User", "Ready"}] = {"Ready", false, 0, 6005, 1.0, 0.0, "", kVarBool, 3, 2};
    // Two channels are enabled but not on, which is the state the first recording problem reports.
    for (int i = 0; i < 2; ++i) settings_.AddChannel().Enabled = true;
    settings_.Trigger(0).TrigEvent = 4;  // falling edge: a number event

    // Without a lookup no variable can be chosen.
    EXPECT_FALSE(editor_.ChooseChannelVariable(0, "6090", "6007")) << "no lookup yet";
    editor_.SetVariableLookup(&lookup);
    // The choices are grouped by directory, one group for each entry in dirs.
    ASSERT_EQ(editor_.VariableChoices().size(), 2u);
    EXPECT_EQ(editor_.VariableChoices()[1].variables.at(0).caption, "Ready");
    EXPECT_EQ(RecordingProblem(settings_), "No channel is on: choose a variable in Settings...");

    // Choosing a variable turns the channel on and copies its captions, unit and UPID from the
    // lookup.
    EXPECT_TRUE(editor_.ChooseChannelVariable(1, "6090", "6007"));
    const TChannelSettings& c = settings_.Channel(1);
    EXPECT_TRUE(c.ChannelOn);
    EXPECT_EQ(c.DirCaption + "/" + c.VarCaption + "/" + c.VarUnit, "Motion/Actual Position/mm");
    EXPECT_EQ(c.VarUPID, 6007);
    // An unknown variable name returns false and leaves the channel's earlier choice in place.
    EXPECT_FALSE(editor_.ChooseChannelVariable(1, "6090", "9999"));
    EXPECT_EQ(c.VarName, "6007") << "an unknown name changes nothing";
    EXPECT_EQ(RecordingProblem(settings_), "");

    editor_.SetTrigCond(TTrigCond::TrigA);
    // Once trigger A is in use, its missing variable is what blocks recording.
    EXPECT_EQ(RecordingProblem(settings_), "Trigger A has no variable: choose one in Settings...");
    EXPECT_TRUE(editor_.ChooseTriggerVariable(0, "User", "Ready"));
    EXPECT_EQ(settings_.Trigger(0).VarType, kVarBool);
    // A bool variable replaces the number event 4 with the first event it is offered.
    EXPECT_EQ(settings_.Trigger(0).TrigEvent, editor_.EventsOffered(0).front().code) << "bit events only";
    EXPECT_FALSE(editor_.LevelEnabled(0));
    EXPECT_EQ(RecordingProblem(settings_), "");

    editor_.SetChannelOn(0, true);
    // Channels are numbered from 1 in the message: index 0 is "Channel 1".
    EXPECT_EQ(RecordingProblem(settings_), "Channel 1 has no variable: choose one in Settings...");
    // An empty directory and name clear the channel: it goes off and its UPID returns to -1.
    EXPECT_TRUE(editor_.ChooseChannelVariable(1, "", ""));
    EXPECT_FALSE(settings_.Channel(1).ChannelOn);
    EXPECT_EQ(settings_.Channel(1).VarUPID, -1);

    // From the variables window: the first free channel takes it, until none is free.
    EXPECT_EQ(RecordVariable(settings_, "6090", "6007", lookup), 1);
    // Channel 0 is on without a variable, so index 1 was the first free channel.
    EXPECT_EQ(settings_.Channel(1).VarCaption, "Actual Position");
    // Both channels are now on, so there is no free channel and RecordVariable throws.
    EXPECT_THROW(RecordVariable(settings_, "User", "Ready", lookup), Exception);
    settings_.Channel(0).ChannelOn = false;
    // Channel 0 is free now, yet an unknown variable throws with this message and leaves the
    // channel off.
    try {
        RecordVariable(settings_, "6090", "9999", lookup);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "The oscilloscope cannot record '9999'");
    }
    EXPECT_FALSE(settings_.Channel(0).ChannelOn);
}

}  // namespace
}  // namespace tarvik::scope
