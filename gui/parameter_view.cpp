// The parameter view and its factory.
#include "gui/parameter_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "devices/device_manager.h"
#include "gui/table_source_model.h"
#include "params/int_parameters.h"
#include "params/parameter_manager.h"
#include "params/parameter_values.h"
#include "units/unit_manager.h"
#include "units/unit_system.h"
#include "variables/variable_sections.h"
#include "variables/variable_service.h"
#include "variables/watch_list.h"

namespace tarvik::gui {

namespace {

// The progress timer's period in milliseconds: while the model reports busy, ShowStatus runs on
// each tick so the "Working: done of total" text and the button states follow the running
// procedure.
constexpr int kProgressIntervalMs = 100;
// The format choices: the parameters' own modes first, then the four formats.
const char* const kFormatChoices[] = {"Parameter", "SCALED", "DEC", "HEX", "BIN"};

}  // namespace

// Builds the whole panel once: a bar of buttons and choices, the table, a status line and a hidden
// message list. No model exists yet, so every handler below first checks model_; one is only made
// in Open, when the view is attached to a node that has a parameter source.
ParameterView::ParameterView(TApplicationViewFactory& factory, ParameterViewContext context)
    : TApplicationView(factory), context_(std::move(context)), panel_(std::make_unique<QWidget>()) {
    panel_->setObjectName("ParameterView");
    auto* layout = new QVBoxLayout(panel_.get());
    auto* bar = new QHBoxLayout;
    write_ = new QPushButton("Write");
    write_->setObjectName("Write");
    revert_ = new QPushButton("Revert");
    revert_->setObjectName("Revert");
    refresh_ = new QPushButton("Refresh");
    refresh_->setObjectName("Refresh");
    format_ = new QComboBox;
    format_->setObjectName("Format");
    // The combo's index is the position in kFormatChoices. Index 0, "Parameter", stands for no
    // forced format, so the handler maps it to std::nullopt and maps the other indices by their
    // name.
    for (const char* choice : kFormatChoices) format_->addItem(choice);
    units_ = new QComboBox;
    units_->setObjectName("UnitSystem");
    // The combo's index is read back through units::UnitSystemOf and set from a cast of the
    // model's unit system, so these entries rely on kUnitSystemNames following the unit system's
    // order.
    for (const char* name : app::kUnitSystemNames) units_->addItem(name);
    details_ = new QCheckBox("Details");
    details_->setObjectName("Details");
    filter_ = new QLineEdit;
    filter_->setObjectName("Filter");
    filter_->setPlaceholderText("Filter: caption, UPID or UPID with h");
    filter_->setClearButtonEnabled(true);
    for (QWidget* w : {static_cast<QWidget*>(write_), static_cast<QWidget*>(revert_), static_cast<QWidget*>(refresh_)})
        bar->addWidget(w);
    bar->addSpacing(12);
    bar->addWidget(new QLabel("Format:"));
    bar->addWidget(format_);
    bar->addWidget(new QLabel("Units:"));
    bar->addWidget(units_);
    bar->addWidget(details_);
    bar->addWidget(filter_, 1);
    layout->addLayout(bar);

    // The source model is parented to the panel and dies with it. This is why the destructor and
    // Close detach its source before model_ goes away.
    table_model_ = new TableSourceModel(panel_.get());
    table_ = new QTableView;
    table_->setObjectName("ParameterTable");
    table_->setModel(table_model_);
    // Only the Value column gets the editing delegate. The delegate is parented to the table and
    // keeps a reference to table_model_.
    table_->setItemDelegateForColumn(static_cast<int>(params::TViewColumn::Value),
                                     new TableSourceDelegate(*table_model_, table_));
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::SelectedClicked);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Clicking outside any row, or clicking while no model is open, shows no menu. The row is
    // captured by value when the menu opens, and WatchInVariables' answer goes to the status line.
    connect(table_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = table_->indexAt(at);
        if (!model_ || !index.isValid()) return;
        QMenu menu(table_);
        QAction* watch = menu.addAction("Watch in Variables");
        connect(watch, &QAction::triggered, this, [this, row = index.row()] {
            status_->setText(QString::fromStdString(WatchInVariables(row)));
        });
        menu.exec(table_->viewport()->mapToGlobal(at));
    });
    layout->addWidget(table_, 1);
    status_ = new QLabel;
    status_->setObjectName("Status");
    layout->addWidget(status_);
    messages_ = new QListWidget;
    messages_->setObjectName("Messages");
    messages_->setMaximumHeight(90);
    messages_->hide();
    layout->addWidget(messages_);
    // The timer is parented to the view object, not to the panel. It only runs between a busy
    // Redraw and Close, or until the next Redraw that finds the model idle.
    progress_ = new QTimer(this);
    progress_->setInterval(kProgressIntervalMs);

    connect(write_, &QPushButton::clicked, this, [this] {
        if (model_) model_->Write();
    });
    connect(revert_, &QPushButton::clicked, this, [this] {
        if (model_) model_->Revert();
    });
    connect(refresh_, &QPushButton::clicked, this, [this] {
        if (model_) model_->Refresh();
    });
    // An index of 0 or below covers both "Parameter" and a cleared combo (-1), and both hand the
    // choice back to the parameters' own modes. updating_controls_ stops Open and Redraw from
    // writing a synced value back into the model.
    connect(format_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!model_ || updating_controls_) return;
        if (index <= 0) model_->SetValueFormat(std::nullopt);
        else model_->SetValueFormat(values::ValueFormatOf(kFormatChoices[index]));
    });
    connect(units_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (model_ && !updating_controls_ && index >= 0) model_->SetUnitSystem(units::UnitSystemOf(index));
    });
    // Switching details can change the model's column count, so the columns are fitted again right
    // after.
    connect(details_, &QCheckBox::toggled, this, [this](bool on) {
        if (!model_ || updating_controls_) return;
        model_->SetShowDetails(on);
        ApplyColumns();
    });
    // The filter has no updating_controls_ guard. When the text is set while no model is open, it
    // is still kept in the line edit, and Open passes it to the next model.
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (model_) model_->SetFilter(text.toStdString());
    });
    connect(progress_, &QTimer::timeout, this, [this] { ShowStatus(); });
}

// The source model lives in the panel, which is destroyed after the other members. It is given
// nullptr first so that it never holds a pointer to the freed model.
ParameterView::~ParameterView() {
    table_model_->SetSource(nullptr);
    model_.reset();
}

// DataHandedOver restores the filter text. A value that is not a QString clears the filter.
// Attaching opens the model and detaching drops it; the other events need nothing.
void ParameterView::ViewEvent(TEvent event, const std::any& data) {
    switch (event) {
        case TEvent::DataHandedOver: {
            const auto* filter = std::any_cast<QString>(&data);
            filter_->setText(filter ? *filter : QString());
            return;
        }
        case TEvent::Attached: Open(); return;
        case TEvent::Detached: Close(); return;
        case TEvent::Released:
        case TEvent::Created:
        case TEvent::Destroyed: return;
    }
}

// The filter text is the only state this view hands out, and it comes back as DataHandedOver.
std::any ParameterView::ViewData() const { return filter_->text(); }

// Close comes first so that reattaching drops any previous model. The device name comes from the
// "DeviceName" variable. A missing device, or a node without a parameter source, leaves model_
// null and the table empty. The model takes *source_ by reference, so source_ must outlive it.
void ParameterView::Open() {
    Close();
    const std::string name = Variables() ? Variables()("DeviceName") : std::string();
    devices::TDeviceManager& devices = context_.devices();
    if (name.empty() || !devices.DeviceExists(name)) return;
    params::TParameterViewTarget target = params::FindParameterViewTarget(devices.GetDevice(name), *Item());
    if (!target.source) return;
    source_ = std::move(target.source);
    model_ = std::make_unique<params::TParameterViewModel>(*source_, *target.directory, context_.units(),
                                                           context_.settings());
    // When the context gives no upid_hex function, UPIDs are shown in hex.
    model_->SetUPIDHex(!context_.upid_hex || context_.upid_hex());
    model_->SetFilter(filter_->text().toStdString());
    model_->OnChanged = [this] { Redraw(); };
    table_model_->SetSource(model_.get());
    // The format chosen stays from one directory to the next.
    if (const int format = format_->currentIndex(); format > 0)
        model_->SetValueFormat(values::ValueFormatOf(kFormatChoices[format]));
    // Syncing the combo and check box to the model must not fire their handlers back into the
    // model.
    updating_controls_ = true;
    units_->setCurrentIndex(static_cast<int>(model_->UnitSystem()));
    details_->setChecked(model_->ShowDetails());
    updating_controls_ = false;
    ApplyColumns();
    Redraw();
}

// The order matters: stop the timer, detach the table, then free the model before the source it
// refers to.
void ParameterView::Close() {
    progress_->stop();
    table_model_->SetSource(nullptr);
    model_.reset();
    source_.reset();
    messages_->clear();
    messages_->hide();
    status_->clear();
}

// Returns an empty string (which clears the status line) when there is no model, the row is out of
// range or the device is gone. Only Integer and Boolean parameters are accepted. A UUID is passed
// only for TGenericIntParameter, and 0 otherwise. Any std::exception from AddWatchByUPID becomes
// the answer.
std::string ParameterView::WatchInVariables(int row) {
    const std::string name = Variables() ? Variables()("DeviceName") : std::string();
    devices::TDeviceManager& devices = context_.devices();
    if (!model_ || row < 0 || row >= model_->RowCount() || !devices.DeviceExists(name)) return {};
    variables::TVariableService* service = variables::FindVariableService(devices.GetDevice(name));
    if (!service) return "The device has no variables";
    const params::TParameter& p = model_->RowParameter(row);
    const params::TValueKind kind = params::ValueKindOf(p);
    if (kind != params::TValueKind::Integer && kind != params::TValueKind::Boolean)
        return "Only numbers and switches can be watched";
    const auto* integer = dynamic_cast<const params::TGenericIntParameter*>(&p);
    try {
        variables::AddWatchByUPID(*service, variables::TVariableSections::kUserSection, p.UPID(), p.Caption(),
                                  p.TypeName(), integer ? integer->UUID() : 0);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "'" + p.Caption() + "' added to '" + variables::TVariableSections::kUserSection + "'";
}

// Worked example: with an average character width of 8 px, a configured width of 40 gives 40*8/4 =
// 80 px. max(1, …) keeps the unit positive if the font reports 0. fitted_rows_ lets Redraw refit
// only when the row count changes.
void ParameterView::ApplyColumns() {
    if (!model_) return;
    // The configured widths (dialog units: a quarter of the font's average character width each)
    // are the least a column gets; the caption column takes the room left.
    const int unit = std::max(1, table_->fontMetrics().averageCharWidth());
    std::vector<int> minimum;
    for (int column = 0; column < model_->ColumnCount(); ++column) minimum.push_back(model_->ColumnWidth(column) * unit / 4);
    FitColumns(*table_, minimum, static_cast<int>(params::TViewColumn::Caption));
    fitted_rows_ = model_->RowCount();
}

// Redraw runs on every model change through OnChanged. It refits the columns only when the row
// count changes. It resyncs the unit combo, because the model can change its unit system, and
// rebuilds the message list, which is shown only when it has items. The timer runs while the model
// is busy.
void ParameterView::Redraw() {
    if (!model_) return;
    table_model_->Redraw();
    if (model_->RowCount() != fitted_rows_) ApplyColumns();
    updating_controls_ = true;
    units_->setCurrentIndex(static_cast<int>(model_->UnitSystem()));
    updating_controls_ = false;
    messages_->clear();
    for (const std::string& message : model_->Messages()) messages_->addItem(QString::fromStdString(message));
    messages_->setVisible(messages_->count() > 0);
    if (model_->Busy()) progress_->start();
    else progress_->stop();
    ShowStatus();
}

// Write needs an idle model with at least one staged edit. The status text takes the first case
// that applies: progress while busy, then the last error, then the staged count, then the row
// count. For example, 3 staged edits give "3 edit(s) " followed by kNotOnController.
void ParameterView::ShowStatus() {
    if (!model_) return;
    const bool busy = model_->Busy();
    write_->setEnabled(!busy && model_->StagedCount() > 0);
    revert_->setEnabled(!busy);
    refresh_->setEnabled(!busy);
    QString text;
    if (busy) {
        const auto [done, total] = model_->Progress();
        text = QString("Working: %1 of %2").arg(done).arg(total);
    } else if (!model_->LastError().empty()) {
        text = QString::fromStdString(model_->LastError());
    } else if (const int staged = model_->StagedCount(); staged > 0) {
        text = QString("%1 edit(s) %2").arg(staged).arg(params::kNotOnController);
    } else {
        text = QString("%1 parameter(s)").arg(model_->RowCount());
    }
    status_->setText(text);
}

// Each view gets its own copy of the factory's context.
std::unique_ptr<TApplicationView> ParameterViewFactory::CreateView() {
    return std::make_unique<ParameterView>(*this, context_);
}

}  // namespace tarvik::gui
