// The oscilloscope's axis table.
#include "scope/axis_table_model.h"

#include "platform/blanks.h"
#include "platform/exception.h"
#include "script/objects/number_text.h"

namespace tarvik::scope {

namespace {

using values::TCellEditor;

// Values the user edits are shown as stored, not rounded as the graph's labels are.
std::string Number(double value) { return script::FormatGeneral(value); }

// A finite number with "." as decimal point, or the reason it is none.
std::string ParseNumber(const std::string& text, double& value) {
    // Returns an empty string on success. On failure, the exception's text becomes the refusal and
    // value keeps its old contents.
    try {
        value = script::ParseReal(TrimBlanks(text));
        return {};
    } catch (const Exception& e) {
        return e.what();
    }
}

// SetCellText returns this for a width of zero or below.
constexpr const char* kNotPositive = "The width of a division must be greater than 0";

}  // namespace

const std::vector<TAxisTableModel::TPaletteEntry>& TAxisTableModel::Palette() {
    // Built once. Its order is the order of the choice list, and SetCellText maps indices back
    // through it.
    static const std::vector<TPaletteEntry> palette = {
        {"Standard", 0},       {"Red", 0x0000E0},    {"Green", 0x00A000},   {"Blue", 0xE00000},
        {"Magenta", 0xC000C0}, {"Orange", 0x0080FF}, {"Teal", 0x909000},    {"Brown", 0x204080},
        {"Grey", 0x707070},    {"Black", 0x010101},
    };
    return palette;
}

TAxisTableModel::TAxisTableModel(TPlotModel& model) : model_(model) {}

void TAxisTableModel::SetTimeUnits(std::vector<TPlotTimeUnit> units) {
    units_ = std::move(units);
    // Kept non-empty so the time row always offers a choice.
    if (units_.empty()) units_.push_back({"s", 1.0});
}

void TAxisTableModel::SetCaptions(std::vector<std::string> captions) { captions_ = std::move(captions); }

std::vector<TAxisTableModel::TPaletteEntry> TAxisTableModel::ColorChoices(int channel) const {
    // A copy, so the custom entry is added for this channel only.
    std::vector<TPaletteEntry> choices = Palette();
    // at() throws for a channel out of range.
    const int32_t color = model_.View().channels.at(static_cast<size_t>(channel)).color;
    bool known = false;
    for (const TPaletteEntry& entry : choices) known |= entry.color == color;
    // Appended after the ten palette entries, so it takes index 10.
    if (!known) choices.push_back({kCustomColor, color});
    return choices;
}

std::string TAxisTableModel::Header(int column) const {
    static const char* const kHeaders[kColumns] = {"Axis", "Colour", "Visible", "Value/div", "Offset", "Unit"};
    return column >= 0 && column < kColumns ? kHeaders[column] : "";
}

std::string TAxisTableModel::CellText(int row, int column) const {
    const TPlotView& view = model_.View();
    if (row == 0) {
        // The view keeps time in model units, and it is divided by the chosen unit's scale for
        // display. For example, a width of 0.002 with scale 0.001 shows "2".
        const double scale = model_.TimeUnit().scale;
        switch (column) {
            case kName: return "Time";
            case kDivWidth: return Number(view.timeDivWidth / scale);
            case kOffset: return Number(view.timeLeft / scale);
            case kUnit: return model_.TimeUnit().name;
            default: return {};
        }
    }
    const int channel = ChannelOf(row);
    if (channel < 0 || channel >= model_.ChannelCount()) return {};
    const TPlotChannelAxis& axis = view.channels[static_cast<size_t>(channel)];
    switch (column) {
        case kName: {
            const auto c = static_cast<size_t>(channel);
            // An empty caption counts as none, so channel 2 without a caption shows "Channel 2".
            return c < captions_.size() && !captions_[c].empty() ? captions_[c] : "Channel " + std::to_string(channel);
        }
        case kColor:
            // The first palette entry with the same colour gives the name. Any other colour shows
            // as Custom, which matches the extra entry from ColorChoices.
            for (const TPaletteEntry& entry : Palette())
                if (entry.color == axis.color) return entry.name;
            return kCustomColor;
        case kDivWidth: return Number(axis.divWidth);
        case kOffset: return Number(axis.offset);
        case kUnit: return axis.unit;
        default: return {};
    }
}

values::TCellEditor TAxisTableModel::CellEditor(int row, int column) const {
    if (row == 0) {
        // On the time row the unit is picked from units_. A channel's unit is free text.
        if (column == kDivWidth || column == kOffset) return TCellEditor::Text;
        return column == kUnit ? TCellEditor::Choice : TCellEditor::ReadOnly;
    }
    // The other cell methods reach the channel arrays only for cells this makes editable, so this
    // range check guards them all.
    if (ChannelOf(row) < 0 || ChannelOf(row) >= model_.ChannelCount()) return TCellEditor::ReadOnly;
    switch (column) {
        case kColor: return TCellEditor::Choice;
        case kVisible: return TCellEditor::Check;
        case kDivWidth:
        case kOffset:
        case kUnit: return TCellEditor::Text;
        default: return TCellEditor::ReadOnly;
    }
}

std::vector<std::string> TAxisTableModel::CellChoices(int row, int column) const {
    std::vector<std::string> names;
    if (CellEditor(row, column) != TCellEditor::Choice) return names;
    if (row == 0)
        for (const TPlotTimeUnit& unit : units_) names.push_back(unit.name);
    else
        for (const TPaletteEntry& entry : ColorChoices(ChannelOf(row))) names.push_back(entry.name);
    return names;
}

std::optional<bool> TAxisTableModel::CellChecked(int row, int column) const {
    if (CellEditor(row, column) != TCellEditor::Check) return std::nullopt;
    // Reached only for a channel row in range, because CellEditor returns Check nowhere else.
    return model_.View().channels[static_cast<size_t>(ChannelOf(row))].visible;
}

std::string TAxisTableModel::SetCellText(int row, int column, const std::string& text) {
    const TCellEditor editor = CellEditor(row, column);
    if (editor == TCellEditor::ReadOnly) return values::kCellNotEditable;
    if (editor == TCellEditor::Choice) {
        // The same list the user saw, so index i names the same entry in units_ or ColorChoices.
        // The first exact match wins.
        const std::vector<std::string> choices = CellChoices(row, column);
        for (size_t i = 0; i < choices.size(); ++i) {
            if (choices[i] != text) continue;
            if (row == 0) model_.SetTimeUnit(units_[i]);
            else model_.Axis(ChannelOf(row)).color = ColorChoices(ChannelOf(row))[i].color;
            return {};
        }
        return "'" + text + "' is not one of the choices";
    }
    if (editor == TCellEditor::Check) {
        // Only the exact text "True" checks the box; any other text unchecks it.
        model_.Axis(ChannelOf(row)).visible = text == "True";
        return {};
    }
    if (column == kUnit) {
        model_.Axis(ChannelOf(row)).unit = std::string(TrimBlanks(text));
        return {};
    }
    double value = 0;
    if (std::string error = ParseNumber(text, value); !error.empty()) return error;
    // Written as a negated test, so zero and negative widths are refused.
    if (column == kDivWidth && !(value > 0)) return kNotPositive;
    // Time entries are typed in the chosen unit and stored in model units, so "2" with scale 0.001
    // stores 0.002. Channel values are stored as typed.
    const double scale = row == 0 ? model_.TimeUnit().scale : 1.0;
    if (row == 0 && column == kDivWidth) model_.SetTimeDivWidth(value * scale);
    else if (row == 0) model_.SetTimeLeft(value * scale);
    else if (column == kDivWidth) model_.Axis(ChannelOf(row)).divWidth = value;
    else model_.Axis(ChannelOf(row)).offset = value;
    return {};
}

}  // namespace tarvik::scope
