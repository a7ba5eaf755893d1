// The parameter view's table as any table view shows it.
#include "params/parameter_view_model.h"

namespace tarvik::params {

namespace {

// The Value column's index as a plain int, so the int column arguments of the table methods below
// can be compared with it directly.
constexpr int kValueColumn = static_cast<int>(TViewColumn::Value);

}  // namespace

// A column outside 0..kViewColumnCount-1 gets an empty caption instead of being cast to a
// TViewColumn that does not exist.
std::string TParameterViewModel::Header(int column) const {
    if (column < 0 || column >= kViewColumnCount) return {};
    return ViewColumnCaption(static_cast<TViewColumn>(column));
}

std::string TParameterViewModel::CellText(int row, int column) const {
    return CellText(row, static_cast<TViewColumn>(column));
}

// An empty result means Edit staged the text. Otherwise the view gets the message Edit left on the
// row, or kCellNotEditable when there is none (other columns, or a row with no message).
std::string TParameterViewModel::SetCellText(int row, int column, const std::string& text) {
    if (column != kValueColumn) return values::kCellNotEditable;
    if (Edit(row, text)) return {};
    const std::string message = RowMessage(row);
    return message.empty() ? values::kCellNotEditable : message;
}

values::TCellEditor TParameterViewModel::CellEditor(int row, int column) const {
    // A running procedure turns every cell read-only, whatever the row's own editor kind.
    if (column != kValueColumn || Busy()) return values::TCellEditor::ReadOnly;
    switch (Editor(row)) {
        case TEditorKind::Check: return values::TCellEditor::Check;
        case TEditorKind::Choice: return values::TCellEditor::Choice;
        case TEditorKind::Text: return values::TCellEditor::Text;
        case TEditorKind::ReadOnly: break;
    }
    return values::TCellEditor::ReadOnly;
}

std::vector<std::string> TParameterViewModel::CellChoices(int row, int column) const {
    std::vector<std::string> captions;
    // Only a choice row's Value cell lists anything. The view gets just the captions, in the order
    // Choices returns them.
    if (column != kValueColumn || Editor(row) != TEditorKind::Choice) return captions;
    for (const TChoice& choice : Choices(row)) captions.push_back(choice.caption);
    return captions;
}

int TParameterViewModel::CellMaxLength(int row, int column) const { return column == kValueColumn ? MaxLength(row) : 0; }

std::optional<bool> TParameterViewModel::CellChecked(int row, int column) const {
    // The check state comes from the Value cell's text compared with "True", so it follows
    // whatever that cell currently shows. Non-boolean rows and other columns get nullopt, meaning
    // no check box.
    if (column != kValueColumn || ValueKindOf(RowParameter(row)) != TValueKind::Boolean) return std::nullopt;
    return CellText(row, TViewColumn::Value) == "True";
}

std::string TParameterViewModel::CellToolTip(int row, int) const { return ToolTip(row); }

std::string TParameterViewModel::EditorToolTip(int row, int) const { return ToolTip(row); }

// Grey marks an invalid value in every column, while bold marks a non-default value only in the
// Value cell. A refused edit outranks the row's Staged, Written or Failed state.
values::TCellLook TParameterViewModel::CellLook(int row, int column) const {
    const TRowMarks marks = Marks(row);
    values::TCellLook look;
    look.grey = marks.invalid;
    look.bold = column == kValueColumn && marks.differs;
    if (marks.refused) look.state = values::TCellState::Refused;
    else if (marks.state == TRowState::Staged) look.state = values::TCellState::Staged;
    else if (marks.state == TRowState::Written) look.state = values::TCellState::Written;
    else if (marks.state == TRowState::Failed) look.state = values::TCellState::Failed;
    return look;
}

}  // namespace tarvik::params
