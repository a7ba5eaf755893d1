// The oscilloscope window: one oscilloscope of a device shown in the project window's right-hand
// area. Buttons Start, Stop, Abort, Settings..., Export CSV..., Load, Save, Fit and Undo Zoom; a
// "Graph" tab with the graph (OsciPlot), the cursor readout and the axis table
// (OsciChannelTable); a "List" tab of time and values; a status line. The window follows its
// oscilloscope through the service's provider (recordings, loads, removal) and the client's
// status and record-state callbacks, and keeps the display settings in step with its axes.
// OsciGraphViewFactory makes the views the oscilloscope tree items carry.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "devices/service.h"
#include "gui/application_view.h"
#include "runtime/observer.h"
#include "scope/plot_model.h"

class QLabel;
class QPushButton;
class QSplitter;
class QTabWidget;
class QVBoxLayout;

namespace tarvik::devices {
class TDeviceManager;
}
namespace tarvik::units {
class TUnitManager;
}
namespace tarvik::scope {
class TOsciClient;
class TOsciService;
class TOsciVariableLookup;
}  // namespace tarvik::scope

namespace tarvik::gui {

class OsciChannelTable;
class OsciListPanel;
class OsciPlot;

// What the oscilloscope views need of the application.
struct OsciViewContext {
    std::function<devices::TDeviceManager&()> devices;
    std::function<units::TUnitManager*()> units;
};

// The oscilloscope service of a device and one of its oscilloscopes by name; nullptr when either
// is gone.
scope::TOsciService* FindOsciServiceOf(devices::TDeviceManager& devices, const std::string& device);
scope::TOsciClient* FindOsciClient(devices::TDeviceManager& devices, const std::string& device,
                                   const std::string& name);

class OsciWindow final : public QWidget {
    Q_OBJECT
public:
    explicit OsciWindow(OsciViewContext context, QWidget* parent = nullptr);
    ~OsciWindow() override;

    // Shows the named oscilloscope of a device (empty names: none) and follows it.
    void SetOscilloscope(const std::string& device, const std::string& name);
    // The oscilloscope shown, looked up afresh; nullptr when there is none.
    scope::TOsciClient* Client() const;
    // The variables of the oscilloscope's device, for the settings; nullptr without its service.
    const scope::TOsciVariableLookup* Lookup() const;
    // Takes the oscilloscope's recorded data, captions and trigger into the model and redraws.
    void ShowData();
    // Graph, table, readout, list and buttons from the model and the oscilloscope.
    void Redraw();

    scope::TPlotModel& Model() noexcept { return *model_; }
    OsciPlot* Plot() const noexcept { return plot_; }
    OsciChannelTable* Table() const noexcept { return table_; }
    OsciListPanel* List() const noexcept { return list_; }
    QTabWidget* Tabs() const noexcept { return tabs_; }
    QLabel* Status() const noexcept { return status_; }
    QLabel* Readout() const noexcept { return readout_; }
    // By caption: "Start", "Stop", "Abort", "Settings...", "Export CSV...", "Load", "Save", "Fit",
    // "Undo Zoom".
    QPushButton* Button(const QString& caption) const;

    // How a file is chosen (a file dialog unless a test replaces it); "" when cancelled.
    std::function<QString(QWidget* parent, const QString& caption, const QString& filter, bool save)> ChooseFile;
    // How the settings dialog runs (modal unless a test replaces it); true when confirmed.
    std::function<bool(QWidget* dialog)> RunDialog;

private:
    void Start();
    void Stop();
    void Abort();
    void EditSettings();
    void ExportCsv();
    void Load();
    void Save();
    void Fit();
    void UndoZoom();
    // The axes changed (zoom, table): into the display settings, then redrawn.
    void ViewChanged();
    // Runs a button's action; a failure is shown in a message box.
    void Guarded(const std::function<void()>& action);
    void Bind(scope::TOsciClient* client);
    void Unbind();
    // A model (and graph and table) for this many channels.
    void Rebuild(int channels);
    void LoadDisplay(scope::TOsciClient& client);
    void UpdateButtons();
    void SetStatus(const std::string& text);

    OsciViewContext context_;
    std::string device_;
    std::string name_;
    scope::TOsciClient* bound_ = nullptr;
    // The shown oscilloscope's status and record state, followed beside its other users.
    runtime::TSubscription on_status_;
    runtime::TSubscription on_record_state_;
    devices::TServiceClient service_client_;
    std::unique_ptr<scope::TPlotModel> model_;
    QVBoxLayout* graph_layout_;
    QWidget* graph_page_;
    QSplitter* splitter_ = nullptr;
    OsciPlot* plot_ = nullptr;
    OsciChannelTable* table_ = nullptr;
    OsciListPanel* list_;
    QTabWidget* tabs_;
    QLabel* status_;
    QLabel* readout_;
    std::vector<QPushButton*> buttons_;
};

class OsciGraphView final : public TApplicationView {
public:
    OsciGraphView(TApplicationViewFactory& factory, OsciViewContext context);
    ~OsciGraphView() override;
    QWidget* Panel() override;
    OsciWindow& Window() const noexcept { return *window_; }

protected:
    void ViewEvent(TEvent event, const std::any& data) override;

private:
    std::unique_ptr<OsciWindow> window_;
};

class OsciGraphViewFactory final : public TApplicationViewFactory {
public:
    explicit OsciGraphViewFactory(OsciViewContext context) : context_(std::move(context)) {}

protected:
    std::unique_ptr<TApplicationView> CreateView() override;

private:
    OsciViewContext context_;
};

}  // namespace tarvik::gui
