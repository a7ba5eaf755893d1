// The Qt side of the parameter view's table: a table model over TParameterViewModel and the
// delegate that edits its Value column (a drop-down of the members for choices, text limited to
// the string's length, check boxes through the check state).
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include "params/parameter_view_model.h"

namespace tarvik::gui {

class ParameterTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ParameterTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // The table shown; nullptr shows nothing. The model stays the caller's.
    void SetModel(params::TParameterViewModel* model);
    params::TParameterViewModel* Model() const noexcept { return model_; }
    // Redraws after the model changed (its row or column count may have changed).
    void Redraw();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    params::TParameterViewModel* model_ = nullptr;
    int rows_ = 0;
    int columns_ = 0;
};

class ParameterValueDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ParameterValueDelegate(ParameterTableModel& table, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), table_(table) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    ParameterTableModel& table_;
};

}  // namespace tarvik::gui
