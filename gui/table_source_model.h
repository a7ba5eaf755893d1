// The one Qt side of every GUI-free table (values/table_source.h): a table model that shows a
// TTableSource's cells, headers, check boxes, tool tips and state colours and hands entries back
// to it, and the delegate that edits a cell as the source says (a drop-down of its choices, or
// text limited to its length).
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

class QTableView;
#include <functional>
#include <vector>

#include "values/table_source.h"

namespace tarvik::gui {

class TableSourceModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableSourceModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // The table shown; nullptr shows nothing. The source stays the caller's.
    void SetSource(values::TTableSource* source);
    values::TTableSource* Source() const noexcept { return source_; }
    // Redraws after the source changed (its row or column count may have changed).
    void Redraw();
    // Told the cell and reason of an entry of an editable cell that the source refused.
    std::function<void(const QModelIndex&, const QString&)> OnRefused;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

Q_SIGNALS:
    // The source took a user's entry.
    void Edited(int row, int column);

private:
    bool Valid(const QModelIndex& index) const;
    values::TTableSource* source_ = nullptr;
    int rows_ = 0;
    int columns_ = 0;
};

// Sizes a table's columns to their contents, none narrower than `minimum_widths` gives (pixels;
// missing entries 0) nor wider than half the view, the `stretch` column taking what is left;
// every row one line high.
void FitColumns(QTableView& table, const std::vector<int>& minimum_widths, int stretch);

class TableSourceDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TableSourceDelegate(TableSourceModel& table, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), table_(table) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    TableSourceModel& Table() const noexcept { return table_; }

private:
    TableSourceModel& table_;
};

}  // namespace tarvik::gui
