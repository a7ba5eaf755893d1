// TWizardDialogModel: the curve wizard dialog without a window system. The user picks a curve
// type and one of its wizards, enters the parameters in the units of his unit system, names the
// curve, its ID (1 … 100) and its number of setpoints (2 … 5000, preset to the wizard's
// proposal), and a file for the file wizards; the preview shows the curve or why it cannot be
// made, and Accept makes it or answers the text the dialog shows in an error box.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "curves/curve.h"
#include "curves/curve_manager.h"
#include "units/unit_system.h"

namespace tarvik::curves {

class TWizardDialogModel {
public:
    TWizardDialogModel(const TCurveManager& manager, const TCurveUnits* units, units::TUnitSystem system);

    int TypeCount() const { return manager_.TypeCount(); }
    std::string TypeCaption(int index) const { return manager_.TypeAt(index).Caption; }
    int TypeIndex() const noexcept { return type_index_; }
    // Offers the type's wizards, picks the first, and presets the name to "DefaultCurveName".
    void SelectType(int index);

    const std::vector<TCurveWizard*>& Wizards() const noexcept { return wizards_; }
    int WizardIndex() const noexcept { return wizard_index_; }
    // Takes the wizard's default values as the texts.
    void SelectWizard(int index);
    TCurveWizard* Wizard() const;

    int ParameterCount() const;
    std::string ParameterCaption(int i) const;
    // The parameter's unit caption in the user's unit system.
    std::string ParameterUnit(int i) const;
    const std::string& Text(int i) const { return texts_.at(static_cast<size_t>(i)); }
    void SetText(int i, const std::string& text);

    // The info values of the last Validate, as "<value> <unit>" in the user's unit system.
    int InfoCount() const;
    std::string InfoCaption(int i) const;
    std::string InfoText(int i) const;

    std::string name;
    int id = kFirstID;
    int points = 2;
    std::string file;

    // Validates the texts; the points follow the proposal until the user sets them himself.
    std::optional<std::string> Validate();
    void SetPoints(int count);

    // The curve the dialog would make, or the text for the preview's status line.
    struct TPreview {
        std::unique_ptr<TCurve> curve;
        std::string status;
    };
    TPreview Preview();
    // The new curve, or the text the dialog shows in an error box.
    std::unique_ptr<TCurve> Accept(std::string& failure);

private:
    static constexpr int kFirstID = 1;
    std::unique_ptr<TCurve> Make();

    const TCurveManager& manager_;
    const TCurveUnits* units_;
    units::TUnitSystem system_;
    int type_index_ = -1;
    std::vector<TCurveWizard*> wizards_;
    int wizard_index_ = -1;
    std::vector<std::string> texts_;
    bool points_set_ = false;
};

}  // namespace tarvik::curves
