// The Qt table model and delegate over a GUI-free table.
#include "gui/table_source_model.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <algorithm>

namespace tarvik::gui {

namespace {

using values::TCellEditor;
using values::TCellState;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Refused and Failed share one red tint. Plain gives an invalid colour, which data turns into no
// background at all.
QColor StateColour(TCellState state) {
    switch (state) {
        case TCellState::Refused:
        case TCellState::Failed: return QColor(255, 215, 215);
        case TCellState::Staged: return QColor(255, 244, 200);
        case TCellState::Written: return QColor(215, 245, 215);
        case TCellState::Plain: break;
    }
    return {};
}

}  // namespace

// Resets the model and caches the source's shape; a null source gives an empty 0 by 0 table. The
// cached counts are what the view is told until the next reset.
void TableSourceModel::SetSource(values::TTableSource* source) {
    beginResetModel();
    source_ = source;
    rows_ = source_ ? source_->RowCount() : 0;
    columns_ = source_ ? source_->ColumnCount() : 0;
    endResetModel();
}

// Compares the source's shape now with the cached one. Any change resets the model, which drops
// the view's editors and indexes; the same shape only emits dataChanged over the whole table.
void TableSourceModel::Redraw() {
    const int rows = source_ ? source_->RowCount() : 0;
    const int columns = source_ ? source_->ColumnCount() : 0;
    if (rows != rows_ || columns != columns_) {
        beginResetModel();
        rows_ = rows;
        columns_ = columns;
        endResetModel();
        return;
    }
    // The same shape: the cells change in place, so an open editor stays.
    if (rows_ > 0 && columns_ > 0) Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
}

// Bounds use the smaller of the cached and the live shape. For example, with 10 rows cached and 4
// left in the source, rows 4 to 9 are invalid until Redraw resets the model.
bool TableSourceModel::Valid(const QModelIndex& index) const {
    // The source may have lost its rows (a service went) before this table was redrawn.
    return source_ && index.isValid() && index.row() < std::min(rows_, source_->RowCount()) &&
           index.column() < std::min(columns_, source_->ColumnCount());
}

// The table is flat: a valid parent has no rows or columns under it.
int TableSourceModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int TableSourceModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

// An invalid index or an unhandled role answers an empty QVariant, which the view treats as its
// default.
QVariant TableSourceModel::data(const QModelIndex& index, int role) const {
    if (!Valid(index)) return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return Q(source_->CellText(row, column));
        // Only cells whose source gives a checked value show a check box; an empty optional shows
        // none.
        case Qt::CheckStateRole: {
            const std::optional<bool> checked = source_->CellChecked(row, column);
            if (!checked) return {};
            return *checked ? Qt::Checked : Qt::Unchecked;
        }
        case Qt::ToolTipRole: {
            const std::string tip = source_->CellToolTip(row, column);
            return tip.empty() ? QVariant() : QVariant(Q(tip));
        }
        case Qt::ForegroundRole: {
            const values::TCellLook look = source_->CellLook(row, column);
            // Grey wins over error when a cell's look has both.
            if (look.grey) return QBrush(Qt::gray);
            if (look.error) return QBrush(Qt::red);
            return {};
        }
        case Qt::BackgroundRole: {
            const QColor colour = StateColour(source_->CellLook(row, column).state);
            return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
        }
        case Qt::FontRole:
            if (source_->CellLook(row, column).bold) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            return {};
        default: return {};
    }
}

// A toggled check is written as the text "True" or "False" and an edit as the typed text; any
// other role is refused. SetCellText answers empty on success, else the reason it refused.
bool TableSourceModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!Valid(index)) return false;
    std::string text;
    if (role == Qt::CheckStateRole) text = value.toInt() == Qt::Checked ? "True" : "False";
    else if (role == Qt::EditRole) text = value.toString().toStdString();
    else return false;
    const std::string refused = source_->SetCellText(index.row(), index.column(), text);
    if (refused.empty()) {
        // The source tells its own view of what changed; the owner of this table hears of the entry.
        Q_EMIT Edited(index.row(), index.column());
        return true;
    }
    // The refusal is reported only when a handler is set and the cell is editable.
    if (OnRefused && source_->CellEditor(index.row(), index.column()) != TCellEditor::ReadOnly)
        OnRefused(index, Q(refused));
    return false;
}

// Check cells become user-checkable but not editable; Choice and Text cells become editable;
// ReadOnly cells keep the base flags.
Qt::ItemFlags TableSourceModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!Valid(index)) return flags;
    switch (source_->CellEditor(index.row(), index.column())) {
        case TCellEditor::Check: return flags | Qt::ItemIsUserCheckable;
        case TCellEditor::Choice:
        case TCellEditor::Text: return flags | Qt::ItemIsEditable;
        case TCellEditor::ReadOnly: break;
    }
    return flags;
}

// Only horizontal display text comes from the source; vertical headers, other roles and sections
// out of range fall back to the base class.
QVariant TableSourceModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!source_ || role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= source_->ColumnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    return Q(source_->Header(section));
}

// Choice cells get a combo box filled with the source's choices; every other cell gets a line
// edit, limited in length when the source gives a positive maximum and with a tooltip when one is
// given. Both are named by the source's EditorName. Without a source Qt's default editor is made.
QWidget* TableSourceDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    values::TTableSource* source = table_.Source();
    if (!source) return QStyledItemDelegate::createEditor(parent, option, index);
    const int row = index.row();
    const int column = index.column();
    const QString name = Q(source->EditorName(row, column));
    if (source->CellEditor(row, column) == TCellEditor::Choice) {
        auto* box = new QComboBox(parent);
        box->setObjectName(name);
        for (const std::string& choice : source->CellChoices(row, column)) box->addItem(Q(choice));
        return box;
    }
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    if (const int length = source->CellMaxLength(row, column); length > 0) edit->setMaxLength(length);
    if (const std::string tip = source->EditorToolTip(row, column); !tip.empty()) edit->setToolTip(Q(tip));
    return edit;
}

// The combo box selects the item whose text matches the cell's edit text; other editors use Qt's
// default.
void TableSourceDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        box->setCurrentText(index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

// The combo box's current text goes in as EditRole, so it passes through setData and SetCellText
// like typed text.
void TableSourceDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        model->setData(index, box->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

// Sizes each column to its contents, then clamps it between its minimum and the widest allowed,
// half the viewport but at least 80. For example, a 600 pixel viewport gives 300: a 40 pixel
// column with minimum 120 becomes 120, a 500 pixel one becomes 300. Columns without a given
// minimum use 0.
void FitColumns(QTableView& table, const std::vector<int>& minimum_widths, int stretch) {
    QHeaderView& header = *table.horizontalHeader();
    header.setStretchLastSection(false);
    const int columns = table.model() ? table.model()->columnCount() : 0;
    for (int c = 0; c < columns; ++c) header.setSectionResizeMode(c, QHeaderView::Interactive);
    table.resizeColumnsToContents();
    // Taking the smaller of minimum and widest keeps clamp's lower bound from exceeding its upper
    // one, as std::clamp requires; a minimum of 400 there gives exactly 300.
    const int widest = std::max(80, table.viewport()->width() / 2);
    for (int c = 0; c < columns; ++c) {
        const int minimum = c < static_cast<int>(minimum_widths.size()) ? minimum_widths[static_cast<size_t>(c)] : 0;
        table.setColumnWidth(c, std::clamp(table.columnWidth(c), std::min(minimum, widest), widest));
    }
    // The stretch column is set after the widths; an index out of range, such as -1, leaves every
    // column interactive.
    if (stretch >= 0 && stretch < columns) header.setSectionResizeMode(stretch, QHeaderView::Stretch);
    QHeaderView& rows = *table.verticalHeader();
    rows.setSectionResizeMode(QHeaderView::Fixed);
    // Rows get a fixed height of the font's height plus 6 pixels.
    rows.setDefaultSectionSize(table.fontMetrics().height() + 6);
}

}  // namespace tarvik::gui
