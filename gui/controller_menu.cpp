// The "&Controller" menu: its actions and the status client that enables them.
#include "gui/controller_menu.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <exception>

#include "devices/device.h"
#include "devices/device_manager.h"
#include "gui/project_window.h"
#include "modules/module_environment.h"
#include "platform/ui.h"
#include "status/status_service.h"

namespace tarvik::gui {

// The object is parented to the window, so Qt deletes it along with the window. ChooseFile
// defaults to a file dialog and can be replaced after construction. The first UpdateActions
// disables every action, because no device is followed yet.
ControllerMenu::ControllerMenu(QMenuBar* bar, QtWindowHost& host, QWidget* window)
    : QObject(window), host_(host), window_(window) {
    menu_ = bar->addMenu("&Controller");
    menu_->setObjectName("Controller");
    start_ = menu_->addAction("&Start", this, [this] { Start(); });
    start_->setObjectName("StartFirmware");
    stop_ = menu_->addAction("S&top...", this, [this] { Stop(); });
    stop_->setObjectName("StopFirmware");
    reset_ = menu_->addAction("&Reset...", this, [this] { Reset(); });
    reset_->setObjectName("ResetController");
    QMenu* download = menu_->addMenu("Download");
    // The folder is captured once. "Configurations/GR3" is appended by plain concatenation, so it
    // lands inside the program folder only when ProgramDir ends with a separator.
    const QString program = QString::fromStdString(modules::ModuleEnvironment().ProgramDir);
    software_ = download->addAction("Software ...", this, [this, program] {
        Download("Software", program, "H86 file (*.h86);;HX2 file (*.hx2);;GR2 file (*.gr2);;GR3 file (*.gr3)");
    });
    software_->setObjectName("DownloadSoftware");
    configuration_ = download->addAction("Configuration ...", this, [this, program] {
        Download("Configuration", program + "Configurations/GR3", "GR3 file (*.GR3)");
    });
    configuration_->setObjectName("DownloadConfiguration");
    // Re-evaluating just before the menu opens keeps the states current even when no status update
    // has arrived since the device list changed.
    connect(menu_, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
    client_.OnUpdate = [this](devices::TServiceClient&) {
        UpdateActions();
        if (OnStatusChanged) OnStatusChanged();
    };
    ChooseFile = [](QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, caption, folder, filter).toStdString();
    };
    UpdateActions();
}

// Ends the client's connection while the menu's members, which its OnUpdate lambda uses, still
// exist.
ControllerMenu::~ControllerMenu() {
    if (client_.IsConnected()) client_.Disconnect();
}

// Reconnects only when the resolved service changed, or when the same service is found but the
// client is not connected, as on the first Follow. Following the same device again keeps the
// existing connection. Switching to "" or to an unknown device disconnects from the old service.
void ControllerMenu::Follow(const std::string& device) {
    status::TStatusService* before = Service();
    device_ = device;
    status::TStatusService* service = Service();
    if (service != before || (service && !client_.IsConnected())) {
        if (client_.IsConnected()) client_.Disconnect();
        if (service) client_.Connect(service->StatusProvider());
    }
    UpdateActions();
}

// Looks the device up by name on every call instead of keeping a pointer, so a removed device
// gives null rather than a stale service.
status::TStatusService* ControllerMenu::Service() const {
    if (device_.empty() || !host_.Devices().DeviceExists(device_)) return nullptr;
    return status::FindStatusService(host_.Devices().GetDevice(device_));
}

// Nothing is enabled until the status is valid. Start also needs stopped firmware and a device
// offering "ModuleService"; stop, reset and both downloads need only a valid status.
void ControllerMenu::UpdateActions() {
    const status::TStatusService* service = Service();
    const bool valid = service && service->StatusValid();
    start_->setEnabled(valid && !service->IsRunning() && service->Device().HasService("ModuleService"));
    stop_->setEnabled(valid);
    reset_->setEnabled(valid);
    software_->setEnabled(valid);
    configuration_->setEnabled(valid);
}

// Asks only while the firmware runs; with no service, or with the firmware stopped, the command
// goes ahead without asking. Only Yes returns true.
bool ControllerMenu::ConfirmWhileRunning(const char* question) const {
    const status::TStatusService* service = Service();
    if (!service || !service->IsRunning()) return true;
    return platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Warning, question,
                                            {platform::TMsgDlgButton::Yes, platform::TMsgDlgButton::Cancel}) ==
           platform::TMsgDlgResult::Yes;
}

void ControllerMenu::Start() {
    if (status::TStatusService* service = Service()) service->StartFirmware();
}

void ControllerMenu::Stop() {
    if (!ConfirmWhileRunning("Do you really want to stop the firmware?")) return;
    if (status::TStatusService* service = Service()) service->StopFirmware();
}

void ControllerMenu::Reset() {
    if (!ConfirmWhileRunning("Do you really want to reset the controller?")) return;
    if (status::TStatusService* service = Service()) service->ResetController();
}

// Ctrl held when the command was given runs the installation in the debugger.
void ControllerMenu::Download(const QString& caption, const QString& folder, const QString& filter) {
    // The modifiers are read before the file dialog opens, because Ctrl may be released while a
    // file is chosen.
    const bool debug = QApplication::keyboardModifiers() & Qt::ControlModifier;
    const std::string file = ChooseFile(window_, caption, folder, filter);
    // The service is resolved after the dialog, since the device may vanish while the dialog is
    // open; a cancelled dialog or a vanished device ends quietly.
    status::TStatusService* service = Service();
    if (file.empty() || !service) return;
    try {
        service->InstallFirmware(file, debug);
    } catch (const std::exception& e) {
        platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, e.what(), {platform::TMsgDlgButton::OK});
    }
}

}  // namespace tarvik::gui
