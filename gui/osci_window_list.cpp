// The oscilloscope's list of time and values, as a tab and as a view.
#include "gui/osci_window_list.h"

#include <QAbstractTableModel>
#include <QHeaderView>

#include "devices/model.h"
#include "scope/chan_data.h"
#include "scope/osci_client.h"
#include "scope/osci_service.h"

namespace tarvik::gui {

// Adapts a TPlotListModel to Qt without owning it. Every change is a full reset, so views never
// keep stale rows or columns.
class OsciListTableModel final : public QAbstractTableModel {
public:
    // The pointer is swapped inside a reset, so attached views requery every count and cell.
    void SetList(const scope::TPlotListModel* list) {
        beginResetModel();
        list_ = list;
        endResetModel();
    }
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !list_ ? 0 : list_->RowCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        // With no rows there are no columns either, so an empty list shows no header.
        return parent.isValid() || !list_ || list_->RowCount() == 0 ? 0 : list_->ColumnCount();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!list_ || role != Qt::DisplayRole) return {};
        return QString::fromStdString(list_->Cell(index.row(), index.column()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole) return {};
        // Rows are labelled by their index, starting at 0.
        if (orientation == Qt::Vertical) return section;
        return list_ ? QString::fromStdString(list_->Header(section)) : QVariant();
    }

private:
    const scope::TPlotListModel* list_ = nullptr;
};

OsciListPanel::OsciListPanel(QWidget* parent) : QTableView(parent), table_model_(new OsciListTableModel) {
    setObjectName("OsciList");
    // Parented to the panel, so Qt deletes the table model with the panel.
    table_model_->setParent(this);
    setModel(table_model_);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

OsciListPanel::~OsciListPanel() = default;

void OsciListPanel::SetModel(const scope::TPlotModel* plot) {
    // The table model lets go of the old list before that list is destroyed on the next line.
    table_model_->SetList(nullptr);
    list_ = plot ? std::make_unique<scope::TPlotListModel>(*plot) : nullptr;
    Refresh();
}

void OsciListPanel::Refresh() {
    // The list recomputes from its plot model, then the table resets over it.
    if (list_) list_->Refresh();
    table_model_->SetList(list_.get());
}

OsciListView::OsciListView(TApplicationViewFactory& factory, OsciViewContext context)
    : TApplicationView(factory), context_(std::move(context)), panel_(std::make_unique<OsciListPanel>()) {
    // Every provider update (recordings, loads, removal) reruns ShowData.
    service_client_.OnUpdate = [this](devices::TServiceClient&) { ShowData(); };
}

OsciListView::~OsciListView() {
    if (service_client_.IsConnected()) service_client_.Disconnect();
}

void OsciListView::ShowData() {
    scope::TOsciClient* client = context_.devices ? FindOsciClient(context_.devices(), device_, name_) : nullptr;
    // A missing client gives zero channels, and so an empty list.
    const int channels = client ? client->ChannelCount() : 0;
    // A new plot model is built only when the channel count changes. For example, a client going
    // from 4 to 2 channels gets a fresh two-channel model.
    if (!plot_ || plot_->ChannelCount() != channels) {
        plot_ = std::make_unique<scope::TPlotModel>(channels);
        panel_->SetModel(plot_.get());
    }
    plot_->ClearTraces();
    // Only channels switched on, and only when the client has data, get a trace. The others stay
    // cleared.
    for (int c = 0; client && client->HasData() && c < channels; ++c)
        if (client->Channel(c).ChannelOn) plot_->SetTrace(c, scope::PlotTraceOf(client->Channel(c)));
    panel_->Refresh();
}

void OsciListView::ViewEvent(TEvent event, const std::any&) {
    switch (event) {
        case TEvent::Attached: {
            device_ = Variables() ? Variables()("DeviceName") : std::string();
            name_ = Item() ? Item()->caption : std::string();
            // A device without the service leaves the view unconnected, but ShowData still runs
            // and shows an empty list.
            if (scope::TOsciService* service = context_.devices ? FindOsciServiceOf(context_.devices(), device_) : nullptr)
                service_client_.Connect(service->Provider());
            ShowData();
            break;
        }
        case TEvent::Detached:
        case TEvent::Destroyed:
            // Names are cleared before ShowData, so the lookup fails and the list empties.
            if (service_client_.IsConnected()) service_client_.Disconnect();
            device_.clear();
            name_.clear();
            ShowData();
            break;
        case TEvent::DataHandedOver:
        case TEvent::Released:
        case TEvent::Created:
            break;
    }
}

std::unique_ptr<TApplicationView> OsciListViewFactory::CreateView() {
    return std::make_unique<OsciListView>(*this, context_);
}

}  // namespace tarvik::gui
