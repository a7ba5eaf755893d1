// The "Variables" window's Qt table model and cell delegate.
#include "gui/variables_window_table.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>

#include "variables/var_item.h"

namespace tarvik::gui {

namespace {

using variables::TVarColumn;
// Column indices of the value and display-mode cells, taken from TVarColumn.
constexpr int kValueColumn = static_cast<int>(TVarColumn::Value);
constexpr int kModeColumn = static_cast<int>(TVarColumn::Mode);
// The mode editor lists these texts, and setData turns the chosen one back into a format with
// ValueFormatOf.
const char* const kModes[] = {"SCALED", "DEC", "HEX", "BIN"};

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A refused entry's colour wins over the row state. Plain yields an invalid colour, which data
// turns into no brush, so the default background shows.
QColor StateColour(const variables::TVariablesViewModel& model, int row) {
    if (model.Refused(row)) return QColor(255, 215, 215);
    switch (model.State(row)) {
        case variables::TVarRowState::Staged: return QColor(255, 244, 200);
        case variables::TVarRowState::Written: return QColor(215, 245, 215);
        case variables::TVarRowState::Failed: return QColor(255, 215, 215);
        case variables::TVarRowState::Plain: break;
    }
    return {};
}

}  // namespace

// A full reset, so attached views drop every index and open editor they held.
void VariablesTableModel::SetModel(variables::TVariablesViewModel* model) {
    beginResetModel();
    model_ = model;
    rows_ = model_ ? model_->RowCount() : 0;
    endResetModel();
}

// A changed row count needs a reset. Otherwise one dataChanged covers the whole grid; for example,
// 5 rows give index(0,0) to index(4, kVarColumnCount - 1).
void VariablesTableModel::Redraw() {
    const int rows = model_ ? model_->RowCount() : 0;
    if (rows != rows_) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
        return;
    }
    // The same shape: the cells change in place, so an open editor stays.
    if (rows_ > 0) Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, variables::kVarColumnCount - 1));
}

bool VariablesTableModel::Valid(const QModelIndex& index) const {
    // The model may have lost its rows (the service went) before this table was redrawn.
    return model_ && index.isValid() && index.row() < std::min(rows_, model_->RowCount()) &&
           index.column() < variables::kVarColumnCount;
}

// A flat table: only the invisible root has children.
int VariablesTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int VariablesTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : variables::kVarColumnCount;
}

QVariant VariablesTableModel::data(const QModelIndex& index, int role) const {
    if (!Valid(index)) return {};
    const int row = index.row();
    const auto column = static_cast<TVarColumn>(index.column());
    switch (role) {
        case Qt::DisplayRole:
        // Display and edit show the same text, so an editor opens on what the cell shows.
        case Qt::EditRole: return Q(model_->CellText(row, column));
        case Qt::ToolTipRole:
            return index.column() == kValueColumn ? Q(model_->RowMessage(row)) : QVariant();
        case Qt::BackgroundRole: {
            if (index.column() != kValueColumn) return {};
            const QColor colour = StateColour(*model_, row);
            return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
        }
        // The error state colours the text of every column in the row, not only the value cell.
        case Qt::ForegroundRole:
            if (model_->RowItem(row).TestState(variables::kStateError)) return QBrush(Qt::red);
            return {};
        default: return {};
    }
}

// Mode changes are always accepted. A value entry is taken when Edit returns an empty message.
// Otherwise the message goes to OnRefused and false tells the view the edit did not take.
bool VariablesTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!Valid(index) || role != Qt::EditRole) return false;
    const std::string text = value.toString().toStdString();
    if (index.column() == kModeColumn) {
        model_->SetDisplayMode(index.row(), values::ValueFormatOf(text));
        return true;
    }
    if (index.column() != kValueColumn) return false;
    const std::string message = model_->Edit(index.row(), text);
    if (message.empty()) return true;
    if (OnRefused) OnRefused(index, Q(message));
    return false;
}

Qt::ItemFlags VariablesTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!Valid(index)) return flags;
    if (index.column() == kModeColumn) return flags | Qt::ItemIsEditable;
    // The value cell is editable unless the row's editor kind is ReadOnly; the mode cell always
    // is.
    if (index.column() == kValueColumn && model_->Editor(index.row()) != variables::TVarEditor::ReadOnly)
        return flags | Qt::ItemIsEditable;
    return flags;
}

QVariant VariablesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= variables::kVarColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString(variables::VarColumnCaption(static_cast<TVarColumn>(section)));
}

// Without a view model the default editor is used. Mode cells get a combo of kModes, choice values
// get a combo of the row's choices, and anything else gets a line edit.
QWidget* VariablesCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    variables::TVariablesViewModel* model = table_.Model();
    if (!model) return QStyledItemDelegate::createEditor(parent, option, index);
    if (index.column() == kModeColumn) {
        auto* box = new QComboBox(parent);
        box->setObjectName("ModeEditor");
        for (const char* mode : kModes) box->addItem(mode);
        return box;
    }
    if (index.column() == kValueColumn && model->Editor(index.row()) == variables::TVarEditor::Choice) {
        auto* box = new QComboBox(parent);
        box->setObjectName("ChoiceEditor");
        for (const std::string& choice : model->Choices(index.row())) box->addItem(Q(choice));
        return box;
    }
    auto* edit = new QLineEdit(parent);
    edit->setObjectName("ValueEditor");
    return edit;
}

// Combos select the item matching the cell's text. If none matches, the current item stays.
void VariablesCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        box->setCurrentText(index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

// A combo's chosen text goes through setData like typed text, so the same acceptance and refusal
// rules apply.
void VariablesCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        model->setData(index, box->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

}  // namespace tarvik::gui
