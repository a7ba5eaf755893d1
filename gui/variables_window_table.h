// The Qt side of the "Variables" window's table: a table model over TVariablesViewModel and the
// delegate that edits its cells (the value as text or, for Bool items and enumerators shown
// SCALED, a drop-down of the texts they take; the display mode as a drop-down of the four modes).
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <functional>

#include "variables/variables_view_model.h"

namespace tarvik::gui {

class VariablesTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit VariablesTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // The rows shown; nullptr shows nothing. The model stays the caller's.
    void SetModel(variables::TVariablesViewModel* model);
    variables::TVariablesViewModel* Model() const noexcept { return model_; }
    // Redraws after the model changed (its row count may have changed).
    void Redraw();
    // Told the row and message of an entry the item refused.
    std::function<void(const QModelIndex&, const QString&)> OnRefused;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    bool Valid(const QModelIndex& index) const;
    variables::TVariablesViewModel* model_ = nullptr;
    int rows_ = 0;
};

class VariablesCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit VariablesCellDelegate(VariablesTableModel& table, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), table_(table) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    VariablesTableModel& table_;
};

}  // namespace tarvik::gui
