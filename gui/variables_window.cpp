// The "Variables" window.
#include "gui/variables_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "devices/device_manager.h"
#include "gui/table_source_model.h"
#include "platform/app_context.h"
#include "scope/fitting.h"
#include "scope/osci_client.h"
#include "scope/osci_service.h"
#include "variables/dir_item.h"
#include "variables/variable_manager.h"
#include "variables/variable_sections.h"
#include "variables/variable_service.h"
#include "variables/variables_view_model.h"
#include "variables/watch_list.h"

namespace tarvik::gui {

// Builds the tool bar, the table and the two text lines first, then binds to the device's variable
// service only when the device exists and has one. Otherwise model_ stays null, every handler
// below returns early, and the final Redraw shows "No variable service" with the buttons disabled.
VariablesWindow::VariablesWindow(QWidget* parent, devices::TDeviceManager& devices, const std::string& device)
    : QWidget(parent, Qt::Window), devices_(devices), device_(device) {
    setObjectName("VariablesWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString("Variables - %1").arg(QString::fromStdString(device)));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    sections_ = new QComboBox;
    sections_->setObjectName("Sections");
    sections_->setMinimumContentsLength(20);
    read_ = new QPushButton("Read");
    read_->setObjectName("Read");
    write_ = new QPushButton("Write");
    write_->setObjectName("Write");
    revert_ = new QPushButton("Revert");
    revert_->setObjectName("Revert");
    periodic_ = new QCheckBox("Refresh every");
    periodic_->setObjectName("Periodic");
    interval_ = new QSpinBox;
    interval_->setObjectName("Interval");
    // The interval runs from 100 ms to 60000 ms in steps of 100 ms. The valueChanged connection
    // further down copies each value into refresh_.
    interval_->setRange(100, 60000);
    interval_->setSingleStep(100);
    interval_->setSuffix(" ms");
    interval_->setValue(kDefaultIntervalMs);
    bar->addWidget(new QLabel("Section:"));
    bar->addWidget(sections_, 1);
    bar->addWidget(read_);
    bar->addWidget(write_);
    bar->addWidget(revert_);
    add_ = new QPushButton("Add Item...");
    add_->setObjectName("AddItem");
    bar->addWidget(add_);
    bar->addSpacing(12);
    bar->addWidget(periodic_);
    bar->addWidget(interval_);
    layout->addLayout(bar);

    // The table model reads the view model only as a table source, set further down. The delegate
    // gets the same table model so it can ask which editor a cell takes.
    table_model_ = new TableSourceModel(this);
    table_ = new QTableView;
    table_->setObjectName("VariablesTable");
    table_->setModel(table_model_);
    table_->setItemDelegate(new TableSourceDelegate(*table_model_, table_));
    // Editing starts on a double click, on the platform's edit key, or on a click on an already
    // selected cell. Typing alone does not open an editor.
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::SelectedClicked);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    // A right click emits customContextMenuRequested with a point in viewport coordinates.
    // ShowContextMenu relies on this for indexAt and for mapping the menu's position.
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) { ShowContextMenu(at); });
    layout->addWidget(table_, 1);
    message_ = new QLabel;
    message_->setObjectName("Message");
    message_->setStyleSheet("color: #B00000");
    layout->addWidget(message_);
    status_ = new QLabel;
    status_->setObjectName("Status");
    layout->addWidget(status_);
    // The timer is owned by the window and only runs while "Refresh every" is checked. Each
    // timeout asks the view model for one Tick.
    refresh_ = new QTimer(this);
    refresh_->setInterval(kDefaultIntervalMs);
    resize(820, 420);

    if (devices.DeviceExists(device))
        if (variables::TVariableService* service = variables::FindVariableService(devices.GetDevice(device))) {
            // model_ is built over *source_, so the destructor resets model_ before source_.
            source_ = variables::NewServiceViewSource(*service);
            // Without a variable manager the view model gets nullptr instead of view settings.
            const variables::TVariableManager* manager = platform::AppContext().Find<variables::TVariableManager>();
            model_ = std::make_unique<variables::TVariablesViewModel>(*source_, manager ? &manager->ViewSettings() : nullptr);
            // Every change the view model reports refreshes the section list, the cells, the
            // buttons and the status through Redraw.
            model_->OnChanged = [this] { Redraw(); };
            table_model_->SetSource(model_.get());
            // FitTable records the row count it fitted, so Redraw refits only when that count
            // changes.
            FitTable();
        }
    // A refused cell entry goes to the message line and to a tool tip at that cell.
    table_model_->OnRefused = [this](const QModelIndex& index, const QString& message) {
        ShowRefused(index.row(), index.column(), message);
    };

    // The combo's item data holds the section name; the visible text is the caption. filling_
    // keeps the clear, addItem and setCurrentIndex calls in FillSections from selecting sections
    // while the list is rebuilt. An index of -1 comes from a cleared combo or an unmatched
    // findData.
    connect(sections_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_ || !model_ || index < 0) return;
        message_->clear();
        model_->SelectSection(sections_->itemData(index).toString().toStdString());
    });
    connect(read_, &QPushButton::clicked, this, [this] {
        if (model_) model_->Read();
    });
    connect(write_, &QPushButton::clicked, this, [this] {
        if (model_) model_->Write();
    });
    connect(revert_, &QPushButton::clicked, this, [this] {
        message_->clear();
        if (model_) model_->Revert();
    });
    connect(add_, &QPushButton::clicked, this, [this] { AskForAddressItem(); });
    // SetPeriodic tells the view model about the mode. Tick runs once at once, so the first
    // refresh does not wait a whole interval.
    connect(periodic_, &QCheckBox::toggled, this, [this](bool on) {
        if (!model_) return;
        model_->SetPeriodic(on);
        if (on) {
            model_->Tick();
            refresh_->start();
        } else {
            refresh_->stop();
        }
    });
    // The new interval reaches the timer whether it is running or stopped.
    connect(interval_, &QSpinBox::valueChanged, this, [this](int ms) { refresh_->setInterval(ms); });
    connect(refresh_, &QTimer::timeout, this, [this] {
        if (model_) model_->Tick();
    });
    // Redraw also runs when there is no model, so the buttons and the status start in their
    // disconnected state.
    FillSections();
    Redraw();
}

// The timer stops first so no Tick reaches a model being destroyed. The table model is detached
// before model_ goes so the view cannot query freed rows. model_ is then reset before the source
// it was built over.
VariablesWindow::~VariablesWindow() {
    refresh_->stop();
    table_model_->SetSource(nullptr);
    model_.reset();
    source_.reset();
}

QString VariablesWindow::Message() const { return message_->text(); }

// Rebuilds the combo from the view model's sections and reselects the current one, all under
// filling_.
void VariablesWindow::FillSections() {
    filling_ = true;
    sections_->clear();
    if (model_)
        for (int i = 0; i < model_->SectionCount(); ++i)
            sections_->addItem(QString::fromStdString(model_->SectionCaption(i)),
                               QString::fromStdString(model_->SectionName(i)));
    // The selection is matched by section name. findData gives -1 when the selected section is not
    // listed, which leaves the combo without a current item.
    if (model_) sections_->setCurrentIndex(sections_->findData(QString::fromStdString(model_->SelectedSection())));
    filling_ = false;
}

// Computes each column's minimum width in pixels. For example, an average character width of 8 and
// a configured width of 40 give 40 * 8 / 4 = 80 pixels.
void VariablesWindow::FitTable() {
    if (!model_) return;
    // The configured widths (dialog units: a quarter of the font's average character width each)
    // are the least a column gets; the caption column takes the room left.
    const int unit = std::max(1, table_->fontMetrics().averageCharWidth());
    std::vector<int> minimum;
    for (int column = 0; column < variables::kVarColumnCount; ++column) minimum.push_back(model_->ColumnWidth(column) * unit / 4);
    FitColumns(*table_, minimum, static_cast<int>(variables::TVarColumn::Caption));
    fitted_rows_ = model_->RowCount();
}

// Puts the refusal on the message line and, while the window is visible, shows it as a tool tip at
// the cell's bottom-left corner. The tool tip hides once the cursor leaves the cell's rectangle.
void VariablesWindow::ShowRefused(int row, int column, const QString& message) {
    message_->setText(message);
    // At the cell: the tool tip where the text was typed, as long as the window is on a screen.
    const QRect cell = table_->visualRect(table_model_->index(row, column));
    if (isVisible()) QToolTip::showText(table_->viewport()->mapToGlobal(cell.bottomLeft()), message, table_, cell);
}

// The section combo is rebuilt only when the names differ, so routine value changes do not reset
// it. The table then redraws and is refitted if the row count changed.
void VariablesWindow::Redraw() {
    const bool connected = model_ && model_->Connected();
    // Compared by name: a section deleted and another made in one change keep the count.
    bool same = sections_->count() == (connected ? model_->SectionCount() : 0);
    for (int i = 0; same && i < sections_->count(); ++i)
        same = sections_->itemData(i).toString().toStdString() == model_->SectionName(i);
    if (!same) FillSections();
    table_model_->Redraw();
    if (connected && model_->RowCount() != fitted_rows_) FitTable();
    const bool busy = connected && model_->Busy();
    // Read needs rows and Write needs staged edits, and neither is enabled while a cycle is busy.
    // Revert, Add Item and the periodic box only need a connection.
    read_->setEnabled(connected && !busy && model_->RowCount() > 0);
    write_->setEnabled(connected && !busy && model_->StagedCount() > 0);
    revert_->setEnabled(connected);
    add_->setEnabled(connected);
    periodic_->setEnabled(connected);
    // Losing the service stops the periodic timer, so no Tick is requested until the box is
    // toggled again.
    if (!connected) {
        refresh_->stop();
        status_->setText("No variable service");
        return;
    }
    // An empty LastError leaves the message line alone, so an earlier refusal or error stays
    // visible.
    if (!model_->LastError().empty()) message_->setText(QString::fromStdString(model_->LastError()));
    // For example, 12 rows while busy with 3 staged edits and a notice give "12 variable(s), cycle
    // under way, 3 edit(s) " followed by kVarNotOnController and "; " plus the notice.
    QString text = QString("%1 variable(s)").arg(model_->RowCount());
    if (busy) text += ", cycle under way";
    if (const int staged = model_->StagedCount(); staged > 0)
        text += QString(", %1 edit(s) %2").arg(staged).arg(variables::kVarNotOnController);
    if (!notice_.empty()) text += QString::fromStdString("; " + notice_);
    status_->setText(text);
}

// Does nothing on an empty area or without a model. The row is captured by value when the menu
// opens, and menu.exec blocks until a choice is made or the menu closes.
void VariablesWindow::ShowContextMenu(const QPoint& at) {
    const QModelIndex index = table_->indexAt(at);
    if (!model_ || !index.isValid()) return;
    QMenu menu(this);
    QAction* record = menu.addAction("Record in Oscilloscope");
    // Recording is offered only when the device currently has an oscilloscope service.
    record->setEnabled(devices_.DeviceExists(device_) && scope::FindOsciService(devices_.GetDevice(device_)) != nullptr);
    connect(record, &QAction::triggered, this, [this, row = index.row()] { RecordInOscilloscope(row); });
    const variables::TDirItem* section = Service() ? Service()->FindDir(model_->SelectedSection()) : nullptr;
    // Removal is enabled only while the selected section is a user section.
    const bool user = section && section->Kind() == variables::TDirKind::User;
    QAction* watch = menu.addAction("Add to Watch List...");
    connect(watch, &QAction::triggered, this, [this, row = index.row()] {
        bool ok = false;
        // The list box is editable, so a new list name can be typed. It starts on the first entry
        // of UserSections.
        const QString list = QInputDialog::getItem(this, "Add to Watch List", "Watch list (a user section):",
                                                   UserSections(), 0, true, &ok);
        if (ok) AddToWatchList(row, list.toStdString());
    });
    QAction* remove = menu.addAction("Remove from Watch List");
    remove->setEnabled(user);
    connect(remove, &QAction::triggered, this, [this, row = index.row()] { RemoveFromWatchList(row); });
    menu.exec(table_->viewport()->mapToGlobal(at));
}

// Collects the names of the sections whose directory is of the user kind. kUserSection is
// prepended only when no section has that name; an existing one keeps its place.
QStringList VariablesWindow::UserSections() const {
    QStringList names;
    if (model_)
        for (int i = 0; i < model_->SectionCount(); ++i)
            if (const variables::TDirItem* dir = Service() ? Service()->FindDir(model_->SectionName(i)) : nullptr;
                dir && dir->Kind() == variables::TDirKind::User)
                names << QString::fromStdString(dir->Name());
    if (!names.contains(variables::TVariableSections::kUserSection)) names.prepend(variables::TVariableSections::kUserSection);
    return names;
}

// Looked up on every call, so a service the device no longer has yields nullptr rather than a
// stale pointer.
variables::TVariableService* VariablesWindow::Service() const {
    return devices_.DeviceExists(device_) ? variables::FindVariableService(devices_.GetDevice(device_)) : nullptr;
}

// Rows out of range or a missing service do nothing. Any exception from AddWatch goes to the
// message line. On success the notice is set and Redraw puts it into the status.
void VariablesWindow::AddToWatchList(int row, const std::string& list) {
    message_->clear();
    variables::TVariableService* service = Service();
    if (!model_ || !service || row < 0 || row >= model_->RowCount()) return;
    try {
        const variables::TVarItem& item = model_->RowItem(row);
        variables::AddWatch(*service, list, item);
        notice_ = "'" + item.Caption() + "' added to '" + list + "'";
        Redraw();
    } catch (const std::exception& e) {
        message_->setText(QString::fromStdString(e.what()));
    }
}

// The texts arrive as typed. Errors in them surface as exceptions from AddWatchByAddress and go to
// the message line.
void VariablesWindow::AddByAddress(const std::string& list, const std::string& name, const std::string& address,
                                   const std::string& type) {
    message_->clear();
    variables::TVariableService* service = Service();
    if (!service) return;
    try {
        variables::AddWatchByAddress(*service, list, name, address, type);
        notice_ = "'" + name + "' added to '" + list + "'";
        Redraw();
    } catch (const std::exception& e) {
        message_->setText(QString::fromStdString(e.what()));
    }
}

// Removes the row's item, by name, from the currently selected section.
void VariablesWindow::RemoveFromWatchList(int row) {
    message_->clear();
    variables::TVariableService* service = Service();
    if (!model_ || !service || row < 0 || row >= model_->RowCount()) return;
    try {
        const std::string name = model_->RowItem(row).Name();
        variables::RemoveWatch(*service, model_->SelectedSection(), name);
        notice_ = "'" + name + "' removed";
    } catch (const std::exception& e) {
        message_->setText(QString::fromStdString(e.what()));
    }
}

// A modal form whose widgets the dialog owns through its layout, so they go with the stack-held
// dialog. Cancel or closing the dialog adds nothing.
void VariablesWindow::AskForAddressItem() {
    QDialog dialog(this);
    dialog.setWindowTitle("Add Item by Address");
    auto* form = new QFormLayout(&dialog);
    auto* list = new QComboBox;
    list->setEditable(true);
    list->addItems(UserSections());
    auto* name = new QLineEdit;
    auto* address = new QLineEdit;
    address->setPlaceholderText("0012:0340 or 0100.3 for a bit");
    auto* type = new QComboBox;
    type->addItems({"UInt8", "SInt8", "UInt16", "SInt16", "UInt32", "SInt32", "Bool16", "TvkFloat"});
    type->setCurrentText("UInt16");
    form->addRow("Watch list", list);
    form->addRow("Name", name);
    form->addRow("Address", address);
    form->addRow("Type", type);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return;
    AddByAddress(list->currentText().toStdString(), name->text().toStdString(), address->text().toStdString(),
                 type->currentText().toStdString());
}

// Uses only the device's first oscilloscope client and refuses while that client is not idle.
void VariablesWindow::RecordInOscilloscope(int row) {
    message_->clear();
    scope::TOsciService* service =
        devices_.DeviceExists(device_) ? scope::FindOsciService(devices_.GetDevice(device_)) : nullptr;
    if (!model_ || !service || service->ClientCount() == 0 || row < 0 || row >= model_->RowCount()) {
        message_->setText("The device has no oscilloscope");
        return;
    }
    scope::TOsciClient& client = service->Client(0);
    if (client.RunState() != scope::kRunIdle) {
        message_->setText(QString::fromStdString("The oscilloscope '" + client.Name() + "' is recording"));
        return;
    }
    const std::string name = model_->RowItem(row).Name();
    try {
        // RecordVariable returns a zero-based channel, and the notice counts from 1. For example,
        // a return of 2 is reported as "channel 3".
        const int channel = scope::RecordVariable(client.Settings(), model_->SelectedSection(), name, service->VariableLookup());
        notice_ = "channel " + std::to_string(channel + 1) + " of the oscilloscope '" + client.Name() + "' records " +
                  client.Settings().Channel(channel).VarCaption;
        Redraw();
        // Its windows show the new channel.
        service->Provider().BeginUpdate();
        service->Provider().EndOfUpdate();
    } catch (const std::exception& e) {
        message_->setText(QString::fromStdString(e.what()));
    }
}

// Searches the parent's children for a window of the same device and raises it. Because of
// WA_DeleteOnClose a closed window is deleted, so closing and reopening builds a new one.
VariablesWindow* ShowVariablesWindow(QWidget* parent, devices::TDeviceManager& devices, const std::string& device) {
    for (auto* window : parent->findChildren<VariablesWindow*>())
        if (window->Device() == device) {
            window->show();
            window->raise();
            window->activateWindow();
            return window;
        }
    auto* window = new VariablesWindow(parent, devices, device);
    window->show();
    return window;
}

}  // namespace tarvik::gui
