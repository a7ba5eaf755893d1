// The error and message views.
#include "gui/log_view.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "devices/device_manager.h"
#include "gui/file_filter.h"
#include "gui/table_source_model.h"
#include "logs/log_services.h"
#include "logs/log_view_model.h"

namespace tarvik::gui {

// Lays out a button bar with the controller time, then the table beside a vertical splitter of
// properties over help (split 3:2), then the status line. Each button's object name is its
// caption, which is also what Button() matches on.
LogWindow::LogWindow(LogViewContext context, logs::TLogKind kind, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), kind_(kind) {
    setObjectName(kind == logs::TLogKind::Errors ? "ErrorLogWindow" : "MessageLogWindow");
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    read_ = new QPushButton("Read");
    clear_ = new QPushButton("Clear");
    save_ = new QPushButton(kind == logs::TLogKind::Errors ? logs::kSaveErrorsCaption : logs::kSaveMessagesCaption);
    for (QPushButton* button : {read_, clear_, save_}) {
        button->setObjectName(button->text());
        bar->addWidget(button);
    }
    bar->addStretch();
    time_ = new QLabel(logs::kControllerTimeLabel);
    time_->setObjectName("ControllerTime");
    bar->addWidget(time_);
    layout->addLayout(bar);

    table_model_ = new TableSourceModel(this);
    table_ = new QTableView;
    table_->setObjectName("LogTable");
    table_->setModel(table_model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->setWordWrap(false);
    table_->horizontalHeader()->setSectionsClickable(true);
    table_->horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 shows no sort indicator at first. SetDevice passes whatever section the header
    // holds to the model.
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    properties_ = new QTreeWidget;
    properties_->setObjectName("EntryProperties");
    properties_->setColumnCount(2);
    properties_->setHeaderLabels({"Property", "Value"});
    properties_->setRootIsDecorated(false);
    help_ = new QTextBrowser;
    help_->setObjectName("EntryHelp");
    auto* detail = new QSplitter(Qt::Vertical);
    detail->addWidget(properties_);
    detail->addWidget(help_);
    auto* split = new QSplitter;
    split->addWidget(table_);
    split->addWidget(detail);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);
    status_ = new QLabel;
    status_->setObjectName("LogStatus");
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_);

    ChooseFile = [](QWidget* parent, const QString& caption, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, caption, {}, filter);
    };
    connect(read_, &QPushButton::clicked, this, [this] {
        if (model_) model_->Read();
    });
    connect(clear_, &QPushButton::clicked, this, [this] {
        if (model_) model_->Clear();
    });
    connect(save_, &QPushButton::clicked, this, [this] { Save(); });
    // Sorting is done by the log model, not by the table view, which has no sorting of its own
    // enabled. Ascending order is passed as true.
    connect(table_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) {
                if (model_) model_->Sort(column, order == Qt::AscendingOrder);
            });
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ShowEntry(); });
    Redraw();
}

// The table model is detached before the log model is freed, so it never points at a destroyed
// model.
LogWindow::~LogWindow() {
    table_model_->SetSource(nullptr);
    model_.reset();
}

// The current model is always detached and dropped first. So an empty name, an unknown device or a
// device without the service leaves "No log service" showing and returns false.
bool LogWindow::SetDevice(const std::string& device) {
    table_model_->SetSource(nullptr);
    model_.reset();
    devices::TDeviceManager& devices = context_.devices();
    logs::TLogService* service = nullptr;
    if (!device.empty() && devices.DeviceExists(device)) {
        devices::TDevice& d = devices.GetDevice(device);
        // The static_cast gives both branches of the conditional one common pointer type.
        service = kind_ == logs::TLogKind::Errors ? static_cast<logs::TLogService*>(logs::FindErrorsService(d))
                                                  : logs::FindMessagesService(d);
    }
    if (service) {
        model_ = std::make_unique<logs::TLogViewModel>(*service, context_.language);
        // The model is owned by this window, so the captured this outlives every OnChanged call.
        model_->OnChanged = [this] { Redraw(); };
        // The new model takes the header's current column and order, so switching devices keeps
        // the chosen sorting.
        const int column = table_->horizontalHeader()->sortIndicatorSection();
        model_->Sort(column, table_->horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder);
        table_model_->SetSource(model_.get());
    }
    Redraw();
    return service != nullptr;
}

QPushButton* LogWindow::Button(const QString& caption) const {
    for (QPushButton* button : {read_, clear_, save_})
        if (button->text() == caption) return button;
    return nullptr;
}

void LogWindow::Redraw() {
    // The current row is remembered across the refresh and restored only if it is still in range.
    // For example, row 5 survives a refresh to 10 rows but not to 3.
    const int current = table_->currentIndex().row();
    const int rows = table_model_->rowCount();
    table_model_->Redraw();
    // The message (or text) column takes the room the others leave.
    if (table_model_->rowCount() != rows) FitColumns(*table_, {}, 2);
    // "Read" needs a connected and online log, while "Clear" and "Save" need only a connected one.
    // Without a model, all three are disabled.
    const bool shown = model_ && model_->Connected();
    read_->setEnabled(shown && model_->Online());
    clear_->setEnabled(shown);
    save_->setEnabled(shown);
    time_->setText(QString::fromStdString(shown ? model_->TimeLine() : std::string(logs::kControllerTimeLabel)));
    status_->setText(shown ? QString::fromStdString(model_->Status()) : QString("No log service"));
    if (current >= 0 && current < table_model_->rowCount()) table_->setCurrentIndex(table_model_->index(current, 0));
    ShowEntry();
}

void LogWindow::ShowEntry() {
    properties_->clear();
    help_->clear();
    const int row = table_->currentIndex().row();
    // With no current row (-1) or no model, both detail panes stay cleared.
    if (!model_ || row < 0 || row >= model_->RowCount()) return;
    const devices::TPropertyList list = model_->Properties(row);
    // The property list's group name replaces the first column's header caption. Entries of any
    // kind other than read-only string are skipped.
    properties_->headerItem()->setText(0, QString::fromStdString(list.group));
    for (const devices::TPropertyEntry& entry : list.entries) {
        if (entry.kind != devices::TPropertyKind::ReadOnlyString) continue;
        new QTreeWidgetItem(properties_, {QString::fromStdString(entry.name), QString::fromStdString(entry.value())});
    }
    properties_->resizeColumnToContents(0);
    // Help texts may carry markup.
    help_->setHtml(QString::fromStdString(model_->HelpText(row)));
}

void LogWindow::Save() {
    if (!model_) return;
    // An empty path means the chooser was cancelled, so nothing is saved.
    const QString path = ChooseFile(this, model_->SaveCaption(), QtFileFilter(model_->SaveFilter()));
    if (!path.isEmpty()) model_->Save(path.toStdString());
}

LogView::LogView(TApplicationViewFactory& factory, LogViewContext context, logs::TLogKind kind)
    : TApplicationView(factory), window_(std::make_unique<LogWindow>(std::move(context), kind)) {}

LogView::~LogView() = default;

QWidget* LogView::Panel() { return window_.get(); }

void LogView::ViewEvent(TEvent event, const std::any& data) {
    switch (event) {
        case TEvent::DataHandedOver: {
            // The data is the bool that ViewData hands out. Any other type, or an empty any,
            // leaves shown_ false.
            const bool* shown = std::any_cast<bool>(&data);
            shown_ = shown && *shown;
            break;
        }
        case TEvent::Attached: {
            const std::string device = Variables() ? Variables()("DeviceName") : std::string();
            // FirstShown runs only when the device has the service and the node was not shown
            // before. shown_ is then set either way, so it runs at most once per view.
            if (window_->SetDevice(device) && !shown_) window_->Model()->FirstShown();
            shown_ = true;
            break;
        }
        case TEvent::Detached:
        case TEvent::Destroyed:
            // Detaching or destroying drops the model and leaves the window with no log attached.
            window_->SetDevice({});
            break;
        case TEvent::Released:
        case TEvent::Created:
            break;
    }
}

std::unique_ptr<TApplicationView> LogViewFactory::CreateView() {
    return std::make_unique<LogView>(*this, context_, kind_);
}

}  // namespace tarvik::gui
