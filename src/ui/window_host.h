// The window host seam: what the application core asks of the window system as a whole — the
// project window, the window list and tools menus, the property inspector, closing the main
// window (which ends the program).
#pragma once

#include <functional>
#include <string>

namespace tarvik::ui {

class TWindowHost {
public:
    virtual ~TWindowHost() = default;
    // Creates and shows a project tree window with this caption (the first one at start-up).
    virtual void CreateProjectWindow(const std::string& caption) = 0;
    // The number of application windows open; each one closing tells the core through
    // OnWindowsChanged.
    virtual int OpenWindowCount() const = 0;
    // Adds an entry to the tools menu; choosing it calls `open`.
    virtual void AddTool(const std::string& caption, std::function<void()> open) = 0;
    virtual bool PropertyInspectorVisible() const = 0;
    virtual void ShowPropertyInspector() = 0;
    // Ends the main loop: the program closes.
    virtual void CloseMainWindow() = 0;
    // A line for the project windows' status line (a login that holds but degraded).
    virtual void ShowStatusMessage(const std::string& text) = 0;
    // Called by the host whenever a window registers or unregisters.
    std::function<void()> OnWindowsChanged;
};

}  // namespace tarvik::ui
