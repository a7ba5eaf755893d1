// The "Oscilloscope Settings" dialog over the settings editor.
#include "gui/osci_settings_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui.h"

namespace tarvik::gui {

using scope::TOsciField;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The first widget stretches and the second keeps its natural width. Zero margins keep the pair
// aligned with the form's other fields.
QWidget* Row(QWidget* a, QWidget* b) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(a, 1);
    layout->addWidget(b);
    return row;
}

}  // namespace

// All editing works on copy_ through editor_. The caller's settings_ change only in Confirm, so
// Cancel simply discards the copy.
QtOsciSettingsDialog::QtOsciSettingsDialog(scope::TGeneralSettings& settings, const units::TBaseUnit* time_family,
                                           const scope::TOsciVariableLookup* lookup, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      copy_(std::make_unique<scope::TGeneralSettings>(settings)),
      editor_(*copy_, time_family) {
    setWindowTitle("Oscilloscope Settings");
    setModal(true);
    editor_.SetVariableLookup(lookup);
    // The variable choices are fetched once. AddChooser enables its boxes only when this list is
    // not empty.
    choices_ = editor_.VariableChoices();
    // Every field's line edit is created before the layout, so each Field() call below finds its
    // edit.
    for (int f = 0; f < static_cast<int>(fields_.size()); ++f) AddField(static_cast<TOsciField>(f));

    auto* channels = new QGroupBox("Channels");
    auto* chan = new QFormLayout(channels);
    for (int c = 0; c < copy_->ChannelCount(); ++c) {
        // A disabled channel gets no row. The vectors are still sized by channel number, which
        // leaves null entries that Refresh skips.
        if (!copy_->Channel(c).Enabled) continue;
        auto* on = new QCheckBox(QString("Channel %1").arg(c + 1));
        channel_on_.resize(static_cast<size_t>(c) + 1, nullptr);
        channel_on_[static_cast<size_t>(c)] = on;
        // refreshing_ is true while Refresh writes widgets. Without the check, each programmatic
        // setChecked would feed back into the editor and recurse into Refresh.
        connect(on, &QCheckBox::toggled, this, [this, c](bool checked) {
            if (refreshing_) return;
            editor_.SetChannelOn(c, checked);
            Refresh();
        });
        channel_choosers_.resize(static_cast<size_t>(c) + 1);
        channel_choosers_[static_cast<size_t>(c)] = AddChooser([this, c](const std::string& dir, const std::string& var) {
            editor_.ChooseChannelVariable(c, dir, var);
        });
        const Chooser& chooser = channel_choosers_[static_cast<size_t>(c)];
        chan->addRow(on, Row(chooser.section, chooser.variable));
    }

    auto* recording = new QGroupBox("Recording");
    auto* rec = new QFormLayout(recording);
    acq_mode_ = new QComboBox;
    acq_mode_->addItems({"Single shot", "Continuous"});
    rec->addRow("Acquisition mode", acq_mode_);
    show_result_ = new QCheckBox("Show always result in countinuous mode");
    rec->addRow(show_result_);
    rec->addRow("Number of samples", Field(TOsciField::NrOfSamples));
    // The combo lists the editor's time-unit names, plus the stored unit when it is not among
    // them.
    period_unit_ = UnitCombo(copy_->SampPrdDispUnit);
    rec->addRow("Sample period", Row(Field(TOsciField::SamplePeriod), period_unit_));
    rec_time_unit_ = UnitCombo(copy_->RecTimeDispUnit);
    rec->addRow("Recording time", Row(Field(TOsciField::RecTime), rec_time_unit_));

    auto* trigger = new QGroupBox("Trigger");
    auto* trig = new QFormLayout(trigger);
    trig_cond_ = new QComboBox;
    trig_cond_->addItems({"None", "A", "B", "A and B", "A or B"});
    trig->addRow("Condition", trig_cond_);
    pretrigger_ = new QCheckBox("Pretrigger [%]");
    trig->addRow(pretrigger_, Field(TOsciField::PretValue));
    delay_ = new QCheckBox("Delay");
    delay_unit_ = UnitCombo(copy_->DelTimeDispUnit);
    trig->addRow(delay_, Row(Field(TOsciField::Delay), delay_unit_));
    for (int t = 0; t < 2; ++t) {
        auto* box = new QGroupBox(t == 0 ? "Trigger A" : "Trigger B");
        auto* form = new QFormLayout(box);
        trigger_choosers_.push_back(AddChooser([this, t](const std::string& dir, const std::string& var) {
            editor_.ChooseTriggerVariable(t, dir, var);
        }));
        form->addRow("Variable", Row(trigger_choosers_.back().section, trigger_choosers_.back().variable));
        events_[static_cast<size_t>(t)] = new QComboBox;
        form->addRow("Event", events_[static_cast<size_t>(t)]);
        level_labels_[static_cast<size_t>(t)] = new QLabel;
        form->addRow(level_labels_[static_cast<size_t>(t)], Field(t == 0 ? TOsciField::LevelA : TOsciField::LevelB));
        // Trigger B's box stays disabled while the settings have fewer than two triggers.
        box->setEnabled(t < copy_->TriggerCount());
        trig->addRow(box);
        FillEvents(t);
    }

    note_ = new QLabel;
    note_->setObjectName("Note");
    note_->setWordWrap(true);
    auto* buttons = new QDialogButtonBox;
    ok_ = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    // The caption comes from the editor, and LeaveField passes a button's text as the caption when
    // focus moves onto that button.
    cancel_ = buttons->addButton(scope::TOsciSettingsEditor::kCancelCaption, QDialogButtonBox::RejectRole);
    connect(ok_, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    // With no enabled channel, the unparented group box is deleted, since no layout took ownership
    // of it.
    if (!channel_choosers_.empty()) layout->addWidget(channels);
    else delete channels;
    layout->addWidget(recording);
    layout->addWidget(trigger);
    layout->addWidget(note_);
    layout->addWidget(buttons);

    connect(acq_mode_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (refreshing_) return;
        // The combo index is cast straight to the enum, so the item order above must match the
        // enum's order.
        editor_.SetAcqMode(static_cast<scope::TAcqMode>(i));
        Refresh();
    });
    connect(trig_cond_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (refreshing_) return;
        editor_.SetTrigCond(static_cast<scope::TTrigCond>(i));
        Refresh();
    });
    connect(pretrigger_, &QCheckBox::toggled, this, [this](bool on) {
        // These check boxes write to the copy directly, and nothing else depends on them, so no
        // Refresh follows.
        if (!refreshing_) copy_->Pretrigger = on;
    });
    connect(delay_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) copy_->Delay = on;
    });
    connect(show_result_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) copy_->ShowResult = on;
    });
    // Each unit combo is paired with the editor setter it feeds, so one loop can connect all
    // three.
    const std::pair<QComboBox*, void (scope::TOsciSettingsEditor::*)(const std::string&)> units[] = {
        {rec_time_unit_, &scope::TOsciSettingsEditor::SetRecTimeUnit},
        {period_unit_, &scope::TOsciSettingsEditor::SetSamplePeriodUnit},
        {delay_unit_, &scope::TOsciSettingsEditor::SetDelayUnit}};
    for (auto [combo, set] : units)
        connect(combo, &QComboBox::currentTextChanged, this, [this, set](const QString& unit) {
            if (refreshing_) return;
            (editor_.*set)(unit.toStdString());
            Refresh();
        });
    for (int t = 0; t < 2; ++t)
        connect(events_[static_cast<size_t>(t)], &QComboBox::currentIndexChanged, this, [this, t](int i) {
            // An index of −1 appears when the box is emptied, and there is no event to store then.
            if (refreshing_ || i < 0) return;
            // Each item's data holds the event's code, not its position in the list.
            editor_.SetTrigEvent(t, events_[static_cast<size_t>(t)]->itemData(i).toInt());
        });
    // The first Refresh runs after every connection is in place, with refreshing_ keeping the
    // handlers quiet.
    Refresh();
}

QtOsciSettingsDialog::~QtOsciSettingsDialog() {
    // The line edits are destroyed later, along with the dialog's children. Removing the filter
    // first stops their focus-out events from reaching eventFilter and LeaveField during teardown.
    for (QLineEdit* edit : fields_) edit->removeEventFilter(this);
}

QLineEdit* QtOsciSettingsDialog::AddField(TOsciField field) {
    auto* edit = new QLineEdit;
    edit->installEventFilter(this);
    // fields_ is indexed by the TOsciField value.
    fields_[static_cast<size_t>(field)] = edit;
    return edit;
}

QComboBox* QtOsciSettingsDialog::UnitCombo(const std::string& current) {
    auto* combo = new QComboBox;
    for (const std::string& name : editor_.TimeUnitNames()) combo->addItem(Q(name));
    if (combo->findText(Q(current)) < 0) combo->addItem(Q(current));
    combo->setCurrentText(Q(current));
    return combo;
}

QtOsciSettingsDialog::Chooser QtOsciSettingsDialog::AddChooser(
    const std::function<void(const std::string&, const std::string&)>& choose) {
    Chooser chooser{new QComboBox, new QComboBox};
    chooser.section->setEnabled(!choices_.empty());
    chooser.variable->setEnabled(!choices_.empty());
    chooser.variable->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The Chooser is captured by value; it holds only the two combo pointers.
    connect(chooser.section, &QComboBox::currentIndexChanged, this, [this, chooser, choose](int) {
        if (refreshing_) return;
        const std::string section = chooser.section->currentData().toString().toStdString();
        // FillVariables blocks the variable box's signals, so its own handler does not fire as
        // well.
        FillVariables(chooser, section);
        // A section chosen: its first variable, so the choice is never half made.
        choose(section, chooser.variable->currentData().toString().toStdString());
        Refresh();
    });
    connect(chooser.variable, &QComboBox::currentIndexChanged, this, [this, chooser, choose](int) {
        if (refreshing_) return;
        choose(chooser.section->currentData().toString().toStdString(),
               chooser.variable->currentData().toString().toStdString());
        Refresh();
    });
    return chooser;
}

void QtOsciSettingsDialog::FillVariables(const Chooser& chooser, const std::string& section) {
    const QSignalBlocker block(chooser.variable);
    chooser.variable->clear();
    for (const scope::TOsciSectionChoice& s : choices_)
        if (s.name == section)
            for (const scope::TOsciVariableChoice& v : s.variables)
                chooser.variable->addItem(Q(v.caption.empty() ? v.name : v.caption), Q(v.name));
}

void QtOsciSettingsDialog::ShowChoice(const Chooser& chooser, const scope::TVariableSettings& variable) {
    {
        const QSignalBlocker block(chooser.section);
        chooser.section->clear();
        // "(none)" is always item 0, with empty data.
        chooser.section->addItem("(none)", QString());
        for (const scope::TOsciSectionChoice& s : choices_)
            chooser.section->addItem(Q(s.caption.empty() ? s.name : s.caption), Q(s.name));
        int at = chooser.section->findData(Q(variable.DirName));
        // A variable the service does not declare (now) still shows what it is.
        if (at < 0 && !variable.DirName.empty()) {
            chooser.section->addItem(Q(variable.DirName), Q(variable.DirName));
            at = chooser.section->count() - 1;
        }
        // An unset variable selects "(none)". Otherwise the found or appended section is selected,
        // falling back to item 0 when DirName is empty and not found.
        chooser.section->setCurrentIndex(variable.VarName.empty() ? 0 : std::max(at, 0));
    }
    // For an unset variable the list is filled for an empty section name rather than for DirName.
    FillVariables(chooser, variable.VarName.empty() ? std::string() : variable.DirName);
    const QSignalBlocker block(chooser.variable);
    int at = chooser.variable->findData(Q(variable.VarName));
    if (at < 0 && !variable.VarName.empty()) {
        chooser.variable->addItem(Q(variable.VarCaption.empty() ? variable.VarName : variable.VarCaption), Q(variable.VarName));
        at = chooser.variable->count() - 1;
    }
    // An index of −1 leaves no variable selected when VarName is empty and not listed.
    chooser.variable->setCurrentIndex(at);
}

void QtOsciSettingsDialog::FillEvents(int trigger) {
    QComboBox* combo = events_[static_cast<size_t>(trigger)];
    const QSignalBlocker block(combo);
    combo->clear();
    // A trigger the settings do not have keeps an empty event list.
    if (trigger >= copy_->TriggerCount()) return;
    for (const scope::TTriggerEvent& e : editor_.EventsOffered(trigger)) combo->addItem(e.name, e.code);
    // When the stored event is not offered, findData gives −1 and nothing is selected.
    combo->setCurrentIndex(combo->findData(copy_->Trigger(trigger).TrigEvent));
}

void QtOsciSettingsDialog::Refresh() {
    // Every widget write below fires change signals, and all the handlers return early while this
    // flag is set.
    refreshing_ = true;
    for (int f = 0; f < static_cast<int>(fields_.size()); ++f)
        fields_[static_cast<size_t>(f)]->setText(Q(editor_.FieldText(static_cast<TOsciField>(f))));
    acq_mode_->setCurrentIndex(static_cast<int>(copy_->AcqMode));
    trig_cond_->setCurrentIndex(static_cast<int>(copy_->TrigCond));
    show_result_->setEnabled(editor_.ShowResultEnabled());
    show_result_->setChecked(copy_->ShowResult);
    pretrigger_->setEnabled(editor_.PretriggerEnabled());
    pretrigger_->setChecked(copy_->Pretrigger);
    Field(TOsciField::PretValue)->setEnabled(editor_.PretriggerEnabled());
    delay_->setChecked(copy_->Delay);
    for (size_t c = 0; c < channel_choosers_.size(); ++c) {
        if (!channel_on_[c]) continue;
        channel_on_[c]->setChecked(copy_->Channel(static_cast<int>(c)).ChannelOn);
        ShowChoice(channel_choosers_[c], copy_->Channel(static_cast<int>(c)));
    }
    for (size_t t = 0; t < trigger_choosers_.size(); ++t)
        if (static_cast<int>(t) < copy_->TriggerCount()) ShowChoice(trigger_choosers_[t], copy_->Trigger(static_cast<int>(t)));
    for (int t = 0; t < 2; ++t) {
        // Both event lists are rebuilt on each refresh, because the events offered can change with
        // the chosen trigger variable.
        FillEvents(t);
        level_labels_[static_cast<size_t>(t)]->setText(Q(editor_.LevelLabel(t)));
        Field(t == 0 ? TOsciField::LevelA : TOsciField::LevelB)->setEnabled(editor_.LevelEnabled(t));
    }
    refreshing_ = false;
}

bool QtOsciSettingsDialog::LeaveField(TOsciField field, QWidget* next) {
    QLineEdit* edit = Field(field);
    // Only text typed by the user counts as modified, because setText in Refresh clears the flag.
    // An accepted field is therefore not checked again.
    if (!edit->isModified()) return true;
    auto* button = qobject_cast<QAbstractButton*>(next);
    const std::string caption = button ? button->text().toStdString() : std::string();
    const scope::TFieldCheck check = editor_.LeaveField(field, edit->text().toStdString(), caption);
    // A skipped check leaves the typed text in place, without a refresh.
    if (check.skipped) return true;
    // The refresh reloads every field from the editor, including the one just rejected.
    Refresh();
    if (check.accepted) {
        note_->setText(Q(check.note));
        return true;
    }
    platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, check.message, {platform::TMsgDlgButton::OK});
    // Focus is returned on the next event-loop pass, because setting it during the current focus
    // change would be overridden by that change.
    QTimer::singleShot(0, edit, [edit] {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    });
    return false;
}

bool QtOsciSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A box or another window taking the focus is no leaving of the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            for (int f = 0; f < static_cast<int>(fields_.size()); ++f)
                if (watched == fields_[static_cast<size_t>(f)]) LeaveField(static_cast<TOsciField>(f), QApplication::focusWidget());
    }
    // The event is always passed on, so the focus change itself still goes ahead.
    return QDialog::eventFilter(watched, event);
}

void QtOsciSettingsDialog::Confirm() {
    for (int f = 0; f < static_cast<int>(fields_.size()); ++f)
        if (!LeaveField(static_cast<TOsciField>(f), ok_)) return;
    // The caller's settings take the copy only after every field has passed.
    settings_.Assign(*copy_);
    accept();
}

}  // namespace tarvik::gui
