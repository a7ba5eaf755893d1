// TTableSource: a table as a view shows it, without a window system: rows and columns of texts,
// column headers, how a cell is edited and what a user's entry does. One Qt adapter in gui/
// shows any table through it (the parameter view, the variables window, the oscilloscope's
// axes), so the rules of a table live with its data and are tested without a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::values {

// How a cell is edited: not at all, as text, by a choice of texts, or by a check box.
enum class TCellEditor : uint8_t { ReadOnly, Text, Choice, Check };
// The state a cell's background shows.
enum class TCellState : uint8_t { Plain, Staged, Written, Failed, Refused };

// The reason an entry into a cell that is not edited is refused.
inline constexpr const char* kCellNotEditable = "This cell cannot be changed";

struct TCellLook {
    TCellState state = TCellState::Plain;
    bool bold = false;   // the value differs from its default
    bool grey = false;   // no valid value
    bool error = false;  // the item is in error
};

class TTableSource {
public:
    virtual ~TTableSource() = default;

    virtual int RowCount() const = 0;
    virtual int ColumnCount() const = 0;
    virtual std::string Header(int column) const = 0;
    virtual std::string CellText(int row, int column) const = 0;
    // Takes a user's entry (a check box's as "True" or "False"); answers "" when it was taken,
    // else why not, and the cell goes on showing what it showed.
    virtual std::string SetCellText(int row, int column, const std::string& text) = 0;

    virtual TCellEditor CellEditor(int, int) const { return TCellEditor::ReadOnly; }
    // The texts a choice offers.
    virtual std::vector<std::string> CellChoices(int, int) const { return {}; }
    // The longest text a text editor takes; 0 for any.
    virtual int CellMaxLength(int, int) const { return 0; }
    // A cell that shows a check box: whether it is checked.
    virtual std::optional<bool> CellChecked(int, int) const { return std::nullopt; }
    virtual std::string CellToolTip(int, int) const { return {}; }
    // The tool tip of the cell's editor while it is open.
    virtual std::string EditorToolTip(int, int) const { return {}; }
    // The name the editor of a cell goes by (tests and scripts of the window find it by it).
    virtual std::string EditorName(int row, int column) const {
        return CellEditor(row, column) == TCellEditor::Choice ? "ChoiceEditor" : "ValueEditor";
    }
    virtual TCellLook CellLook(int, int) const { return {}; }
};

}  // namespace tarvik::values
