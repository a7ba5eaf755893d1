// The headless front end.
#include "shell/headless_front_end.h"

#include <ostream>

#include "modules/headless_configuration_ui.h"
#include "platform/app_context.h"
#include "ui/headless_shell_ui.h"
#include "platform/headless_ui.h"
#include "runtime/main_loop.h"
#include "shell/exit_status.h"

namespace tarvik::shell {

int RunHeadless(const std::vector<std::string>& args, const std::string& executable, const TPortPaths& extra_ports,
                std::ostream& out, std::ostream& err) {
    // Every seam echoes its text to the error stream, which is where a headless run shows its
    // boxes and dialogs.
    platform::THeadlessUI ui;
    ui.SetEcho(&err);
    ui::THeadlessLoginDialog dialog;
    dialog.SetEcho(&err);
    ui::THeadlessLoginInfoWindow info;
    info.SetEcho(&err);
    ui::THeadlessLanguageSelection languages;
    ui::THeadlessWindowHost windows;
    windows.SetEcho(&err);
    modules::THeadlessConfigurationUI configuration;
    configuration.SetEcho(&err);
    // The configuration UI reaches the program through the application context rather than
    // TFrontEnd; the entry is declared before app, so it outlives the application.
    const platform::TContextEntry configuration_entry = platform::Provide<modules::TConfigurationUI>(configuration);
    TFrontEnd front_end{ui, dialog, info, languages, windows};
    TApplication app(front_end, out, err);
    try {
        app.Startup(args, executable, extra_ports);
    } catch (const std::exception& e) {
        err << e.what() << std::endl;
        return kExitStartupFailed;
    }
    runtime::HeadlessMainLoop loop(app.Scheduler());
    app.AttachMainLoop(loop);
    // Closing the window host quits the loop, so BeginClose ending the main window is what ends
    // Run.
    windows.SetClose([&loop] { loop.Quit(); });
    loop.Run();
    // Detached while the loop still exists, as AttachMainLoop requires.
    app.DetachMainLoop();
    return app.ExitStatus();
}

}  // namespace tarvik::shell
