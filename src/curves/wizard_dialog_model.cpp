/*
 * Holds the dialog's state: the selected type, the wizards of that type found by name in the
 * manager, the chosen wizard and its parameter texts. Selecting a type resets the name and the
 * wizard. Selecting a wizard resets the texts to its defaults and validates them, which presets
 * the point count. Preview and Accept both go through Make, which validates again, checks the file
 * for file wizards and passes everything to CreateCurve. Preview turns a failure into its status
 * text, and Accept turns it into the failure string.
 */
#include "curves/wizard_dialog_model.h"

#include "curves/curve_creation.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "platform/text_format.h"
#include "script/objects/number_text.h"

namespace tarvik::curves {

TWizardDialogModel::TWizardDialogModel(const TCurveManager& manager, const TCurveUnits* units,
                                       units::TUnitSystem system)
    : manager_(manager), units_(units), system_(system) {
    // With no types, both indexes stay at -1 and Wizard() answers nullptr.
    if (manager_.TypeCount() > 0) SelectType(0);
}

void TWizardDialogModel::SelectType(int index) {
    const TCurveType& type = manager_.TypeAt(index);
    type_index_ = index;
    name = type.DefaultCurveName;
    wizards_.clear();
    for (const std::string& wizard_name : type.Wizards)
        if (TCurveWizard* wizard = manager_.FindWizard(wizard_name)) wizards_.push_back(wizard);
    wizard_index_ = -1;
    // Clearing here means a type without wizards keeps no texts from the previous type.
    texts_.clear();
    if (!wizards_.empty()) SelectWizard(0);
}

void TWizardDialogModel::SelectWizard(int index) {
    if (index < 0 || index >= static_cast<int>(wizards_.size()))
        throw Exception("TWizardDialogModel.SelectWizard: Index out of bound.");
    wizard_index_ = index;
    texts_ = Wizard()->DefaultTexts(units_, system_);
    // A new wizard lets the proposal set the points again; the validation that follows sets them
    // from its proposal.
    points_set_ = false;
    (void)Validate();
}

TCurveWizard* TWizardDialogModel::Wizard() const {
    return wizard_index_ < 0 ? nullptr : wizards_[static_cast<size_t>(wizard_index_)];
}

int TWizardDialogModel::ParameterCount() const { return Wizard() ? Wizard()->ParameterCount() : 0; }

std::string TWizardDialogModel::ParameterCaption(int i) const {
    return Wizard()->Parameters().at(static_cast<size_t>(i)).Caption;
}

std::string TWizardDialogModel::ParameterUnit(int i) const {
    return CurveUnitInfo(units_, Wizard()->Parameters().at(static_cast<size_t>(i)).ParUUID, system_).caption;
}

void TWizardDialogModel::SetText(int i, const std::string& text) { texts_.at(static_cast<size_t>(i)) = text; }

int TWizardDialogModel::InfoCount() const { return Wizard() ? Wizard()->InfoCount() : 0; }

std::string TWizardDialogModel::InfoCaption(int i) const {
    return Wizard()->InfoValues().at(static_cast<size_t>(i)).Caption;
}

std::string TWizardDialogModel::InfoText(int i) const {
    const TInfoValue& info = Wizard()->InfoValues().at(static_cast<size_t>(i));
    // The value is read as raw in the SI unit. The SI offset and scale are undone before the
    // user's unit converts it.
    const units::TUnitInfo si = CurveUnitInfo(units_, info.ParUUID, units::TUnitSystem::SI);
    const units::TUnitInfo shown = CurveUnitInfo(units_, info.ParUUID, system_);
    // Shown unrounded: an info value need not be a whole raw number.
    const double value = shown.ToEngineering((info.Value - si.offset) / si.scale);
    return script::FormatGeneral(value) + (shown.caption.empty() ? "" : " " + shown.caption);
}

std::optional<std::string> TWizardDialogModel::Validate() {
    TCurveWizard* wizard = Wizard();
    if (!wizard) return "No curve wizard";
    std::optional<std::string> failure = wizard->Validate(texts_, units_, system_);
    // A failed validation leaves the points as they were. The proposal replaces them only until
    // SetPoints is called.
    if (!failure && !points_set_) points = wizard->ProposedCount();
    return failure;
}

void TWizardDialogModel::SetPoints(int count) {
    points = count;
    points_set_ = true;
}

std::unique_ptr<TCurve> TWizardDialogModel::Make() {
    // Validating first means a curve is made only from texts the current wizard accepts.
    if (std::optional<std::string> failure = Validate()) throw Exception(*failure);
    TCurveWizard* wizard = Wizard();
    // For file wizards, only the file's existence is checked here.
    if (wizard->TakesFile() && !platform::FileExists(file)) throw Exception(kChooseFileText);
    return CreateCurve(manager_, units_, system_,
                       {name, wizard, manager_.TypeAt(type_index_).ID, id, points, file});
}

TWizardDialogModel::TPreview TWizardDialogModel::Preview() {
    TPreview preview;
    // Any std::exception from Make becomes the status text instead of escaping.
    try {
        preview.curve = Make();
        preview.status = Format("%d points", preview.curve->Count());
    } catch (const std::exception& e) {
        preview.status = e.what();
    }
    return preview;
}

std::unique_ptr<TCurve> TWizardDialogModel::Accept(std::string& failure) {
    try {
        // Cleared first so that a success leaves no earlier text behind.
        failure.clear();
        return Make();
    } catch (const std::exception& e) {
        failure = e.what();
        return nullptr;
    }
}

}  // namespace tarvik::curves
