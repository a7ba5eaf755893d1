// The project window and the window host: the caption, "&File" with "&Login/Offline...", "Log&out"
// of the selected device (also in a device node's context menu), "&Import ..."/"&Export ..." of the selected device's configuration, "Install &Firmware ..." and exit, the project tree (root "Project", a node per device with its state, below it the device's nodes), "&Window" with the
// open windows, "&Tools", "&Services" (the selected device's services) and "&Manuals" (the error
// reference documents). A double click or Enter on the root asks for the login. Selecting a
// node whose model item carries a view factory shows that factory's view on the right.
#pragma once

#include <QMainWindow>
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/application_view.h"
#include "devices/service.h"
#include "ui/language_selection.h"
#include "ui/window_host.h"
#include "shell/script_command.h"

class QMenu;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarvik::devices {
class TDeviceManager;
}
namespace tarvik::modules {
class TModuleService;
}
namespace tarvik::logs {
class TErrorsService;
}

namespace tarvik::devices {
struct TModelItem;
}

namespace tarvik::gui {

class ControllerMenu;
class QtWindowHost;

class ProjectWindow final : public QMainWindow {
    Q_OBJECT
public:
    ProjectWindow(QtWindowHost& host, const QString& caption);
    ~ProjectWindow() override;
    void Refresh();
    QTreeWidget* Tree() const noexcept { return tree_; }
    // The view shown on the right; nullptr when the selected node has none.
    TApplicationView* CurrentView() const noexcept { return view_; }
    // Selects the node at a path of captions below the root ("BOX1", "Parameters", ...), as far
    // as it exists; answers whether the whole path was found.
    bool SelectPath(const std::vector<std::string>& captions);
    // Takes the view off the right-hand area and back to its factory.
    void DetachView();
    // The context menu of a tree item: "Log&out" for a device's node; nullptr for other items.
    // The caller owns it.
    QMenu* ContextMenuFor(QTreeWidgetItem* item);
    ControllerMenu& Controller() const noexcept { return *controller_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RequestLoginOnRoot(QTreeWidgetItem* item);
    // The selected device when it can be logged out (started, or failed); else empty.
    std::string LogoutTarget() const;
    // The module service of the selected device when it is started (the commands' condition).
    modules::TModuleService* CurrentModuleService() const;
    // The selected device's errors service when it runs.
    logs::TErrorsService* SelectedErrorsService() const;
    // "&Manuals" > "Errors": the layer's reference document of the selected device, written and
    // opened in the desktop's viewer.
    void OpenErrorReference(int layer);
    QString ConfigurationFolder() const;
    void ImportConfiguration();
    void ExportConfiguration();
    // "Install &Firmware ...": Ctrl runs the chosen script under the debugger, Shift runs the
    // last one again without asking.
    void InstallFirmware();
    // The model items from the root's child down to the tree item, by their captions; empty when
    // the model has changed under the item.
    std::vector<devices::TModelItem*> NodesOf(const QTreeWidgetItem* item) const;
    std::vector<std::string> PathOf(const QTreeWidgetItem* item) const;
    void AddChildren(QTreeWidgetItem* parent, const devices::TModelItem& node, const std::string& device,
                     const std::vector<std::vector<std::string>>& expanded);
    // Shows the view of the current node, or none.
    void ShowCurrentView();
    // The device of the selected node; the only device when there is one; else empty.
    std::string CurrentDevice() const;
    // Each device's item shows the image its node has now.
    void UpdateDeviceIcons();
    // The window's named values for its view: from the selected node up to the device node.
    std::string FindVariable(const std::string& name) const;
    QtWindowHost& host_;
    QSplitter* splitter_;
    QTreeWidget* tree_;
    QWidget* view_area_;
    TApplicationView* view_ = nullptr;
    devices::TModelItem* view_node_ = nullptr;
    std::string view_path_;
    // What each node's view handed back when it was left, by the node's path.
    std::map<std::string, std::any> view_data_;
    bool refreshing_ = false;
    ControllerMenu* controller_;
};

class QtWindowHost final : public ui::TWindowHost {
public:
    // The application's device manager exists once start-up has made it, before any window.
    // `login` asks the login task for a login with the profile "TarvikOnline", `logout` for the
    // logout of a device (false when the task refuses it); `close` ends the event loop.
    QtWindowHost(std::function<devices::TDeviceManager&()> devices, std::function<void()> login,
                 std::function<bool(const std::string&)> logout, std::function<void()> close);
    ~QtWindowHost() override;

    void CreateProjectWindow(const std::string& caption) override;
    int OpenWindowCount() const override { return static_cast<int>(windows_.size()); }
    void AddTool(const std::string& caption, std::function<void()> open) override;
    bool PropertyInspectorVisible() const override { return inspector_visible_; }
    // The property inspector comes with the views; until then nothing is shown.
    void ShowPropertyInspector() override {}
    void CloseMainWindow() override;
    void ShowStatusMessage(const std::string& text) override;

    devices::TDeviceManager& Devices() const { return devices_(); }
    // The device selected in the active project window's tree; the only device when there is
    // one; else empty.
    std::string SelectedDevice() const;
    void RequestLogin() const { login_(); }
    bool RequestLogout(const std::string& device) const { return logout_(device); }
    void Closed(ProjectWindow* window);
    void FillWindowMenu(QMenu* menu) const;
    void FillToolsMenu(QMenu* menu) const;
    // The scripts of "Install &Firmware ...", and how one is chosen (a file dialog on `parent`
    // unless a test replaces it; "" when cancelled).
    shell::TScriptCommand& ScriptCommand() noexcept { return script_command_; }
    std::function<std::string(QWidget* parent)> ChooseScript;
    const std::vector<ProjectWindow*>& Windows() const noexcept { return windows_; }
    // The views the windows show, by the kinds their nodes name.
    TViewKinds& ViewKinds() noexcept { return view_kinds_; }


private:
    std::function<devices::TDeviceManager&()> devices_;
    std::function<void()> login_;
    std::function<bool(const std::string&)> logout_;
    std::function<void()> close_;
    // Before the windows: it outlives the views they show.
    TViewKinds view_kinds_;
    std::vector<ProjectWindow*> windows_;
    std::vector<std::pair<std::string, std::function<void()>>> tools_;
    devices::TServiceClient device_list_;  // told when devices come and go
    bool inspector_visible_ = false;
    shell::TScriptCommand script_command_;
};

class QtLanguageSelection final : public ui::TLanguageSelection {
public:
    std::string SelectLanguage(const std::vector<std::string>& languages, const std::string& current) override;
};

}  // namespace tarvik::gui
