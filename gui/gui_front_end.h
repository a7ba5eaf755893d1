// The window system's front end: the application on the Qt implementations of the UI seams,
// driven by Qt's event loop.
#pragma once

#include <QString>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "shell/application.h"

namespace tarvik::gui {

class QtLoginDialog;
class QtLoginInfoWindow;
class QtWindowHost;

// The application with its windows. A QApplication must exist first.
class QtFrontEnd {
public:
    QtFrontEnd(std::ostream& out, std::ostream& err);
    ~QtFrontEnd();
    // The start-up; a failure is shown in a message box, written to `err` and answers false.
    bool Start(const std::vector<std::string>& args, const std::string& executable, const shell::TPortPaths& extra_ports);
    // Runs Qt's event loop until the application closes; answers its exit status.
    int Exec();

    shell::TApplication& App() const noexcept { return *app_; }
    QtWindowHost& Windows() const noexcept { return *windows_; }
    QtLoginDialog& LoginDialog() const noexcept { return *dialog_; }
    QtLoginInfoWindow& LoginInfo() const noexcept { return *info_; }
    // Tools > "Run Script...": a script file chosen and run as a task, under the debugger if
    // the user wants.
    void RunScript();
    // Chooses the script to run (empty: none); a file dialog when not set.
    std::function<QString()> ChooseScriptFile;

private:
    // One view factory per view kind the libraries name.
    void RegisterViewKinds();
    // Tools > "Curve Editor...": an editor over the selected device's units.
    void OpenCurveEditor();

    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::ostream& err_;
    QtLoginDialog* dialog_ = nullptr;
    QtLoginInfoWindow* info_ = nullptr;
    QtWindowHost* windows_ = nullptr;
    std::unique_ptr<shell::TApplication> app_;
};

// Runs the application with its windows until it closes; answers its exit status, or
// kExitStartupFailed when start-up failed.
int RunGui(int& argc, char** argv, const std::vector<std::string>& args, const std::string& executable,
           const shell::TPortPaths& extra_ports, std::ostream& out, std::ostream& err);

}  // namespace tarvik::gui
