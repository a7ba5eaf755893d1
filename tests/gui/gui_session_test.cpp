// The whole application with its windows: a login through the dialog to the simulated
// controller puts "BOX1" under "Project". With TARVIK_SCREENSHOT set (the Xvfb run) the project
// window is saved there as a PNG for a person to look at; it must not be blank.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "devices/device_manager.h"
#include "gui/gui_front_end.h"
#include "gui/log_memo_window.h"
#include "gui/login_dialog.h"
#include "gui/project_window.h"
#include "gui_login.h"
#include "gui_program.h"
#include "platform/diagnostics.h"
#include "platform/ui.h"
#include "shell/login_task.h"
#include "sim/wire/pty_runner.h"
#include "support/temp_dir.h"

namespace tarvik::gui {
namespace {

// The test drives the whole application from a 20 ms timer that moves through phases. Each tick
// either returns early because its condition is not met yet, or does one step and moves on. Exec
// returns only when the last project window closes, so the successful path has to close it.
TEST(GuiSession, LoginThroughTheDialogPutsBox1UnderProject) {
    // When TARVIK_SCREENSHOT is set, the run uses the display it has instead of offscreen, because
    // GuiProgram gets the negation. The same variable names the PNG file.
    const char* screenshot = std::getenv("TARVIK_SCREENSHOT");
    GuiProgram app(!screenshot);
    auto& program = app.program;
    // A simulated controller with default options; its Path is what the front end maps to COM1
    // below.
    sim::SimRunner controller(sim::SimOptions{});

    std::ostringstream out, err;
    QtFrontEnd front_end(out, err);
    // The third argument maps the port name COM1 to the simulator's path. If Start fails, the test
    // stops and prints the error stream.
    ASSERT_TRUE(front_end.Start({"-NoAuto"}, program / "tarvik", {{"COM1", controller.Path()}})) << err.str();

    // LoggingIn is never held across ticks: WaitWindow passes through it to WaitDevice within one
    // tick, so its case only returns.
    enum class Phase { WaitWindow, LoggingIn, WaitDevice, Done } phase = Phase::WaitWindow;
    std::string port_shown;
    QImage image;
    // Counts ticks for the timeout; 1000 ticks of 20 ms give the 20 s noted below.
    int turns = 0;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // exit(1) makes Exec return 1 and so fails the first expectation. The next line keeps any
        // tick that still fires from touching the application.
        if (++turns > 1000) QApplication::exit(1);  // 20 s
        if (turns > 1000) return;
        devices::TDeviceManager& devices = front_end.App().DeviceManager();
        switch (phase) {
            case Phase::WaitWindow:
                // The same condition as ReadyForLogin: a project window exists and the login task
                // reports state 1.
                if (front_end.Windows().Windows().empty() || front_end.App().LoginTask().State() != 1) return;
                phase = Phase::LoggingIn;
                // The dialog runs its own loop, in which a timer of its own fills it in (this
                // one does not fire again while its slot runs).
                QTimer::singleShot(50, [&] {
                    QtLoginDialog& dialog = front_end.LoginDialog();
                    // Records the port the dialog has selected, checked against COM1 at the end.
                    port_shown = dialog.findChild<QComboBox*>("Port")->currentText().toStdString();
                    dialog.findChild<QLineEdit*>("LoginId")->setText("user");
                    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                });
                // The single shot is armed before this call because the dialog's loop runs inside
                // it. The phase becomes WaitDevice only after the call returns.
                front_end.Windows().RequestLogin();
                phase = Phase::WaitDevice;
                return;
            case Phase::LoggingIn: return;
            case Phase::WaitDevice: {
                // Waits until the login task is back at state 1 and the device tree's root has a
                // child.
                if (front_end.App().LoginTask().State() != 1 || devices.Root().children.empty()) return;
                ProjectWindow* window = front_end.Windows().Windows().front();
                // Refresh and expandAll make BOX1 show under Project before the grab. The image is
                // kept for the colour check whether or not it is saved.
                window->Refresh();
                window->Tree()->expandAll();
                image = window->grab().toImage();
                if (screenshot) image.save(screenshot, "PNG");
                phase = Phase::Done;
                window->close();  // the last window: the program closes
                return;
            }
            case Phase::Done: return;
        }
    });
    driver.start();
    // 0 means the program ended by closing its window, not through the timeout's exit(1).
    EXPECT_EQ(front_end.Exec(), 0) << err.str();
    EXPECT_EQ(phase, Phase::Done);
    EXPECT_EQ(port_shown, "COM1");  // from LoginConfig
    ASSERT_TRUE(front_end.App().DeviceManager().DeviceExists("BOX1"));
    // The id was typed as "user"; the device variable holds "USER".
    EXPECT_EQ(front_end.App().DeviceManager().GetDevice("BOX1").GetVariable("UserName"), "USER");
    ASSERT_FALSE(image.isNull());
    // Colours samples every second pixel in each direction and stops at 4 distinct values. A
    // window of one or two flat colours fails here.
    EXPECT_GE(Colours(image, 4), 4) << "the project window looks blank";
}

// A message box opened from the timer slot runs its own loop. A second timer inside that loop
// checks whether BOX1 has started, which shows that the login went on while the box was open.
TEST(GuiSession, TalkExchangesCompleteWhileAModalBoxIsOpen) {
    GuiProgram app;
    auto& program = app.program;
    sim::SimRunner controller(sim::SimOptions{});

    std::ostringstream out, err;
    QtFrontEnd front_end(out, err);
    ASSERT_TRUE(front_end.Start({"-NoAuto"}, program / "tarvik", {{"COM1", controller.Path()}})) << err.str();
    bool box_done = false;
    bool started_in_box = false;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // box_done keeps the rest of the slot from running a second time once the box has closed.
        if (box_done || front_end.Windows().Windows().empty() || front_end.App().LoginTask().State() != 1) return;
        // Stopped before the box opens, so the slot, which blocks in MessageBox until the box
        // closes, runs only once.
        driver.stop();
        // Logs in without the dialog, with the login id and port given directly.
        front_end.App().LoginTask().RequestProgrammaticLogin("TarvikOnline", "COM1");
        // While the box's own loop runs, the main loop goes on: the login's Talk exchanges with
        // the controller complete before the box is closed.
        QTimer watch;
        int turns = 0;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const devices::TDeviceManager& devices = front_end.App().DeviceManager();
            // Recomputed on each tick, so it keeps the value seen on the last tick before the
            // watch stopped.
            started_in_box = devices.DeviceExists("BOX1") &&
                             devices.GetDevice("BOX1").State() == devices::TDeviceState::Started;
            // 500 ticks of 20 ms. On timeout the box is closed anyway, and the test ends with
            // started_in_box false.
            if (!started_in_box && ++turns < 500) return;  // 10 s
            watch.stop();
            // The active modal widget here is the message box; closing it makes MessageBox return.
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
        watch.start(20);
        // Blocks until the watch closes the box.
        platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Information, "Waiting", {platform::TMsgDlgButton::OK});
        box_done = true;
        front_end.Windows().Windows().front()->close();  // the last window: the program closes
    });
    driver.start();
    EXPECT_EQ(front_end.Exec(), 0) << err.str();
    EXPECT_TRUE(box_done);
    EXPECT_TRUE(started_in_box) << err.str();
}

// "Log&out" in the device node's context menu frees the port: the node goes, the File menu's
// "Log&out" has nothing to log out, and a login as SERVICE on the same port works.
TEST(GuiSession, LogoutFromTheContextMenuThenLoginAsService) {
    // Checks that logging out from the device node frees the port for a second login on it.
    GuiProgram app;
    auto& program = app.program;
    sim::SimRunner controller(sim::SimOptions{});

    std::ostringstream out, err;
    QtFrontEnd front_end(out, err);
    ASSERT_TRUE(front_end.Start({"-NoAuto"}, program / "tarvik", {{"COM1", controller.Path()}})) << err.str();

    enum class Phase { WaitWindow, WaitUser, WaitLogout, WaitService, Done } phase = Phase::WaitWindow;
    bool menu_for_root = true;
    // Each flag starts at the opposite of the value expected, so a phase that never ran fails its
    // check.
    bool file_logout_enabled_before = false, file_logout_enabled_after = true;
    std::string user_name;
    bool service_started = false;
    int turns = 0;
    QTimer driver;
    driver.setInterval(20);
    // The File menu's "Log&out" as the menu shows it.
    auto file_logout_enabled = [&](ProjectWindow* window) {
        for (QMenu* menu : window->menuBar()->findChildren<QMenu*>()) {
            if (menu->title() != "&File") continue;
            // Returns from the first "&File" menu found.
            menu->aboutToShow();  // as the menu bar does before showing it
            return menu->findChild<QAction*>("Logout")->isEnabled();
        }
        // Reached only when the menu bar has no "&File" menu.
        return false;
    };
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (phase == Phase::Done) return;
        // 2000 ticks of 20 ms. Setting Done first makes every later tick return at once.
        if (++turns > 2000) {  // 40 s
            phase = Phase::Done;
            QApplication::exit(1);
            return;
        }
        devices::TDeviceManager& devices = front_end.App().DeviceManager();
        // Null until a window exists; later phases are reached only after ReadyForLogin has seen
        // one.
        ProjectWindow* window = front_end.Windows().Windows().empty() ? nullptr : front_end.Windows().Windows().front();
        switch (phase) {
            case Phase::WaitWindow:
                if (!ReadyForLogin(front_end)) return;
                phase = Phase::WaitUser;
                // Arms the timer that fills in the dialog, then runs the dialog.
                LogInThroughDialog(front_end, "user");
                return;
            case Phase::WaitUser: {
                // Waits for the first login to finish with BOX1 present.
                if (front_end.App().LoginTask().State() != 1 || !devices.DeviceExists("BOX1")) return;
                window->Refresh();
                QTreeWidgetItem* root = window->Tree()->topLevelItem(0);
                // Records whether the Project root node gets a context menu; the test expects
                // none.
                menu_for_root = window->ContextMenuFor(root) != nullptr;
                // A failed assertion returns from this slot only, leaving the phase at WaitUser.
                ASSERT_TRUE(window->SelectPath({"BOX1"}));
                file_logout_enabled_before = file_logout_enabled(window);
                // The unique_ptr deletes the menu at the end of this scope.
                std::unique_ptr<QMenu> menu(window->ContextMenuFor(window->Tree()->currentItem()));
                // With no menu the phase stays, and the next tick tries again.
                if (!menu) return;
                // Triggers the action directly, without showing the menu.
                menu->findChild<QAction*>("Logout")->trigger();
                phase = Phase::WaitLogout;
                return;
            }
            case Phase::WaitLogout:
                // Logout counts as done once the login task is back at state 1 and no device is
                // left.
                if (front_end.App().LoginTask().State() != 1 || devices.DeviceCount() != 0) return;
                window->Refresh();
                file_logout_enabled_after = file_logout_enabled(window);
                phase = Phase::WaitService;
                // Logs in again on the same port, this time as "service".
                LogInThroughDialog(front_end, "service");
                return;
            case Phase::WaitService:
                if (front_end.App().LoginTask().State() != 1 || !devices.DeviceExists("BOX1")) return;
                user_name = devices.GetDevice("BOX1").GetVariable("UserName");
                service_started = devices.GetDevice("BOX1").State() == devices::TDeviceState::Started;
                phase = Phase::Done;
                window->close();  // the last window: the program closes
                return;
            case Phase::Done: return;
        }
    });
    driver.start();
    EXPECT_EQ(front_end.Exec(), 0) << err.str();
    EXPECT_EQ(phase, Phase::Done);
    EXPECT_FALSE(menu_for_root);
    EXPECT_TRUE(file_logout_enabled_before);
    EXPECT_FALSE(file_logout_enabled_after);
    // Typed as "service", read back as "SERVICE".
    EXPECT_EQ(user_name, "SERVICE");
    EXPECT_TRUE(service_started);
}

// "Install &Firmware ..." with the shipped update script: the log window shows the installation
// with its progress (saved as a PNG under Xvfb halfway through the writing) and its end.
TEST(GuiSession, TheFileMenuInstallsTheUpdateWithProgress) {
    const char* screenshot = std::getenv("TARVIK_SCREENSHOT");
    GuiProgram app(!screenshot);
    auto& program = app.program;
    sim::SimRunner controller(sim::SimOptions{});
    std::ostringstream out, err;
    QtFrontEnd front_end(out, err);
    ASSERT_TRUE(front_end.Start({"-NoAuto"}, program / "tarvik", {{"COM1", controller.Path()}})) << err.str();
    // Replaces the file chooser, so the InstallFirmware action gets the shipped script without a
    // dialog.
    front_end.Windows().ChooseScript = [&](QWidget*) { return program / "Firmware/InstallUpdate.sct"; };

    enum class Phase { WaitWindow, WaitDevice, Installing, Done } phase = Phase::WaitWindow;
    QImage image;
    std::vector<int> progress_seen;
    QString log;
    int turns = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // 3000 ticks of 20 ms. The failure names every visible top-level window, for example a box
        // still open.
        if (++turns > 3000) {  // 60 s
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) ADD_FAILURE() << "open: " << w->objectName().toStdString() << " "
                                                  << w->windowTitle().toStdString();
            driver.stop();
            QApplication::exit(1);
            return;
        }
        devices::TDeviceManager& devices = front_end.App().DeviceManager();
        switch (phase) {
            case Phase::WaitWindow:
                if (front_end.Windows().Windows().empty() || front_end.App().LoginTask().State() != 1) return;
                // Logs in directly with the login id and port, with no dialog.
                front_end.App().LoginTask().RequestProgrammaticLogin("TarvikOnline", "COM1");
                phase = Phase::WaitDevice;
                return;
            case Phase::WaitDevice:
                if (devices.Root().children.empty() || front_end.App().LoginTask().State() != 1) return;
                // Found by object name on the first project window. Triggering it starts the
                // install, which opens the log window.
                front_end.Windows().Windows().front()->findChild<QAction*>("InstallFirmware")->trigger();
                phase = Phase::Installing;
                return;
            case Phase::Installing: {
                // The test holds no pointer to the log window, so it is looked up among the
                // top-level widgets by object name and visibility. Until it shows, each tick
                // returns.
                auto* window = qobject_cast<QtLogMemoWindow*>(
                    [] {
                        for (QWidget* w : QApplication::topLevelWidgets())
                            if (w->objectName() == "LogMemoWindow" && w->isVisible()) return w;
                        return static_cast<QWidget*>(nullptr);
                    }());
                if (!window) return;
                const int progress = window->ProgressBar()->value();
                // Keeps only changes, so progress_seen holds distinct successive values.
                if (progress_seen.empty() || progress_seen.back() != progress) progress_seen.push_back(progress);
                // Grabbed once, on the first tick where the bar is between 30 and 80.
                if (image.isNull() && progress >= 30 && progress <= 80) {
                    image = window->grab().toImage();
                    if (screenshot) image.save(screenshot, "PNG");
                }
                // Copied on every tick, so the failure messages show the last log text seen.
                log = window->PlainText()->toPlainText();
                if (!log.contains("Firmware installed")) return;
                phase = Phase::Done;
                // Closes the project window, not the log window.
                front_end.Windows().Windows().front()->close();  // the last window: the program closes
                return;
            }
            case Phase::Done: return;
        }
    });
    driver.start(20);
    EXPECT_EQ(front_end.Exec(), 0) << err.str();
    EXPECT_EQ(phase, Phase::Done) << log.toStdString();
    EXPECT_TRUE(log.contains("Module 1: MC_TK40_V3S3")) << log.toStdString();
    EXPECT_GE(progress_seen.size(), 3u);  // the bar moved while the image was written
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(Colours(image, 4), 4) << "the log window looks blank";
}

// An error reported on another thread must show in a message box on the main loop.
TEST(GuiSession, AnErrorReportedOnAnotherThreadIsShownInABox) {
    GuiProgram app;
    auto& program = app.program;
    std::ostringstream out, err;
    QtFrontEnd front_end(out, err);
    // No port mapping; this test needs no controller.
    ASSERT_TRUE(front_end.Start({"-NoAuto"}, program / "tarvik", {})) << err.str();
    // The thread is joined before Exec, so the box can only appear once the main loop runs.
    std::thread([] { platform::ReportErrorToUser("Port lost"); }).join();
    QString shown;
    QTimer watch;
    int turns = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // qobject_cast gives null for any modal widget that is not a QMessageBox.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->close();
        }
        // Stops on the first text seen, or after 500 ticks (10 s).
        if (!shown.isEmpty() || ++turns > 500) {
            watch.stop();
            // Closing the last window ends Exec; with no window, exit(1) ends it.
            if (!front_end.Windows().Windows().empty()) front_end.Windows().Windows().front()->close();
            else QApplication::exit(1);
        }
    });
    watch.start(20);
    // The exit code is not checked; only the text shown is.
    front_end.Exec();
    EXPECT_EQ(shown.toStdString(), "Port lost");
}

}  // namespace
}  // namespace tarvik::gui
