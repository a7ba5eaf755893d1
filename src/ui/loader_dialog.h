// The loader dialog seam: a modeless window showing the current loader client's action text,
// its progress (0 to 100) and a log that scrolls to its last line, with one button ("Abort"
// while a client runs, "Close" afterwards). The loader service makes one on first use through
// the process-wide factory, which the window system replaces; the default is headless.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace tarvik::ui {

class TLoaderDialog {
public:
    virtual ~TLoaderDialog() = default;
    // Shows the dialog without waiting, captioned `caption`.
    virtual void Show(std::string_view caption) = 0;
    virtual void Hide() = 0;
    virtual void SetActionText(std::string_view text) = 0;
    virtual void SetProgress(int percent) = 0;
    virtual void ClearLog() = 0;
    virtual void AddLogLine(std::string_view text) = 0;
    virtual void SetButtonCaption(std::string_view caption) = 0;

    // The user pressed the button.
    std::function<void()> OnButton;
};

using TLoaderDialogFactory = std::function<std::unique_ptr<TLoaderDialog>()>;

// Installs `factory` (empty: the headless default, which echoes to standard error).
void SetLoaderDialogFactory(TLoaderDialogFactory factory);
std::unique_ptr<TLoaderDialog> NewLoaderDialog();

}  // namespace tarvik::ui
