// The views of a device's "Errors" and "Messages" nodes: "Read", "Clear", "Save Errors" or "Save
// Messages" and the controller time above the log's table (sorted by a click on a header), the
// chosen entry's properties and help text beside it, and the last failure in the status line.
// A thin window over logs::TLogViewModel; the first showing of a node of an online device reads
// its log.
#pragma once

#include <QWidget>
#include <any>
#include <functional>
#include <memory>
#include <string>

#include "gui/application_view.h"
#include "logs/log_geometry.h"

class QLabel;
class QPushButton;
class QTableView;
class QTextBrowser;
class QTreeWidget;

namespace tarvik::devices {
class TDeviceManager;
}
namespace tarvik::logs {
class TLogViewModel;
}

namespace tarvik::gui {

class TableSourceModel;

// What the log views need of the application.
struct LogViewContext {
    std::function<devices::TDeviceManager&()> devices;
    // The language of the help texts.
    std::function<std::string()> language;
};

class LogWindow final : public QWidget {
    Q_OBJECT
public:
    LogWindow(LogViewContext context, logs::TLogKind kind, QWidget* parent = nullptr);
    ~LogWindow() override;

    // Shows the log of a device (empty: none); answers whether the device has the service.
    bool SetDevice(const std::string& device);
    // nullptr while no log is shown.
    logs::TLogViewModel* Model() const noexcept { return model_.get(); }
    QTableView* Table() const noexcept { return table_; }
    QTreeWidget* Properties() const noexcept { return properties_; }
    QTextBrowser* Help() const noexcept { return help_; }
    QLabel* Time() const noexcept { return time_; }
    QLabel* Status() const noexcept { return status_; }
    // By caption: "Read", "Clear", "Save Errors" or "Save Messages".
    QPushButton* Button(const QString& caption) const;

    // How the file to save is chosen (a file dialog unless a test replaces it); "" when cancelled.
    std::function<QString(QWidget* parent, const QString& caption, const QString& filter)> ChooseFile;

private:
    void Redraw();
    void ShowEntry();
    void Save();

    LogViewContext context_;
    logs::TLogKind kind_;
    std::unique_ptr<logs::TLogViewModel> model_;
    TableSourceModel* table_model_;
    QTableView* table_;
    QTreeWidget* properties_;
    QTextBrowser* help_;
    QLabel* time_;
    QLabel* status_;
    QPushButton* read_;
    QPushButton* clear_;
    QPushButton* save_;
};

class LogView final : public TApplicationView {
public:
    LogView(TApplicationViewFactory& factory, LogViewContext context, logs::TLogKind kind);
    ~LogView() override;
    QWidget* Panel() override;
    LogWindow& Window() const noexcept { return *window_; }

protected:
    void ViewEvent(TEvent event, const std::any& data) override;
    // Whether the node was shown before.
    std::any ViewData() const override { return shown_; }

private:
    std::unique_ptr<LogWindow> window_;
    bool shown_ = false;
};

class LogViewFactory final : public TApplicationViewFactory {
public:
    LogViewFactory(LogViewContext context, logs::TLogKind kind) : context_(std::move(context)), kind_(kind) {}

protected:
    std::unique_ptr<TApplicationView> CreateView() override;

private:
    LogViewContext context_;
    logs::TLogKind kind_;
};

}  // namespace tarvik::gui
