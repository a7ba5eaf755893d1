/*
 * Adapts one TCurve to the table, plot and panel the editor shows. Raw values are converted
 * through the curve's units in the user's unit system, system_. Every change goes through Edit.
 * Edit first runs MayEdit, which asks before a wizard-made curve becomes manual, and then turns an
 * Exception from the change into the returned message; an empty string means success. Typed text
 * and imported files are read before Edit, so input that fails to read neither asks the user nor
 * touches the curve.
 */
#include "curves/curve_editor_model.h"

#include <algorithm>
#include <cmath>

#include "curves/curve_manager.h"
#include "curves/value_file.h"
#include "platform/exception.h"
#include "platform/ui.h"
#include "script/objects/number_text.h"
#include "values/value_text.h"

namespace tarvik::curves {

namespace {

// Gives the number in general format followed by a space and the unit, or the number alone when
// the unit is empty.
std::string WithUnit(double value, const std::string& unit) {
    return script::FormatGeneral(value) + (unit.empty() ? "" : " " + unit);
}

}  // namespace

TCurveEditorModel::TCurveEditorModel(TCurve& curve, units::TUnitSystem system) : curve_(curve), system_(system) {}

units::TUnitInfo TCurveEditorModel::Shown(int64_t uuid) const {
    // Unit info of a dimension in the user's unit system, taken from the curve's units.
    return CurveUnitInfo(curve_.Units(), static_cast<int32_t>(uuid), system_);
}

std::string TCurveEditorModel::XUnit() const { return Shown(curve_.Info().XDimUUID).caption; }

std::string TCurveEditorModel::YUnit() const { return Shown(curve_.Info().YDimUUID).caption; }

bool TCurveEditorModel::IsTimeCurve() const {
    // Wizard names tell the x axis: "...Time" over time, "...Inc" over master increments.
    const TCurveManager* manager = curve_.Manager();
    const TCurveType* type = manager ? manager->FindType(curve_.CurveTypeID()) : nullptr;
    // Without a manager or a known type the curve counts as a time curve; only a manual wizard
    // name ending in "Inc" makes it a curve over increments.
    return !type || !type->ManualWizard.ends_with("Inc");
}

std::string TCurveEditorModel::Header(int column) const {
    switch (column) {
        case kIndexColumn: return "Index";
        case kXColumn: return "x [" + XUnit() + "]";
        case kValueColumn: return "Value [" + YUnit() + "]";
        default: return "Raw";
    }
}

double TCurveEditorModel::XAt(int row) const {
    const int n = curve_.Count();
    const double raw_length = static_cast<double>(curve_.Info().XLength);
    // XLength is spread evenly over the rows: with XLength 1000 raw and 5 setpoints, row 2 lies at
    // 1000 * 2 / 4 = 500 raw before conversion. A single setpoint sits at 0, which avoids dividing
    // by zero.
    return Shown(curve_.Info().XDimUUID).ToEngineering(n > 1 ? raw_length * row / (n - 1) : 0.0);
}

std::string TCurveEditorModel::CellText(int row, int column) const {
    switch (column) {
        case kIndexColumn: return std::to_string(row);
        case kXColumn: return script::FormatGeneral(XAt(row));
        case kValueColumn: return curve_.GetDataString(row, system_);
        default: return std::to_string(curve_.GetData(row));
    }
}

values::TCellEditor TCurveEditorModel::CellEditor(int, int column) const {
    // Only the value and raw columns take typed text; index and x are derived from the row.
    return column == kValueColumn || column == kRawColumn ? values::TCellEditor::Text : values::TCellEditor::ReadOnly;
}

bool TCurveEditorModel::MayEdit() {
    // A manual curve is edited without asking.
    if (curve_.IsManual()) return true;
    const platform::TMsgDlgResult answer = platform::CurrentUI().MessageBox(
        platform::TMsgDlgKind::Confirmation, kMakeManualQuestion, {platform::TMsgDlgButton::Yes, platform::TMsgDlgButton::No});
    if (answer != platform::TMsgDlgResult::Yes) return false;
    // After the user confirms, the curve is made manual before the change runs.
    curve_.MakeManual();
    return true;
}

std::string TCurveEditorModel::Edit(const std::function<void()>& change) {
    // When the user declines, the curve stays untouched and the answer is kEditDeclined.
    if (!MayEdit()) return kEditDeclined;
    try {
        // Only Exception is caught and turned into its message; any other exception propagates to
        // the caller.
        change();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

std::string TCurveEditorModel::SetCellText(int row, int column, const std::string& text) {
    // Index and x cells are refused before any parsing.
    if (CellEditor(row, column) != values::TCellEditor::Text) return values::kCellNotEditable;
    // Read before asking: a text that is no number changes nothing.
    double raw = 0;
    try {
        // The raw column parses a 32-bit integer; the value column converts engineering text in
        // the shown unit into raw.
        raw = column == kRawColumn ? static_cast<double>(values::ParseInt32Text(text))
                                   : Shown(curve_.Info().YDimUUID).TextToRaw(text);
    } catch (const Exception& e) {
        return e.Message();
    }
    return Edit([&] {
        // Magnitudes of 9e18 or more, infinities and NaN (the negated comparison catches NaN as
        // well) raise instead of being converted to int64_t.
        if (!(std::fabs(raw) < 9.0e18)) ThrowNotAValidCurve();
        curve_.SetData(row, static_cast<int64_t>(raw));
    });
}

std::string TCurveEditorModel::InsertRow(int row) {
    // The new row copies the row it goes in front of, or is 0 at or past the end.
    return Edit([&] { curve_.Insert(row, row < curve_.Count() ? curve_.GetData(row) : 0); });
}

std::string TCurveEditorModel::DeleteRow(int row) {
    return Edit([&] { curve_.Delete(row); });
}

std::string TCurveEditorModel::AppendRow() {
    // The appended row repeats the last value, or is 0 for an empty curve.
    return Edit([&] { curve_.Append(curve_.Count() > 0 ? curve_.Last() : 0); });
}

std::string TCurveEditorModel::DragPoint(int row, double value) {
    const units::TUnitInfo shown = Shown(curve_.Info().YDimUUID);
    // RawOfEngineering turns the dragged engineering value into raw through the shown y unit.
    return Edit([&] { curve_.SetData(row, RawOfEngineering(shown, value)); });
}

std::string TCurveEditorModel::ImportValues(const std::string& path) {
    std::vector<int64_t> raw;
    try {
        // The file is read in the shown unit before Edit, so a bad file returns its message
        // without asking the user.
        raw = ReadValueFile(path, Shown(curve_.Info().YDimUUID));
    } catch (const Exception& e) {
        return e.Message();
    }
    // The curve takes the whole list at once.
    return Edit([&] { curve_.SetRawValues(std::move(raw)); });
}

void TCurveEditorModel::ExportValues(const std::string& path) const {
    // Unlike the edits, a writing error propagates to the caller instead of becoming a message.
    WriteValueFile(path, curve_.Data(), Shown(curve_.Info().YDimUUID));
}

std::vector<double> TCurveEditorModel::XValues() const {
    std::vector<double> x;
    for (int i = 0; i < curve_.Count(); ++i) x.push_back(XAt(i));
    return x;
}

std::vector<double> TCurveEditorModel::YValues() const {
    const units::TUnitInfo shown = Shown(curve_.Info().YDimUUID);
    std::vector<double> y;
    for (int64_t raw : curve_.Data()) y.push_back(shown.ToEngineering(static_cast<double>(raw)));
    return y;
}

std::vector<double> TCurveEditorModel::Differences(const std::vector<double>& values) {
    std::vector<double> d;
    // n values give n - 1 differences, and applying the function twice gives the second
    // differences; fewer than two values give an empty list.
    for (size_t i = 1; i < values.size(); ++i) d.push_back(values[i] - values[i - 1]);
    return d;
}

std::vector<std::pair<std::string, std::string>> TCurveEditorModel::Panel() const {
    std::vector<std::pair<std::string, std::string>> rows{
        {"Name", curve_.Name()},
        {"ID", std::to_string(curve_.Info().ID)},
        {"Type", curve_.Manager() ? curve_.Manager()->TypeCaption(curve_.CurveTypeID()) : "Unknown"},
        {"Wizard", curve_.Wizard() ? curve_.Wizard()->Caption() : "Unknown"},
    };
    // Parameters are shown up to the smaller of the wizard's count and the seven slots stored in
    // the info.
    if (const TCurveWizard* wizard = curve_.Wizard())
        for (int i = 0; i < wizard->ParameterCount() && i < kWizardParCount; ++i) {
            const TWizardPar& par = wizard->Parameters()[static_cast<size_t>(i)];
            const units::TUnitInfo shown = Shown(par.ParUUID);
            // The stored raw parameter is printed through the parameter's own unit, with the unit
            // caption appended when it is not empty.
            rows.emplace_back(par.Caption, shown.RawToText(curve_.Info().WizardPar[static_cast<size_t>(i)]) +
                                               (shown.caption.empty() ? "" : " " + shown.caption));
        }
    // Turns an Exception from a panel text, such as the Spacing failure, into the text shown.
    const auto or_invalid = [](const std::function<std::string()>& text) {
        try {
            return text();
        } catch (const Exception& e) {
            return e.Message();
        }
    };
    const units::TUnitInfo x = Shown(curve_.Info().XDimUUID);
    rows.emplace_back("X Length", WithUnit(x.ToEngineering(static_cast<double>(curve_.Info().XLength)), XUnit()));
    rows.emplace_back("Spacing", or_invalid([&] {
                          (void)curve_.Spacing();  // its failure for a curve without spacing
                          return WithUnit(x.scale * static_cast<double>(curve_.Info().XLength) / (curve_.Count() - 1), XUnit());
                      }));
    const std::vector<double> y = YValues();
    // An empty curve shows "Invalid curve" for both minimum and maximum.
    rows.emplace_back("Minimum", y.empty() ? "Invalid curve" : WithUnit(*std::min_element(y.begin(), y.end()), YUnit()));
    rows.emplace_back("Maximum", y.empty() ? "Invalid curve" : WithUnit(*std::max_element(y.begin(), y.end()), YUnit()));
    return rows;
}

}  // namespace tarvik::curves
