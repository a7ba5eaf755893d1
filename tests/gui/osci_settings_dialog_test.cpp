// The Qt "Oscilloscope Settings" dialog on the offscreen platform: the editor's checks as fields
// are left (by the focus moving on, and skipped towards "Cancel"), the time unit combos, the
// trigger lists and labels, and the copy assigned back only on OK.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <optional>

#include "gui/osci_settings_dialog.h"
#include "scope/fake_variables.h"
#include "platform/app_context.h"
#include "platform/headless_ui.h"
#include "offscreen_qt.h"

namespace tarvik::gui {
namespace {

using scope::TOsciField;

// Each test gets a fresh fixture: a headless UI provided to the application context, whose message
// boxes the tests read back, a "Time" base unit with display units, and settings with one channel
// and two triggers.
class OsciSettingsDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureOffscreenApplication();
    }
    OsciSettingsDialogTest() {
        // Provided in the body because the entry must name the already built `ui_`; the optional
        // lets it be made here.
        ui_entry_.emplace(platform::Provide<platform::TUserInterface>(ui_));
        for (auto [name, scale] : {std::pair{"s", 1.0}, {"ms", 0.001}, {"us", 0.000001}, {"ms", 0.001}})
            time_.AddDisplayUnit(std::make_unique<units::TDisplayUnit>(name, 0.0, scale, "SI"));
        settings_.IncrTime = 0.0003124;
        settings_.AddChannel();
        scope::TTriggerSettings& a = settings_.AddTrigger();
        a.VarType = scope::kVarSInt32;
        a.VarUnit = "mm";
        a.VarCaption = "Actual position";
        a.TrigEvent = 8;
        a.Level = 12.5;
        // A bit trigger offers five events and has no level, so LevelB stays empty and disabled.
        settings_.AddTrigger().VarType = scope::kVarBool;
    }

    // Types text into a field and moves the focus to `next`, as a user does.
    static void Type(QtOsciSettingsDialog& d, TOsciField field, const char* text, QWidget* next) {
        QLineEdit* edit = d.Field(field);
        // Each focus change is followed by processEvents so the focus-out check runs, and any box
        // is shown, before Type returns.
        edit->setFocus();
        QApplication::processEvents();
        edit->selectAll();
        // selectAll then insert replaces the whole text, as typing over a selection does.
        edit->insert(text);
        next->setFocus();
        QApplication::processEvents();
    }
    std::vector<std::string> Boxes() const {
        // In the order the headless UI recorded them, so back() is the latest box.
        std::vector<std::string> texts;
        for (const auto& call : ui_.MessageBoxCalls()) texts.push_back(call.text);
        return texts;
    }

    platform::THeadlessUI ui_;
    units::TBaseUnit time_{"Time", "Time"};
    scope::TGeneralSettings settings_;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> ui_entry_;
};

TEST_F(OsciSettingsDialogTest, ShowsTheSettingsWithTimeUnitsEventsAndLevels) {
    QtOsciSettingsDialog d(settings_, &time_);
    EXPECT_EQ(d.windowTitle(), "Oscilloscope Settings");
    ASSERT_EQ(d.RecTimeUnit()->count(), 3);
    EXPECT_EQ(d.RecTimeUnit()->itemText(2), "us");
    EXPECT_EQ(d.RecTimeUnit()->currentText(), "ms");
    // The default recording time of 1 s, shown in the selected "ms" unit as 1000.
    EXPECT_EQ(d.Field(TOsciField::RecTime)->text(), "1000");
    EXPECT_EQ(d.Field(TOsciField::NrOfSamples)->text(), "100");
    EXPECT_EQ(d.Field(TOsciField::Delay)->text(), "100");
    EXPECT_EQ(d.LevelLabel(0)->text(), "Value [mm]");
    EXPECT_EQ(d.Field(TOsciField::LevelA)->text(), "12.5");
    EXPECT_EQ(d.Field(TOsciField::LevelB)->text(), "");
    EXPECT_FALSE(d.Field(TOsciField::LevelB)->isEnabled());
    ASSERT_EQ(d.Events(0)->count(), 8);
    EXPECT_EQ(d.Events(0)->currentText(), "Greater than");
    ASSERT_EQ(d.Events(1)->count(), 5);
    EXPECT_EQ(d.Events(1)->itemText(3), "True");
    EXPECT_EQ(d.CancelButton()->text(), "Cancel");
    EXPECT_FALSE(d.ShowResult()->isEnabled());
    EXPECT_EQ(d.ShowResult()->text(), "Show always result in countinuous mode");

    // A unit change shows the same seconds anew.
    d.RecTimeUnit()->setCurrentText("s");
    // 1000 ms shown again as 1 s; the copy takes both the unit and the value in seconds.
    EXPECT_EQ(d.Field(TOsciField::RecTime)->text(), "1");
    EXPECT_EQ(d.Copy().RecTimeDispUnit, "s");
    EXPECT_EQ(d.Copy().RecTime, 1.0);
}

TEST_F(OsciSettingsDialogTest, LeavingAFieldChecksItUnlessTheFocusGoesToCancel) {
    QtOsciSettingsDialog d(settings_, &time_);
    // Shown and activated so the focus moves below produce focus events on the offscreen platform.
    d.show();
    d.activateWindow();
    QApplication::processEvents();

    Type(d, TOsciField::RecTime, "10", d.Field(TOsciField::NrOfSamples));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Recording time must be greater than 30.9276 ms"});
    // A refused value is replaced by the lowest allowed one and the focus goes back to the field.
    EXPECT_EQ(d.Field(TOsciField::RecTime)->text(), "30.9276");
    // Events are processed once more before the focus is checked.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), d.Field(TOsciField::RecTime));

    // Towards "Cancel" nothing is checked.
    Type(d, TOsciField::NrOfSamples, "1", d.CancelButton());
    EXPECT_EQ(Boxes().size(), 1u);
    // The unchecked "1" never reached the copy.
    EXPECT_EQ(d.Copy().NrOfSamples, 100);

    Type(d, TOsciField::NrOfSamples, "200", d.Field(TOsciField::Delay));
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(d.Copy().NrOfSamples, 200);
    // 200 samples at 0.0003124 s apart give 199 × 0.0003124 = 0.06248 s.
    EXPECT_DOUBLE_EQ(d.Copy().RecTime, 199 * 0.0003124);  // the sample period stays

    d.TrigCond()->setCurrentIndex(1);  // the pretrigger needs a trigger condition
    Type(d, TOsciField::PretValue, "150", d.Field(TOsciField::Delay));
    EXPECT_EQ(Boxes().back(), "Pretrigger value must be between 0 and 100 %");
    EXPECT_EQ(d.Field(TOsciField::PretValue)->text(), "10");
    // Rejected, so nothing is assigned back to `settings_`.
    d.reject();
}

TEST_F(OsciSettingsDialogTest, TheTriggerConditionEnablesThePretrigger) {
    settings_.Pretrigger = true;
    settings_.TrigCond = scope::TTrigCond::TrigA;
    QtOsciSettingsDialog d(settings_, &time_);
    EXPECT_TRUE(d.Pretrigger()->isEnabled());
    EXPECT_TRUE(d.Pretrigger()->isChecked());
    // Index 0 is no trigger condition: the pretrigger is turned off and unchecked, and trigger A
    // is off.
    d.TrigCond()->setCurrentIndex(0);
    EXPECT_FALSE(d.Pretrigger()->isEnabled());
    EXPECT_FALSE(d.Pretrigger()->isChecked());
    EXPECT_FALSE(d.Copy().Trigger(0).TriggerOn);
    // Index 4 switches both triggers on.
    d.TrigCond()->setCurrentIndex(4);
    EXPECT_TRUE(d.Pretrigger()->isEnabled());
    EXPECT_TRUE(d.Copy().Trigger(0).TriggerOn);
    EXPECT_TRUE(d.Copy().Trigger(1).TriggerOn);
    d.AcqMode()->setCurrentIndex(1);
    EXPECT_TRUE(d.ShowResult()->isEnabled());
    d.Events(0)->setCurrentIndex(0);
    // The first event in the list stands for event 16.
    EXPECT_EQ(d.Copy().Trigger(0).TrigEvent, 16);
    // The original is untouched until OK.
    EXPECT_EQ(settings_.TrigCond, scope::TTrigCond::TrigA);
    EXPECT_TRUE(settings_.Pretrigger);
}

TEST_F(OsciSettingsDialogTest, OkAssignsTheCopyBackAndCancelDropsIt) {
    {
        QtOsciSettingsDialog d(settings_, &time_);
        d.TrigCond()->setCurrentIndex(1);
        d.Field(TOsciField::NrOfSamples)->setText("50");
        // QLineEdit::setText clears the modified flag, so it is set by hand to make the edit count
        // as typed.
        d.Field(TOsciField::NrOfSamples)->setModified(true);
        d.CancelButton()->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    // Cancel dropped both the condition and the 50 samples.
    EXPECT_EQ(settings_.TrigCond, scope::TTrigCond::None);
    EXPECT_EQ(settings_.NrOfSamples, 100);
    {
        // A field typed into and not yet left is checked on OK; a refusal keeps the dialog open.
        QtOsciSettingsDialog d(settings_, &time_);
        d.TrigCond()->setCurrentIndex(1);
        d.Field(TOsciField::NrOfSamples)->setText("0");
        d.Field(TOsciField::NrOfSamples)->setModified(true);
        d.OkButton()->click();
        EXPECT_EQ(Boxes().back(), "The minimal number of samples is 2.");
        // The refused OK leaves result() at its initial 0.
        EXPECT_EQ(d.result(), 0);
        EXPECT_EQ(settings_.TrigCond, scope::TTrigCond::None);
        d.Field(TOsciField::NrOfSamples)->setText("50");
        d.Field(TOsciField::NrOfSamples)->setModified(true);
        d.OkButton()->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(settings_.TrigCond, scope::TTrigCond::TrigA);
    EXPECT_TRUE(settings_.Trigger(0).TriggerOn);
    EXPECT_EQ(settings_.NrOfSamples, 50);
    // Assigning the copy back keeps one channel and two triggers.
    EXPECT_EQ(settings_.ChannelCount(), 1);
    EXPECT_EQ(settings_.TriggerCount(), 2);
}

// Channels and triggers choose section, then variable; a section takes its first variable, the
// trigger's events and level follow the variable's type, "(none)" clears a channel.
TEST_F(OsciSettingsDialogTest, ChannelsAndTriggersChooseSectionThenVariable) {
    // Sections map a key to a caption; each variable is keyed by section and name, with its
    // caption, UPID, scale, unit and type.
    scope::FakeVariables lookup;
    lookup.dirs["6090"] = "Motion";
    lookup.dirs["User"] = "Watch";
    lookup.vars[{"6090", "6007"}] = {"Actual Position", false, 0, 6007, 0.0001, 0.0, "mm", scope::kVarSInt32, 0, 4};
    lookup.vars[{"6090", "6009"}] = {"Actual Velocity", false, 0, 6009, 0.001, 0.0, "mm/s", scope::kVarSInt32, 0, 4};
    lookup.vars[{"User", "Ready"}] = {"Ready", false, 0, 6005, 1.0, 0.0, "", scope::kVarBool, 3, 2};
    // An enabled channel with no variable names, so its section shows "(none)".
    settings_.Channel(0).Enabled = true;
    {
        QtOsciSettingsDialog d(settings_, &time_, &lookup);
        const auto& channel = d.ChannelChooser(0);
        EXPECT_EQ(channel.section->count(), 3) << "(none) and the two sections";
        EXPECT_EQ(channel.section->currentIndex(), 0);
        // Sections are found by key; choosing one selects its first variable, here "Actual
        // Position".
        channel.section->setCurrentIndex(channel.section->findData("6090"));
        EXPECT_EQ(channel.variable->currentText(), "Actual Position");
        EXPECT_TRUE(d.ChannelOn(0)->isChecked());
        channel.variable->setCurrentIndex(channel.variable->findData("6009"));
        const auto& trigger = d.TriggerChooser(0);
        EXPECT_EQ(trigger.section->currentIndex(), 0) << "a trigger without names has no variable";
        // "User" holds only "Ready", a bit, so trigger A gets its UPID 6005 and the five bit
        // events, and its level is disabled.
        trigger.section->setCurrentIndex(trigger.section->findData("User"));
        EXPECT_EQ(d.Events(0)->count(), 5) << "the events of a bit";
        EXPECT_FALSE(d.Field(TOsciField::LevelA)->isEnabled());
        d.OkButton()->click();
        ASSERT_EQ(d.result(), QDialog::Accepted);
    }
    // Caption and unit come from the chosen variable 6009.
    EXPECT_EQ(settings_.Channel(0).VarCaption + " [" + settings_.Channel(0).VarUnit + "]", "Actual Velocity [mm/s]");
    EXPECT_EQ(settings_.Trigger(0).VarUPID, 6005);
    QtOsciSettingsDialog d(settings_, &time_, &lookup);
    // "(none)" empties the variable list and unchecks the channel.
    d.ChannelChooser(0).section->setCurrentIndex(0);
    EXPECT_FALSE(d.ChannelOn(0)->isChecked());
    EXPECT_EQ(d.ChannelChooser(0).variable->count(), 0);
}

}  // namespace
}  // namespace tarvik::gui
