// The parameter view's Qt table model and value delegate.
#include "gui/parameter_table.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <algorithm>

namespace tarvik::gui {

namespace {

// Only this column is ever editable, checkable or given an editor of its own.
constexpr int kValueColumn = static_cast<int>(params::TViewColumn::Value);

QString Q(const std::string& text) { return QString::fromStdString(text); }

QColor StateColour(const params::TRowMarks& marks) {
    // A refused row shows the same red as a failed one, whatever its state.
    if (marks.refused) return QColor(255, 215, 215);
    switch (marks.state) {
        case params::TRowState::Staged: return QColor(255, 244, 200);
        case params::TRowState::Written: return QColor(215, 245, 215);
        case params::TRowState::Failed: return QColor(255, 215, 215);
        case params::TRowState::Plain: break;
    }
    // An invalid colour for plain rows, which data turns into no background at all.
    return {};
}

}  // namespace

void ParameterTableModel::SetModel(params::TParameterViewModel* model) {
    beginResetModel();
    model_ = model;
    // The counts are cached so that Redraw can tell a change of shape from a change of contents.
    rows_ = model_ ? model_->RowCount() : 0;
    columns_ = model_ ? model_->ColumnCount() : 0;
    endResetModel();
}

void ParameterTableModel::Redraw() {
    const int rows = model_ ? model_->RowCount() : 0;
    const int columns = model_ ? model_->ColumnCount() : 0;
    // Any change in rows or columns, such as 10 rows becoming 12, resets the whole table, closing
    // any open editor.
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

// A flat table: no index has children.
int ParameterTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int ParameterTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant ParameterTableModel::data(const QModelIndex& index, int role) const {
    // The model may have lost its rows (the service went) before this table was redrawn.
    if (!model_ || !index.isValid() || index.row() >= std::min(rows_, model_->RowCount()) || index.column() >= columns_)
        return {};
    const int row = index.row();
    const auto column = static_cast<params::TViewColumn>(index.column());
    const bool value_cell = index.column() == kValueColumn;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return Q(model_->CellText(row, column));
        case Qt::CheckStateRole:
            // A check box appears only in value cells of Boolean parameters. The text "True" is
            // checked and any other text unchecked.
            if (!value_cell || params::ValueKindOf(model_->RowParameter(row)) != params::TValueKind::Boolean) return {};
            return model_->CellText(row, column) == "True" ? Qt::Checked : Qt::Unchecked;
        case Qt::ToolTipRole: return Q(model_->ToolTip(row));
        case Qt::ForegroundRole:
            // Invalid rows are greyed, whatever their state colour.
            if (model_->Marks(row).invalid) return QBrush(Qt::gray);
            return {};
        case Qt::BackgroundRole: {
            const QColor colour = StateColour(model_->Marks(row));
            return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
        }
        case Qt::FontRole:
            // Bold marks only the value cell of a row whose value differs.
            if (value_cell && model_->Marks(row).differs) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            return {};
        default: return {};
    }
}

bool ParameterTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!model_ || index.column() != kValueColumn || index.row() >= std::min(rows_, model_->RowCount())) return false;
    // A toggled check box is written as the text "True" or "False", the same form a typed value
    // takes. Edit's answer tells Qt whether the value took.
    if (role == Qt::CheckStateRole)
        return model_->Edit(index.row(), value.toInt() == Qt::Checked ? "True" : "False");
    if (role == Qt::EditRole) return model_->Edit(index.row(), value.toString().toStdString());
    return false;
}

Qt::ItemFlags ParameterTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // While the model is busy, no cell can be edited or checked.
    if (!model_ || index.column() != kValueColumn || index.row() >= std::min(rows_, model_->RowCount()) || model_->Busy())
        return flags;
    // Check rows are toggled in place, while Choice and Text rows open the delegate's editor;
    // ReadOnly rows get only the base flags.
    switch (model_->Editor(index.row())) {
        case params::TEditorKind::Check: return flags | Qt::ItemIsUserCheckable;
        case params::TEditorKind::Choice:
        case params::TEditorKind::Text: return flags | Qt::ItemIsEditable;
        case params::TEditorKind::ReadOnly: break;
    }
    return flags;
}

QVariant ParameterTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Other roles, vertical headers and out-of-range sections fall back to Qt's defaults.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= params::kViewColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString(params::ViewColumnCaption(static_cast<params::TViewColumn>(section)));
}

QWidget* ParameterValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const {
    params::TParameterViewModel* model = table_.Model();
    // Cells outside the value column, or a table without a model, get Qt's default editor.
    if (!model || index.column() != kValueColumn) return QStyledItemDelegate::createEditor(parent, option, index);
    if (model->Editor(index.row()) == params::TEditorKind::Choice) {
        auto* box = new QComboBox(parent);
        box->setObjectName("ChoiceEditor");
        // The combo holds the choices' captions, and the caption itself is what gets written back.
        for (const params::TChoice& choice : model->Choices(index.row())) box->addItem(Q(choice.caption));
        return box;
    }
    auto* edit = new QLineEdit(parent);
    edit->setObjectName("ValueEditor");
    // A positive maximum length limits typing; zero or less leaves the line edit unlimited.
    if (const int length = model->MaxLength(index.row()); length > 0) edit->setMaxLength(length);
    edit->setToolTip(Q(model->ToolTip(index.row())));
    return edit;
}

void ParameterValueDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // The combo is not editable, so a text matching no caption leaves its first item selected.
        box->setCurrentText(index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void ParameterValueDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // The chosen caption goes through setData as EditRole text, just like a typed value.
        model->setData(index, box->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

}  // namespace tarvik::gui
