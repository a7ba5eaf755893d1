// The "Variables" window's table as any table view shows it.
#include "variables/var_item.h"
#include "variables/variables_view_model.h"

namespace tarvik::variables {

namespace {

// Column indices as plain ints, so the int-column table methods below can compare the incoming
// column number with them directly.
constexpr int kValueColumn = static_cast<int>(TVarColumn::Value);
constexpr int kModeColumn = static_cast<int>(TVarColumn::Mode);

}  // namespace

std::string TVariablesViewModel::Header(int column) const {
    // A column outside 0 to kVarColumnCount - 1 gets an empty caption instead of being cast to a
    // TVarColumn that names no column.
    if (column < 0 || column >= kVarColumnCount) return {};
    return VarColumnCaption(static_cast<TVarColumn>(column));
}

std::string TVariablesViewModel::CellText(int row, int column) const {
    // Converts the table's int column to TVarColumn and hands the work to the typed CellText
    // overload.
    return CellText(row, static_cast<TVarColumn>(column));
}

std::string TVariablesViewModel::SetCellText(int row, int column, const std::string& text) {
    // An edit in the Mode column changes the row's display format, found from the text by
    // ValueFormatOf, and returns an empty result. Only the Value column reaches Edit, and every
    // other column answers kCellNotEditable.
    if (column == kModeColumn) {
        SetDisplayMode(row, values::ValueFormatOf(text));
        return {};
    }
    if (column != kValueColumn) return values::kCellNotEditable;
    return Edit(row, text);
}

values::TCellEditor TVariablesViewModel::CellEditor(int row, int column) const {
    if (column == kModeColumn) return values::TCellEditor::Choice;
    if (column != kValueColumn) return values::TCellEditor::ReadOnly;
    // The Value column's editor follows the row's own editor kind. A ReadOnly row breaks out of
    // the switch and gets ReadOnly, as any other value would.
    switch (Editor(row)) {
        case TVarEditor::Choice: return values::TCellEditor::Choice;
        case TVarEditor::Text: return values::TCellEditor::Text;
        case TVarEditor::ReadOnly: break;
    }
    return values::TCellEditor::ReadOnly;
}

std::vector<std::string> TVariablesViewModel::CellChoices(int row, int column) const {
    // The Mode column always offers these four display formats, whatever the row.
    if (column == kModeColumn) return {"SCALED", "DEC", "HEX", "BIN"};
    // The Value column has choices only when the row's editor is Choice. Every other cell gets an
    // empty list, as does a Text or read-only value.
    if (column == kValueColumn && Editor(row) == TVarEditor::Choice) return Choices(row);
    return {};
}

std::string TVariablesViewModel::CellToolTip(int row, int column) const {
    return column == kValueColumn ? RowMessage(row) : std::string();
}

std::string TVariablesViewModel::EditorName(int row, int column) const {
    return column == kModeColumn ? "ModeEditor" : TTableSource::EditorName(row, column);
}

values::TCellLook TVariablesViewModel::CellLook(int row, int column) const {
    values::TCellLook look;
    // The error flag is set in every column of a row, while the write state below is shown only in
    // the Value column.
    look.error = RowItem(row).TestState(kStateError);
    if (column != kValueColumn) return look;
    // Refused is tested first, so it wins over any row state. A row in none of the four leaves
    // look.state at its default.
    if (Refused(row)) look.state = values::TCellState::Refused;
    else if (State(row) == TVarRowState::Staged) look.state = values::TCellState::Staged;
    else if (State(row) == TVarRowState::Written) look.state = values::TCellState::Written;
    else if (State(row) == TVarRowState::Failed) look.state = values::TCellState::Failed;
    return look;
}

}  // namespace tarvik::variables
