// The parameter view: the table of one parameter directory's values in the project window's
// right-hand area, with "Write", "Revert" and "Refresh", the value format and unit system
// choices, the details switch, a filter, the progress of a running procedure and the failures of
// the last one. ParameterViewFactory makes them; directory nodes carry it.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "gui/application_view.h"
#include "params/parameter_view_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;
class QTimer;

namespace tarvik::devices {
class TDeviceManager;
}
namespace tarvik::params {
class TParameterManager;
}
namespace tarvik::units {
class TUnitManager;
}

namespace tarvik::gui {

class TableSourceModel;

// What a parameter view needs of the application.
struct ParameterViewContext {
    std::function<devices::TDeviceManager&()> devices;
    std::function<units::TUnitManager*()> units;
    std::function<params::TParameterManager*()> settings;
    // The UPID display mode is "HEX".
    std::function<bool()> upid_hex;
};

class ParameterView final : public QObject, public TApplicationView {
    Q_OBJECT
public:
    ParameterView(TApplicationViewFactory& factory, ParameterViewContext context);
    ~ParameterView() override;

    QWidget* Panel() override { return panel_.get(); }
    // The table shown; nullptr while detached or when the node has no parameters.
    params::TParameterViewModel* Model() const noexcept { return model_.get(); }
    // Adds a row's parameter to the device's "User Defined" variables (the table's context menu
    // "Watch in Variables"); answers what happened, for the status line.
    std::string WatchInVariables(int row);

protected:
    void ViewEvent(TEvent event, const std::any& data) override;
    std::any ViewData() const override;

private:
    void Open();
    void Close();
    void Redraw();
    void ShowStatus();
    void ApplyColumns();

    ParameterViewContext context_;
    std::unique_ptr<QWidget> panel_;
    TableSourceModel* table_model_;
    QTableView* table_;
    QPushButton* write_;
    QPushButton* revert_;
    QPushButton* refresh_;
    QComboBox* format_;
    QComboBox* units_;
    QCheckBox* details_;
    QLineEdit* filter_;
    QLabel* status_;
    QListWidget* messages_;
    QTimer* progress_;
    std::unique_ptr<params::TParameterViewSource> source_;
    std::unique_ptr<params::TParameterViewModel> model_;
    bool updating_controls_ = false;
    // The row count the columns were last fitted to.
    int fitted_rows_ = -1;
};

class ParameterViewFactory final : public TApplicationViewFactory {
public:
    explicit ParameterViewFactory(ParameterViewContext context) : context_(std::move(context)) {}

protected:
    std::unique_ptr<TApplicationView> CreateView() override;

private:
    ParameterViewContext context_;
};

}  // namespace tarvik::gui
