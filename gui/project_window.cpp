// The Qt project window, window host and language selection.
#include "gui/project_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

#include "devices/device_manager.h"
#include "devices/project_tree_rules.h"
#include "gui/application_view.h"
#include "gui/controller_menu.h"
#include "gui/status_icons.h"
#include "gui/variables_window.h"
#include "logs/error_reference.h"
#include "logs/log_services.h"
#include "logs/reference_folder.h"
#include "modules/module_environment.h"
#include "modules/module_service.h"
#include "platform/exception.h"
#include "platform/ui.h"
#include "ui/language_selection.h"

namespace tarvik::gui {
namespace {

// Each tree item keeps its device's name (Qt::UserRole) and its node's caption.
constexpr int kCaptionRole = Qt::UserRole + 1;

// Joins captions with a backslash and no leading separator. For example, {"Dev", "Errors"} gives
// "Dev\Errors", and an empty path gives "". The result keys the saved view data and view_path_.
std::string Joined(const std::vector<std::string>& path) {
    std::string text;
    for (const std::string& caption : path) text += (text.empty() ? "" : "\\") + caption;
    return text;
}

// A "&Services" entry: enabled when the selected device has the service, it opens the service's
// window for that device.
void AddServiceCommand(QMenu* menu, QtWindowHost& host, const char* caption, const char* service,
                       std::function<void(const std::string& device)> open) {
    // The device is checked again when the action fires, because it can disappear between opening
    // the menu and clicking. host is captured by reference, so it must outlive the menu.
    QAction* action = menu->addAction(caption, menu, [&host, open] {
        const std::string device = host.SelectedDevice();
        if (!device.empty() && host.Devices().DeviceExists(device)) open(device);
    });
    action->setObjectName(service);
    // The enabled state is recomputed each time the menu is about to show. Using action as the
    // connection's context ends the connection when the action is destroyed.
    QObject::connect(menu, &QMenu::aboutToShow, action, [&host, action, service] {
        const std::string device = host.SelectedDevice();
        action->setEnabled(!device.empty() && host.Devices().DeviceExists(device) &&
                           host.Devices().GetDevice(device).HasService(service));
    });
}

}  // namespace

// Several menus are filled or enabled lazily on aboutToShow, so they reflect the selection at the
// moment they open rather than at construction. The tree is built last through Refresh, which also
// picks the first view.
ProjectWindow::ProjectWindow(QtWindowHost& host, const QString& caption) : host_(host) {
    setWindowTitle(caption);
    setObjectName("ProjectWindow");
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Login/Offline...", this, [this] { host_.RequestLogin(); });
    QAction* logout = file->addAction("Log&out", this, [this] {
        const std::string device = LogoutTarget();
        if (!device.empty()) host_.RequestLogout(device);
    });
    logout->setObjectName("Logout");
    // Logout is offered only for a selected device that is Started or in Error, as LogoutTarget
    // decides.
    connect(file, &QMenu::aboutToShow, logout, [this, logout] { logout->setEnabled(!LogoutTarget().empty()); });
    file->addSeparator();
    QAction* import = file->addAction("&Import ...", this, [this] { ImportConfiguration(); });
    QAction* export_ = file->addAction("&Export ...", this, [this] { ExportConfiguration(); });
    import->setObjectName("Import");
    export_->setObjectName("Export");
    // Import and export need a current item under a started device whose module service is also
    // started.
    connect(file, &QMenu::aboutToShow, this, [this, import, export_] {
        const bool ready = CurrentModuleService() != nullptr;
        import->setEnabled(ready);
        export_->setEnabled(ready);
    });
    file->addSeparator();
    file->addAction("Install &Firmware ...", this, [this] { InstallFirmware(); })->setObjectName("InstallFirmware");
    file->addSeparator();
    file->addAction("E&xit", this, &QWidget::close);
    controller_ = new ControllerMenu(menuBar(), host_, this);
    // A controller status change only repaints the device icons, not the whole tree.
    controller_->OnStatusChanged = [this] { UpdateDeviceIcons(); };
    QMenu* window = menuBar()->addMenu("&Window");
    // The host clears and refills the Window and Tools menus every time they open, so they always
    // list the current windows and tools.
    connect(window, &QMenu::aboutToShow, this, [this, window] { host_.FillWindowMenu(window); });
    QMenu* tools = menuBar()->addMenu("&Tools");
    connect(tools, &QMenu::aboutToShow, this, [this, tools] { host_.FillToolsMenu(tools); });
    QMenu* services = menuBar()->addMenu("&Services");
    services->setObjectName("Services");
    AddServiceCommand(services, host_, "&Variables", "VariableService",
                      [this](const std::string& device) { ShowVariablesWindow(this, host_.Devices(), device); });
    AddServiceCommand(services, host_, "&Oscilloscope", "OsciService",
                      [this](const std::string& device) { SelectPath({device, "Oscilloscopes", "Default"}); });
    AddServiceCommand(services, host_, "&Errors", "ErrorsService",
                      [this](const std::string& device) { SelectPath({device, "Errors"}); });
    AddServiceCommand(services, host_, "&Messages", "MessagesService",
                      [this](const std::string& device) { SelectPath({device, "Messages"}); });
    QMenu* manuals = menuBar()->addMenu("&Manuals");
    manuals->setObjectName("Manuals");
    QMenu* error_manuals = manuals->addMenu("Errors");
    error_manuals->setObjectName("ErrorManuals");
    // Each listed layer gets one action, captioned and named after its reference layer's caption.
    for (const int layer : {2, 4, 8}) {
        const char* caption = logs::ReferenceLayer(layer)->caption;
        error_manuals->addAction(caption, this, [this, layer] { OpenErrorReference(layer); })->setObjectName(caption);
    }
    // The whole Errors submenu is enabled only when the selected device's errors service exists
    // and is started.
    connect(manuals, &QMenu::aboutToShow, this, [this, error_manuals] {
        error_manuals->setEnabled(SelectedErrorsService() != nullptr);
    });
    tree_ = new QTreeWidget;
    tree_->setObjectName("ProjectTree");
    tree_->setHeaderHidden(true);
    // The window filters the tree's key presses so that Return or Enter can request a login.
    tree_->installEventFilter(this);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { RequestLoginOnRoot(item); });
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = ContextMenuFor(tree_->itemAt(at));
        if (!menu) return;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(tree_->viewport()->mapToGlobal(at));
    });
    // The signal fires repeatedly while Refresh clears and rebuilds the tree, so it is ignored
    // then. Refresh follows the device and shows the view itself once it is done.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
        if (refreshing_) return;
        controller_->Follow(CurrentDevice());
        ShowCurrentView();
    });
    view_area_ = new QWidget;
    view_area_->setObjectName("ViewArea");
    auto* view_layout = new QVBoxLayout(view_area_);
    view_layout->setContentsMargins(0, 0, 0, 0);
    // The view area stays hidden until the current node has a view factory.
    view_area_->hide();
    splitter_ = new QSplitter;
    splitter_->addWidget(tree_);
    splitter_->addWidget(view_area_);
    splitter_->setStretchFactor(1, 3);
    setCentralWidget(splitter_);
    resize(1000, 560);
    Refresh();
}

// Detaching takes the view's panel out of view_area_ and unparents it. Without this, destroying
// the window would delete a panel that the view still owns.
ProjectWindow::~ProjectWindow() { DetachView(); }

// Returns nullptr unless a device is selected, it exists, and its errors service exists and is
// started.
logs::TErrorsService* ProjectWindow::SelectedErrorsService() const {
    const std::string device = host_.SelectedDevice();
    if (device.empty() || !host_.Devices().DeviceExists(device)) return nullptr;
    logs::TErrorsService* errors = logs::FindErrorsService(host_.Devices().GetDevice(device));
    return errors && errors->State() == devices::TServiceState::Started ? errors : nullptr;
}

// An empty reference folder becomes an error. The language falls back to "English" when the module
// environment has no Language function. Any std::exception is shown in an error box instead of
// propagating.
void ProjectWindow::OpenErrorReference(int layer) {
    logs::TErrorsService* errors = SelectedErrorsService();
    if (!errors) return;
    try {
        const std::string folder = logs::ReferenceFolder();
        if (folder.empty()) throw Exception("No folder for reference documents");
        const modules::TModuleEnvironment& e = modules::ModuleEnvironment();
        errors->WriteReference(folder, layer, e.Language ? e.Language() : std::string("English"));
    } catch (const std::exception& e) {
        platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, e.what(), {platform::TMsgDlgButton::OK});
    }
}

// Rebuilds the tree from the device model and keeps the selection and expanded items by their
// caption paths, not by item pointers, because clear() deletes every item. The root is always
// expanded. refreshing_ mutes currentItemChanged until the rebuild ends.
void ProjectWindow::Refresh() {
    const devices::TModelItem& root = host_.Devices().Root();
    refreshing_ = true;
    const std::vector<std::string> selected = PathOf(tree_->currentItem());
    std::vector<std::vector<std::string>> expanded;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if ((*it)->isExpanded()) expanded.push_back(PathOf(*it));
    tree_->clear();
    auto* top = new QTreeWidgetItem(tree_, QStringList(QString::fromStdString(root.caption)));
    for (const devices::TModelItem* node : root.children) {
        QString text = QString::fromStdString(node->caption);
        // Only the shown text gets the state suffix. kCaptionRole keeps the bare caption, so paths
        // still match after the device's state changes.
        if (host_.Devices().DeviceExists(node->caption))
            text += QString(" (%1)").arg(devices::DeviceStateText(host_.Devices().GetDevice(node->caption).State()));
        auto* item = new QTreeWidgetItem(top, QStringList(text));
        item->setData(0, Qt::UserRole, QString::fromStdString(node->caption));
        item->setData(0, kCaptionRole, QString::fromStdString(node->caption));
        item->setIcon(0, StatusIcon(node->image_index));
        AddChildren(item, *node, node->caption, expanded);
        if (std::find(expanded.begin(), expanded.end(), PathOf(item)) != expanded.end()) item->setExpanded(true);
    }
    top->setExpanded(true);
    // If the old node no longer exists, its deepest surviving ancestor becomes current.
    SelectPath(selected);
    refreshing_ = false;
    controller_->Follow(CurrentDevice());
    ShowCurrentView();
}

// Uses the device name stored under Qt::UserRole. The root item has none, so it falls back to the
// sole device when exactly one exists, and to "" otherwise.
std::string ProjectWindow::CurrentDevice() const {
    const QTreeWidgetItem* item = tree_->currentItem();
    const std::string name = item ? item->data(0, Qt::UserRole).toString().toStdString() : std::string();
    if (!name.empty()) return name;
    return host_.Devices().DeviceCount() == 1 ? host_.Devices().GetDeviceAtIndex(0).Name() : std::string();
}

// Only the device items under the root are touched, and only their icons, read from each device's
// node image index. Devices that no longer exist keep their icon.
void ProjectWindow::UpdateDeviceIcons() {
    QTreeWidgetItem* top = tree_->topLevelItemCount() > 0 ? tree_->topLevelItem(0) : nullptr;
    if (!top) return;
    for (int i = 0; i < top->childCount(); ++i) {
        QTreeWidgetItem* item = top->child(i);
        const std::string device = item->data(0, Qt::UserRole).toString().toStdString();
        if (host_.Devices().DeviceExists(device))
            item->setIcon(0, StatusIcon(host_.Devices().GetDevice(device).Node().image_index));
    }
}

// Every descendant stores its device's name under Qt::UserRole, so an item at any depth leads to
// its device. Nodes that NodeShown rejects are skipped together with their subtrees. Expansion is
// restored after an item's children are added.
void ProjectWindow::AddChildren(QTreeWidgetItem* parent, const devices::TModelItem& node, const std::string& device,
                                const std::vector<std::vector<std::string>>& expanded) {
    for (const devices::TModelItem* child : node.children) {
        if (!devices::NodeShown(*child)) continue;
        auto* item = new QTreeWidgetItem(parent, QStringList(QString::fromStdString(child->caption)));
        item->setData(0, Qt::UserRole, QString::fromStdString(device));
        item->setData(0, kCaptionRole, QString::fromStdString(child->caption));
        AddChildren(item, *child, device, expanded);
        if (std::find(expanded.begin(), expanded.end(), PathOf(item)) != expanded.end()) item->setExpanded(true);
    }
}

// Walks upward and stops before the root item, so the root gives an empty path and a device item
// gives {device}. Captions come from kCaptionRole, not from the shown text.
std::vector<std::string> ProjectWindow::PathOf(const QTreeWidgetItem* item) const {
    std::vector<std::string> path;
    for (; item && item->parent(); item = item->parent())
        path.push_back(item->data(0, kCaptionRole).toString().toStdString());
    std::reverse(path.begin(), path.end());
    return path;
}

// Maps the item's caption path onto the device model's nodes through NodesAlong.
std::vector<devices::TModelItem*> ProjectWindow::NodesOf(const QTreeWidgetItem* item) const {
    return devices::NodesAlong(host_.Devices().Root(), PathOf(item));
}

// Starting at the root, each caption is matched among the current item's children, and every item
// passed is expanded. When a caption is missing, the deepest match is selected and false is
// returned. An empty list selects the root and returns true.
bool ProjectWindow::SelectPath(const std::vector<std::string>& captions) {
    QTreeWidgetItem* item = tree_->topLevelItemCount() > 0 ? tree_->topLevelItem(0) : nullptr;
    if (!item) return false;
    bool complete = true;
    for (const std::string& caption : captions) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount() && !next; ++i)
            if (item->child(i)->data(0, kCaptionRole).toString().toStdString() == caption) next = item->child(i);
        if (!next) {
            complete = false;
            break;
        }
        item->setExpanded(true);
        item = next;
    }
    tree_->setCurrentItem(item);
    return complete;
}

// This is the lookup handed to views on Attach. It searches the nodes along the current item's
// path with FindVariableUp.
std::string ProjectWindow::FindVariable(const std::string& name) const {
    return devices::FindVariableUp(NodesOf(tree_->currentItem()), name);
}

// Nothing is redone when the same node and path are already showing a view. Otherwise the old view
// is detached, the node's factory supplies a view, and the view is attached with the data saved
// under this path at its last detach, or with an empty std::any.
void ProjectWindow::ShowCurrentView() {
    const QTreeWidgetItem* item = tree_->currentItem();
    const std::vector<devices::TModelItem*> nodes = NodesOf(item);
    devices::TModelItem* node = nodes.empty() ? nullptr : nodes.back();
    const std::string path = Joined(PathOf(item));
    if (view_ && node == view_node_ && path == view_path_) return;
    DetachView();
    TApplicationViewFactory* factory = node ? host_.ViewKinds().FactoryOf(*node) : nullptr;
    if (!factory) {
        view_area_->hide();
        return;
    }
    view_ = &factory->GetView();
    view_node_ = node;
    view_path_ = path;
    QWidget* panel = view_->Panel();
    view_area_->layout()->addWidget(panel);
    panel->show();
    view_area_->show();
    const auto data = view_data_.find(path);
    view_->Attach(*node, [this](const std::string& name) { return FindVariable(name); },
                  data == view_data_.end() ? std::any() : data->second);
}

// view_ is cleared before the view is handed back. The view's Detach result is stored under its
// path for the next ShowCurrentView. The panel is then unlinked from view_area_ and returned to
// its factory.
void ProjectWindow::DetachView() {
    if (!view_) return;
    TApplicationView* view = view_;
    view_ = nullptr;
    view_node_ = nullptr;
    view_data_[view_path_] = view->Detach();
    QWidget* panel = view->Panel();
    panel->hide();
    view_area_->layout()->removeWidget(panel);
    panel->setParent(nullptr);  // the view owns its panel
    view->Factory().ReturnView(*view);
}

// The root item, a device that is not Started, or a module service that is not Started each give
// nullptr.
modules::TModuleService* ProjectWindow::CurrentModuleService() const {
    const QTreeWidgetItem* item = tree_->currentItem();
    if (!item || !item->parent()) return nullptr;
    const std::string name = item->data(0, Qt::UserRole).toString().toStdString();
    if (!host_.Devices().DeviceExists(name)) return nullptr;
    devices::TDevice& device = host_.Devices().GetDevice(name);
    if (device.State() != devices::TDeviceState::Started) return nullptr;
    modules::TModuleService* service = modules::FindModuleService(device);
    return service && service->State() == devices::TServiceState::Started ? service : nullptr;
}

// ProgramDir is joined with no separator added.
QString ProjectWindow::ConfigurationFolder() const {
    return QString::fromStdString(modules::ModuleEnvironment().ProgramDir + "Configurations/TKC");
}

// Cancelling the dialog gives an empty name and does nothing. Otherwise the service's
// configuration file name is set before Load is called.
void ProjectWindow::ImportConfiguration() {
    modules::TModuleService* service = CurrentModuleService();
    if (!service) return;
    const QString file = QFileDialog::getOpenFileName(this, "Import", ConfigurationFolder(),
                                                      "Configuration (*.tkc);;All files (*.*)");
    if (file.isEmpty()) return;
    service->SetConfigFileName(file.toStdString());
    service->Load();
}

void ProjectWindow::ExportConfiguration() {
    modules::TModuleService* service = CurrentModuleService();
    if (!service) return;
    QFileDialog dialog(this, "Export", ConfigurationFolder(), "Configuration (*.tkc)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("tkc");  // the dialog confirms before overwriting
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    service->SetConfigFileName(dialog.selectedFiles().first().toStdString());
    service->Save();
}

// Ctrl runs the script in debug mode. Shift reruns the last script when there is one, and
// otherwise falls through to choosing a file. Cancelling the chooser gives an empty name and runs
// nothing.
void ProjectWindow::InstallFirmware() {
    const Qt::KeyboardModifiers keys = QApplication::keyboardModifiers();
    const bool debug = keys & Qt::ControlModifier;
    shell::TScriptCommand& scripts = host_.ScriptCommand();
    if ((keys & Qt::ShiftModifier) && !scripts.LastScript().empty()) {
        scripts.RunLast(debug);
        return;
    }
    const std::string file = host_.ChooseScript(this);
    if (!file.empty()) scripts.Run(file, debug);
}

// Only the root item, which has no parent, requests a login on double-click or Enter.
void ProjectWindow::RequestLoginOnRoot(QTreeWidgetItem* item) {
    if (item && !item->parent()) host_.RequestLogin();
}

// Answers the selected device only when it is Started or in Error, and "" otherwise. The empty
// answer disables Logout.
std::string ProjectWindow::LogoutTarget() const {
    const std::string device = host_.SelectedDevice();
    if (device.empty() || !host_.Devices().DeviceExists(device)) return {};
    const devices::TDeviceState state = host_.Devices().GetDevice(device).State();
    return state == devices::TDeviceState::Started || state == devices::TDeviceState::Error ? device : std::string();
}

// The caller sets the menu to delete itself on close. The action is enabled only while the device
// still exists.
QMenu* ProjectWindow::ContextMenuFor(QTreeWidgetItem* item) {
    // A device's node is a child of the root item.
    if (!item || !item->parent() || item->parent()->parent()) return nullptr;
    const std::string device = item->data(0, Qt::UserRole).toString().toStdString();
    auto* menu = new QMenu(this);
    QAction* logout = menu->addAction("Log&out", this, [this, device] { host_.RequestLogout(device); });
    logout->setObjectName("Logout");
    logout->setEnabled(host_.Devices().DeviceExists(device));
    return menu;
}

// Return and Enter are consumed even when the current item is not the root, so the tree never
// receives them.
bool ProjectWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RequestLoginOnRoot(tree_->currentItem());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The host removes this window from its list and deletes it later, so the window is not deleted
// inside its own event.
void ProjectWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    host_.Closed(this);
}

// Every update from the device list refreshes all open windows. ChooseScript defaults to a script
// dialog in the program's Firmware folder and can be replaced.
QtWindowHost::QtWindowHost(std::function<devices::TDeviceManager&()> devices, std::function<void()> login,
                           std::function<bool(const std::string&)> logout, std::function<void()> close)
    : devices_(std::move(devices)), login_(std::move(login)), logout_(std::move(logout)), close_(std::move(close)) {
    device_list_.OnUpdate = [this](devices::TServiceClient&) {
        for (ProjectWindow* w : windows_) w->Refresh();
    };
    ChooseScript = [](QWidget* parent) {
        const QString folder = QString::fromStdString(modules::ModuleEnvironment().ProgramDir + "Firmware");
        return QFileDialog::getOpenFileName(parent, "Install Firmware", folder, "Script (*.sct)").toStdString();
    };
}

// Windows still open are deleted directly here rather than through Closed.
QtWindowHost::~QtWindowHost() {
    if (device_list_.IsConnected()) device_list_.Disconnect();
    for (ProjectWindow* w : windows_) delete w;
}

// The device list is connected when the first window is created, and only once.
void QtWindowHost::CreateProjectWindow(const std::string& caption) {
    if (!device_list_.IsConnected()) device_list_.Connect(Devices().Provider());
    auto* window = new ProjectWindow(*this, QString::fromStdString(caption));
    windows_.push_back(window);
    window->show();
    if (OnWindowsChanged) OnWindowsChanged();
}

void QtWindowHost::AddTool(const std::string& caption, std::function<void()> open) {
    tools_.emplace_back(caption, std::move(open));
}

// Called from the window's own closeEvent, hence deleteLater. The window leaves windows_ first so
// that refreshes no longer reach it.
void QtWindowHost::Closed(ProjectWindow* window) {
    std::erase(windows_, window);
    window->deleteLater();
    if (OnWindowsChanged) OnWindowsChanged();
}

void QtWindowHost::FillWindowMenu(QMenu* menu) const {
    menu->clear();
    for (ProjectWindow* w : windows_)
        menu->addAction(w->windowTitle(), w, [w] {
            w->show();
            w->raise();
            w->activateWindow();
        });
}

void QtWindowHost::FillToolsMenu(QMenu* menu) const {
    menu->clear();
    for (const auto& [caption, open] : tools_) menu->addAction(QString::fromStdString(caption), open);
}

// Prefers the active window and otherwise takes the first one. An item without a device, such as
// the root, falls through to the single-device case.
std::string QtWindowHost::SelectedDevice() const {
    const ProjectWindow* window = nullptr;
    for (const ProjectWindow* w : windows_)
        if (!window || w->isActiveWindow()) window = w;
    if (window && window->Tree()->currentItem()) {
        const QString name = window->Tree()->currentItem()->data(0, Qt::UserRole).toString();
        if (!name.isEmpty()) return name.toStdString();
    }
    // With one device there is nothing to choose.
    return Devices().DeviceCount() == 1 ? Devices().GetDeviceAtIndex(0).Name() : std::string();
}

// The message appears on every open window's status bar.
void QtWindowHost::ShowStatusMessage(const std::string& text) {
    for (ProjectWindow* w : windows_) w->statusBar()->showMessage(QString::fromStdString(text));
}

void QtWindowHost::CloseMainWindow() {
    if (close_) close_();
}

// An empty list or a cancelled dialog keeps current. The first language is preselected, and the
// list is not editable.
std::string QtLanguageSelection::SelectLanguage(const std::vector<std::string>& languages, const std::string& current) {
    if (languages.empty()) return current;
    QStringList items;
    for (const auto& l : languages) items << QString::fromStdString(l);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(nullptr, "Language", ui::kLanguagePrompt, items, 0, false, &ok);
    return ok ? chosen.toStdString() : current;
}

}  // namespace tarvik::gui
