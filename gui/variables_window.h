// The "Variables" window of one device (Services > "&Variables"): the sections the login's level
// sees, the selected section's items with name, caption, value, unit, display mode, type and
// address; values entered in place (a refused text's message shown at its cell), "Read",
// "Write", "Revert" and a periodic refresh with its interval. A thin window over
// TVariablesViewModel; every cycle goes through the variable service's client queue.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;
class QPoint;
class QTimer;

namespace tarvik::devices {
class TDeviceManager;
}
namespace tarvik::variables {
class TVariableService;
class TVariablesViewModel;
class TVariableViewSource;
}  // namespace tarvik::variables

namespace tarvik::gui {

class TableSourceModel;

class VariablesWindow final : public QWidget {
    Q_OBJECT
public:
    // The periodic refresh's interval when the window opens, in milliseconds.
    static constexpr int kDefaultIntervalMs = 500;

    // A top-level window over the device's variable service; shows "No variable service" when
    // the device has none (or no longer has it).
    VariablesWindow(QWidget* parent, devices::TDeviceManager& devices, const std::string& device);
    ~VariablesWindow() override;

    const std::string& Device() const noexcept { return device_; }
    // nullptr when the device has no variable service.
    variables::TVariablesViewModel* Model() const noexcept { return model_.get(); }
    QTableView* Table() const noexcept { return table_; }
    // The message line under the table: the last refused entry, a cycle that could not run.
    QString Message() const;
    // Records the variable of a row on the first free channel of the device's first
    // oscilloscope (the table's context menu "Record in Oscilloscope"); the outcome goes to the
    // status or message line.
    void RecordInOscilloscope(int row);
    // Watch lists (the table's context menu and "Add Item..."): the outcome goes to the status or
    // message line.
    void AddToWatchList(int row, const std::string& list);
    void AddByAddress(const std::string& list, const std::string& name, const std::string& address,
                      const std::string& type);
    void RemoveFromWatchList(int row);

private:
    void Redraw();
    void FillSections();
    void FitTable();
    void ShowRefused(int row, int column, const QString& message);
    void ShowContextMenu(const QPoint& at);
    void AskForAddressItem();
    // The user sections, "User Defined" first.
    QStringList UserSections() const;
    variables::TVariableService* Service() const;

    devices::TDeviceManager& devices_;
    std::string device_;
    std::unique_ptr<variables::TVariableViewSource> source_;
    std::unique_ptr<variables::TVariablesViewModel> model_;
    TableSourceModel* table_model_;
    QComboBox* sections_;
    QTableView* table_;
    QPushButton* read_;
    QPushButton* write_;
    QPushButton* revert_;
    QPushButton* add_;
    QCheckBox* periodic_;
    QSpinBox* interval_;
    QLabel* status_;
    QLabel* message_;
    QTimer* refresh_;
    bool filling_ = false;
    int fitted_rows_ = -1;
    // What the last action from the context menu did, shown after the status.
    std::string notice_;
};

// Shows the device's "Variables" window, one per device: an open one is raised.
VariablesWindow* ShowVariablesWindow(QWidget* parent, devices::TDeviceManager& devices, const std::string& device);

}  // namespace tarvik::gui
