// The Qt front end.
#include "gui/gui_front_end.h"

#include <QApplication>
#include <ostream>

#include "debuglog/debug_manager.h"
#include "gui/login_dialog.h"
#include "gui/login_info_window.h"
#include "gui/project_window.h"
#include "gui/qt_main_loop.h"
#include "gui/qt_ui.h"
#include "devices/device_manager.h"
#include "shell/exit_status.h"
#include "shell/login_task.h"

namespace tarvik::gui {

int RunGui(int& argc, char** argv, const std::vector<std::string>& args, const std::string& executable,
           const shell::TPortPaths& extra_ports, std::ostream& out, std::ostream& err) {
    QApplication qt(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // the core decides when the program ends
    QtUserInterface ui;
    QtLoginDialog dialog;
    QtLoginInfoWindow info;
    QtLanguageSelection languages;
    shell::TApplication* application = nullptr;
    QtWindowHost windows([&application]() -> devices::TDeviceManager& { return application->DeviceManager(); },
                         [&application] { application->LoginTask().RequestLogin("TarvikOnline"); },
                         [] { QApplication::exit(0); });
    shell::TFrontEnd front_end{ui, dialog, info, languages, windows};
    shell::TApplication app(front_end, out, err);
    application = &app;
    try {
        app.Startup(args, executable, extra_ports);
    } catch (const std::exception& e) {
        err << e.what() << std::endl;
        ui.MessageBox(platform::TMsgDlgKind::Error, e.what(), {platform::TMsgDlgButton::OK});
        return shell::kExitStartupFailed;
    }
    QApplication::setApplicationName(QString::fromStdString(app.Configuration().ProgramName()));
    QtMainLoop loop(app.Scheduler());
    QApplication::exec();
    return app.ExitStatus();
}

}  // namespace tarvik::gui
