// The oscilloscope window and its graph view.
#include "gui/osci_window.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <vector>

#include "devices/device_manager.h"
#include "gui/file_filter.h"
#include "gui/osci_channel_table.h"
#include "gui/osci_plot.h"
#include "gui/osci_settings_dialog.h"
#include "gui/osci_window_list.h"
#include "platform/ui.h"
#include "scope/chan_data.h"
#include "scope/osci_csv.h"
#include "scope/osci_file.h"
#include "scope/osci_file_client.h"
#include "scope/osci_service.h"
#include "scope/osci_window_model.h"
#include "units/unit_manager.h"

namespace tarvik::gui {
namespace {

// Caption and pattern joined by "|", turned into a Qt filter by QtFileFilter; Load and Save both
// offer it.
const char* const kTkoFilter = "Oscilloscope files(*.tko)|*.tko";

}  // namespace

// An empty name or a device the manager no longer knows gives nullptr before GetDevice is called;
// otherwise scope::FindOsciService decides whether the device has the service.
scope::TOsciService* FindOsciServiceOf(devices::TDeviceManager& devices, const std::string& device) {
    if (device.empty() || !devices.DeviceExists(device)) return nullptr;
    return scope::FindOsciService(devices.GetDevice(device));
}

scope::TOsciClient* FindOsciClient(devices::TDeviceManager& devices, const std::string& device,
                                   const std::string& name) {
    scope::TOsciService* service = FindOsciServiceOf(devices, device);
    if (!service) return nullptr;
    // A negative index means no oscilloscope by that name, so nullptr is answered instead of
    // indexing the service.
    const int index = service->IndexOfClient(name);
    return index < 0 ? nullptr : &service->Client(index);
}

// Builds the button bar, the "Graph" and "List" tabs and the status line. It installs the default
// ChooseFile and RunDialog, and makes a first model with Rebuild before UpdateButtons, which reads
// model_.
OsciWindow::OsciWindow(OsciViewContext context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
    setObjectName("OsciWindow");
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    // Each caption is the button's text, its object name and the key Button() searches by.
    // UpdateButtons looks buttons up by these same strings, so a caption changed here must change
    // there too.
    const std::pair<const char*, void (OsciWindow::*)()> actions[] = {
        {"Start", &OsciWindow::Start},        {"Stop", &OsciWindow::Stop},
        {"Abort", &OsciWindow::Abort},        {"Settings...", &OsciWindow::EditSettings},
        {"Export CSV...", &OsciWindow::ExportCsv}, {"Load", &OsciWindow::Load},
        {"Save", &OsciWindow::Save},          {"Fit", &OsciWindow::Fit},
        {"Undo Zoom", &OsciWindow::UndoZoom},
    };
    for (const auto& [caption, action] : actions) {
        auto* button = new QPushButton(caption);
        button->setObjectName(caption);
        // Every click runs through Guarded, so an exception from the action becomes a message box,
        // and the buttons are updated after success or failure alike.
        connect(button, &QPushButton::clicked, this, [this, action] { Guarded([this, action] { (this->*action)(); }); });
        bar->addWidget(button);
        buttons_.push_back(button);
    }
    bar->addStretch();
    layout->addLayout(bar);

    tabs_ = new QTabWidget;
    tabs_->setObjectName("OsciTabs");
    graph_page_ = new QWidget;
    graph_layout_ = new QVBoxLayout(graph_page_);
    graph_layout_->setContentsMargins(0, 0, 0, 0);
    // The readout is laid out by Rebuild, under the graph inside the splitter, not on the graph
    // page directly.
    readout_ = new QLabel;
    readout_->setObjectName("CursorReadout");
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tabs_->addTab(graph_page_, "Graph");
    list_ = new OsciListPanel;
    tabs_->addTab(list_, "List");
    layout->addWidget(tabs_, 1);
    status_ = new QLabel;
    status_->setObjectName("OsciStatus");
    layout->addWidget(status_);

    // Empty strings come back when the user cancels. The save flag picks the save dialog over the
    // open dialog.
    ChooseFile = [](QWidget* parent, const QString& caption, const QString& filter, bool save) {
        return save ? QFileDialog::getSaveFileName(parent, caption, {}, filter)
                    : QFileDialog::getOpenFileName(parent, caption, {}, filter);
    };
    // The widget passed must be a QDialog. The answer is true only when exec() ends with Accepted.
    RunDialog = [](QWidget* dialog) { return static_cast<QDialog*>(dialog)->exec() == QDialog::Accepted; };
    // Provider updates (recordings, loads, removal) all land in ShowData, which also rebinds when
    // the client under the name has changed.
    service_client_.OnUpdate = [this](devices::TServiceClient&) { ShowData(); };
    // The model must exist before UpdateButtons, which asks it whether a zoom can be undone.
    Rebuild(scope::TDisplaySettings::kChannelAxes);
    UpdateButtons();
}

OsciWindow::~OsciWindow() {
    // Unbinding first stops provider updates and client callbacks from reaching a window being
    // torn down.
    Unbind();
    // The graph and the axis table read the plot model to the last: they go before it does.
    delete splitter_;
}

// An unchanged channel count keeps the model, its zoom history and its widgets. Otherwise
// everything is rebuilt.
void OsciWindow::Rebuild(int channels) {
    if (model_ && model_->ChannelCount() == channels) return;
    // Deleting the old splitter also deletes the old plot and table, which read the old model.
    // They go before the model is replaced on the next lines.
    readout_->setParent(nullptr);  // kept: the old splitter takes its graph and table with it
    delete splitter_;
    model_ = std::make_unique<scope::TPlotModel>(channels);
    model_->ResetCursors();
    plot_ = new OsciPlot(*model_);
    table_ = new OsciChannelTable(*model_);
    splitter_ = new QSplitter(Qt::Vertical);
    splitter_->setObjectName("OsciSplitter");
    splitter_->addWidget(plot_);
    auto* lower = new QWidget;
    auto* lower_layout = new QVBoxLayout(lower);
    lower_layout->setContentsMargins(0, 0, 0, 0);
    lower_layout->addWidget(readout_);
    lower_layout->addWidget(table_, 1);
    splitter_->addWidget(lower);
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({520, 260});
    graph_layout_->addWidget(splitter_);
    connect(plot_, &OsciPlot::ViewChanged, this, &OsciWindow::ViewChanged);
    connect(table_, &OsciChannelTable::Edited, this, &OsciWindow::ViewChanged);
    // Row 0 of the axis table is not a channel, so row r labels channel r-1; for example, row 3
    // selects channel 2.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (current.row() >= 1) plot_->SetLabelChannel(current.row() - 1);
    });
    // The list panel must drop its list over the old model, which has just been replaced.
    list_->SetModel(model_.get());
}

QPushButton* OsciWindow::Button(const QString& caption) const {
    for (QPushButton* button : buttons_)
        if (button->text() == caption) return button;
    // An unknown caption gives nullptr.
    return nullptr;
}

scope::TOsciClient* OsciWindow::Client() const {
    // The client is looked up again on each call, so a removed device or oscilloscope yields
    // nullptr instead of a stale pointer. It is also nullptr when the context has no device
    // manager.
    return context_.devices ? FindOsciClient(context_.devices(), device_, name_) : nullptr;
}

const scope::TOsciVariableLookup* OsciWindow::Lookup() const {
    scope::TOsciService* service = context_.devices ? FindOsciServiceOf(context_.devices(), device_) : nullptr;
    return service ? &service->VariableLookup() : nullptr;
}

// Empty names find no service and no client, so the window disconnects and shows an empty graph.
void OsciWindow::SetOscilloscope(const std::string& device, const std::string& name) {
    Unbind();
    device_ = device;
    name_ = name;
    if (scope::TOsciService* service = context_.devices ? FindOsciServiceOf(context_.devices(), device_) : nullptr)
        service_client_.Connect(service->Provider());
    scope::TOsciClient* client = Client();
    // Binding nullptr still sets bound_, so ShowData can later tell when a client appears under
    // the name.
    Bind(client);
    if (client) LoadDisplay(*client);
    ShowData();
}

// The subscriptions live in members that Unbind resets. The current status text is shown at once
// rather than waiting for the next change.
void OsciWindow::Bind(scope::TOsciClient* client) {
    bound_ = client;
    if (!client) return;
    on_status_ = client->OnStatusText.Subscribe([this](const std::string& text) { SetStatus(text); });
    on_record_state_ = client->OnRecordState.Subscribe([this](int) { UpdateButtons(); });
    SetStatus(client->StatusText());
}

// Runs before every rebind and in the destructor, so at most one provider connection and one pair
// of subscriptions exist.
void OsciWindow::Unbind() {
    if (service_client_.IsConnected()) service_client_.Disconnect();
    on_status_.Reset();
    on_record_state_.Reset();
    bound_ = nullptr;
}

void OsciWindow::LoadDisplay(scope::TOsciClient& client) {
    // The count is at least 1, so a client reporting zero channels still gets a one-channel model.
    Rebuild(std::max(client.ChannelCount(), 1));
    model_->LoadDisplay(client.Display());
    // Without a unit manager or a "Time" base unit, time is null, and TimeUnitsOf and
    // ChooseTimeUnit work from that.
    const units::TBaseUnit* time = context_.units && context_.units() ? context_.units()->GetBaseUnit("Time") : nullptr;
    std::vector<scope::TPlotTimeUnit> units = scope::TimeUnitsOf(time);
    model_->SetTimeUnit(scope::ChooseTimeUnit(units, client.Display().AxisXInfo.DispUnit));
    table_->SetTimeUnits(std::move(units));
    model_->ResetCursors();
}

void OsciWindow::ShowData() {
    scope::TOsciClient* client = Client();
    // A pointer differing from bound_ means the oscilloscope was removed or replaced. The window
    // then reconnects and rebinds before reading data.
    if (client != bound_) {  // removed, or another one under the name
        Unbind();
        if (scope::TOsciService* service = context_.devices ? FindOsciServiceOf(context_.devices(), device_) : nullptr)
            service_client_.Connect(service->Provider());
        Bind(client);
        if (client) LoadDisplay(*client);
    }
    // Traces are cleared first, so a vanished client leaves an empty graph and empty captions.
    model_->ClearTraces();
    std::vector<std::string> captions;
    if (client) {
        // The channel count can change between recordings. The model is rebuilt to match before
        // TakeRecording fills it.
        if (client->ChannelCount() != model_->ChannelCount()) LoadDisplay(*client);
        captions = scope::TakeRecording(*model_, *client);
    }
    table_->SetCaptions(std::move(captions));
    Redraw();
}

void OsciWindow::Redraw() {
    // The table, graph, readout and list are all refreshed from the same model. The buttons come
    // last because the undo-zoom state may have changed.
    table_->Refresh();
    plot_->update();
    const std::vector<std::string> lines = model_->ReadoutText();
    QStringList text;
    for (const std::string& line : lines) text << QString::fromStdString(line);
    readout_->setText(text.join('\n'));
    list_->Refresh();
    UpdateButtons();
}

void OsciWindow::UpdateButtons() {
    // A null client is passed through RunInfoOf, and scope::OsciButtons decides every button's
    // state. "Fit" has no entry here, so it stays enabled.
    const scope::TOsciButtons enabled = scope::OsciButtons(scope::RunInfoOf(Client()), model_->CanUndoZoom());
    Button("Start")->setEnabled(enabled.start);
    Button("Start")->setToolTip(QString::fromStdString(enabled.startHint));
    Button("Stop")->setEnabled(enabled.stop);
    Button("Abort")->setEnabled(enabled.abort);
    Button("Settings...")->setEnabled(enabled.settings);
    Button("Export CSV...")->setEnabled(enabled.exportCsv);
    Button("Load")->setEnabled(enabled.load);
    Button("Save")->setEnabled(enabled.save);
    Button("Undo Zoom")->setEnabled(enabled.undoZoom);
}

void OsciWindow::SetStatus(const std::string& text) {
    status_->setText(QString::fromStdString(text));
    UpdateButtons();
}

void OsciWindow::Guarded(const std::function<void()>& action) {
    try {
        // Only std::exception is caught and shown. UpdateButtons runs after either outcome.
        action();
    } catch (const std::exception& e) {
        platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, e.what(), {platform::TMsgDlgButton::OK});
    }
    UpdateButtons();
}

void OsciWindow::ViewChanged() {
    // The model's axes are stored into the client's display settings, so they travel with it.
    // Without a client the view is only redrawn.
    if (scope::TOsciClient* client = Client()) model_->StoreDisplay(client->Display());
    Redraw();
}

void OsciWindow::Start() {
    if (scope::TOsciClient* client = Client()) client->Request();
}

void OsciWindow::Stop() {
    if (scope::TOsciClient* client = Client()) client->Stop();
}

void OsciWindow::Abort() {
    if (scope::TOsciClient* client = Client()) client->Abort();
}

void OsciWindow::EditSettings() {
    scope::TOsciClient* client = Client();
    if (!client) return;
    const units::TBaseUnit* time = context_.units && context_.units() ? context_.units()->GetBaseUnit("Time") : nullptr;
    // The dialog edits the client's settings through a copy. Its time units follow the unit
    // manager's "Time" base unit, or seconds without one.
    QtOsciSettingsDialog dialog(client->Settings(), time, Lookup(), this);
    RunDialog(&dialog);
}

void OsciWindow::ExportCsv() {
    scope::TOsciClient* client = Client();
    if (!client) return;
    const QString path = ChooseFile(this, "Export CSV", QtFileFilter(scope::kOsciCsvFilter), true);
    // An empty path means the user cancelled, and nothing is written.
    if (path.isEmpty()) return;
    // The chosen path passes through WithExtension with the CSV extension. The status then reports
    // that resulting name.
    const std::string file = scope::WithExtension(path.toStdString(), scope::kOsciCsvExt);
    scope::ExportClientCsv(*client, file);
    SetStatus("Exported to " + file);
}

void OsciWindow::Load() {
    scope::TOsciClient* client = Client();
    if (!client) return;
    const QString path = ChooseFile(this, "Load", QtFileFilter(kTkoFilter), false);
    if (path.isEmpty()) return;
    scope::LoadClientFile(*client, path.toStdString());
    // The display settings are reread after loading before the data is shown, so the axes and
    // channel count follow the loaded client.
    LoadDisplay(*client);
    ShowData();
}

void OsciWindow::Save() {
    scope::TOsciClient* client = Client();
    if (!client) return;
    const QString path = ChooseFile(this, "Save", QtFileFilter(kTkoFilter), true);
    if (path.isEmpty()) return;
    const std::string file = scope::WithExtension(path.toStdString(), scope::kOsciFileExt);
    scope::SaveClientFile(*client, file);
    SetStatus("Saved to " + file);
}

void OsciWindow::Fit() {
    model_->Fit();
    // ViewChanged stores the fitted axes into the display settings and redraws.
    ViewChanged();
}

void OsciWindow::UndoZoom() {
    model_->UndoZoom();
    ViewChanged();
}

OsciGraphView::OsciGraphView(TApplicationViewFactory& factory, OsciViewContext context)
    : TApplicationView(factory), window_(std::make_unique<OsciWindow>(std::move(context))) {}

OsciGraphView::~OsciGraphView() = default;

QWidget* OsciGraphView::Panel() { return window_.get(); }

void OsciGraphView::ViewEvent(TEvent event, const std::any&) {
    switch (event) {
        case TEvent::Attached: {
            // The device comes from the view's "DeviceName" variable and the oscilloscope from the
            // tree item's caption. Each is empty when missing.
            const std::string device = Variables() ? Variables()("DeviceName") : std::string();
            window_->SetOscilloscope(device, Item() ? Item()->caption : std::string());
            break;
        }
        case TEvent::Detached:
        case TEvent::Destroyed:
            // Empty names unbind the window and clear its graph.
            window_->SetOscilloscope({}, {});
            break;
        case TEvent::DataHandedOver:
        case TEvent::Released:
        case TEvent::Created:
            break;
    }
}

std::unique_ptr<TApplicationView> OsciGraphViewFactory::CreateView() {
    // Each view gets its own copy of the factory's context.
    return std::make_unique<OsciGraphView>(*this, context_);
}

}  // namespace tarvik::gui
