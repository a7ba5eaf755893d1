// The "&Controller" menu against the simulated controller: enabled by the status the device's
// status service reports, it starts the firmware, asks before it stops a running one, shows a
// refused download, and the device's tree item shows the status's icon. Under Xvfb the window is
// saved as a screenshot (TARVIK_SCREENSHOT).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>
#include <sstream>
#include <string>

#include "devices/device_manager.h"
#include "gui/controller_menu.h"
#include "gui/gui_front_end.h"
#include "gui/project_window.h"
#include "gui_login.h"
#include "gui_program.h"
#include "sim/wire/pty_runner.h"
#include "status/status_service.h"

namespace tarvik::gui {
namespace {

// Finds an action of the Controller menu by its object name.
QAction* Action(ProjectWindow& window, const char* name) {
    return window.Controller().Menu()->findChild<QAction*>(name);
}

// Presses the button of the open modal box whose text it finds, once the box shows.
void AnswerNextBox(QMessageBox::StandardButton button, std::string& text) {
    // Polls every 50 ms, re-arming itself until a modal message box is active; there is no limit
    // on the wait. It then copies the box's text into `text` and presses `button`. `text` is
    // captured by reference, so it must outlive the box.
    QTimer::singleShot(50, [button, &text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return AnswerNextBox(button, text);
        text = box->text().toStdString();
        box->button(button)->click();
    });
}

// A 20 ms timer drives the front end through the phases; each tick checks one condition and
// returns until it holds. The outcomes are kept in flags and checked only after Exec returns.
TEST(ControllerMenu, StartsStopsAndRefusesAFileThatIsNoImage) {
    const char* screenshot = std::getenv("TARVIK_SCREENSHOT");
    GuiProgram app(!screenshot);
    sim::SimRunner controller(sim::SimOptions{});
    std::ostringstream out, err;
    QtFrontEnd front_end(out, err);
    // The start uses -NoAuto and maps COM1 to the simulated controller's path; if it fails, err
    // holds the reason.
    ASSERT_TRUE(front_end.Start({"-NoAuto"}, app.program / "tarvik", {{"COM1", controller.Path()}})) << err.str();

    enum class Phase { WaitWindow, WaitStatus, WaitRunning, WaitStopped, Done } phase = Phase::WaitWindow;
    bool disabled_before_answer = false, start_enabled = false, start_enabled_running = true;
    bool icon_running = false;
    std::string stop_question, refusal;
    int turns = 0;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (phase == Phase::Done) return;
        // 2000 ticks of 20 ms is 40 s. Past that, Exec returns 1, so the first expectation after
        // it fails.
        if (++turns > 2000) {  // 40 s
            phase = Phase::Done;
            QApplication::exit(1);
            return;
        }
        // Device, window and status service are looked up again on each tick, because they appear
        // only during the run; window and service may be null in the early phases.
        devices::TDeviceManager& devices = front_end.App().DeviceManager();
        ProjectWindow* window = front_end.Windows().Windows().empty() ? nullptr : front_end.Windows().Windows().front();
        status::TStatusService* service =
            devices.DeviceExists("BOX1") ? status::FindStatusService(devices.GetDevice("BOX1")) : nullptr;
        switch (phase) {
            case Phase::WaitWindow:
                if (!ReadyForLogin(front_end)) return;
                window->Controller().UpdateActions();
                // Read before the login, while there is no device and no status, so StopFirmware
                // must be disabled.
                disabled_before_answer = !Action(*window, "StopFirmware")->isEnabled();
                LogInThroughDialog(front_end, "user");
                phase = Phase::WaitStatus;
                return;
            case Phase::WaitStatus:
                // The device's node joins the tree when the login ends.
                if (!service || !service->StatusValid() || front_end.App().LoginTask().State() != 1 ||
                    devices.Root().children.empty())
                    return;
                // The tree is refreshed first, so the newly joined BOX1 node can be selected.
                window->Refresh();
                window->SelectPath({"BOX1"});
                start_enabled = Action(*window, "StartFirmware")->isEnabled();
                Action(*window, "StartFirmware")->trigger();
                phase = Phase::WaitRunning;
                return;
            case Phase::WaitRunning: {
                // Waits for the status service to report the firmware running after StartFirmware.
                if (!service->IsRunning()) return;
                start_enabled_running = Action(*window, "StartFirmware")->isEnabled();
                window->SelectPath({"BOX1"});
                const QTreeWidgetItem* item = window->Tree()->currentItem();
                // True only if the current item is BOX1's, its text starting with "BOX1", and it
                // carries a non-null icon.
                icon_running = item && item->text(0).startsWith("BOX1") && !item->icon(0).isNull();
                if (screenshot) window->grab().save(screenshot, "PNG");
                phase = Phase::WaitStopped;
                // The answer is armed before the trigger, because the stop question is a modal box
                // that keeps trigger from returning until the box is answered.
                AnswerNextBox(QMessageBox::Yes, stop_question);
                Action(*window, "StopFirmware")->trigger();
                return;
            }
            case Phase::WaitStopped:
                // Waits for both conditions: the firmware has stopped and the question was seen
                // and answered.
                if (service->IsRunning() || stop_question.empty()) return;
                // ChooseFile is replaced so no file dialog opens; it returns "image.bin", whose
                // extension the status service refuses, as the last expectation checks.
                window->Controller().ChooseFile = [](QWidget*, const QString&, const QString&, const QString&) {
                    return std::string("image.bin");
                };
                AnswerNextBox(QMessageBox::Ok, refusal);
                Action(*window, "DownloadSoftware")->trigger();
                phase = Phase::Done;
                // Closing the last window ends Exec, which must return 0.
                window->close();  // the last window: the program closes
                return;
            case Phase::Done: return;
        }
    });
    driver.start();
    EXPECT_EQ(front_end.Exec(), 0) << err.str();
    EXPECT_EQ(phase, Phase::Done);
    EXPECT_TRUE(disabled_before_answer) << "no device, no status: nothing to stop";
    EXPECT_TRUE(start_enabled);
    EXPECT_FALSE(start_enabled_running) << "a running firmware is not started again";
    EXPECT_TRUE(icon_running);
    EXPECT_EQ(stop_question, "Do you really want to stop the firmware?");
    EXPECT_EQ(refusal, "TStatusService.Setup: unknown file extension .BIN");
}

}  // namespace
}  // namespace tarvik::gui
