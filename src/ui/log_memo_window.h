// The log window seam of the "LogMemo" script class: a top-level window titled "Script window"
// with a plain and a rich text area (one of them visible), a status bar and a progress panel
// (action text and progress bar). The script object keeps what the script set and tells the
// window; the window only shows. Made through the process-wide factory, which the window system
// replaces; the default is headless.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarvik::ui {

// What text added from now on looks like. Style letters: "B", "I", "U", "S" in that order.
struct TLogMemoFont {
    std::string name = "Courier New";
    int size = 10;
    std::string style;
    int color = 0;  // 0x00BBGGRR
};

struct TLogMemoBounds {
    int left = 100, top = 100, width = 640, height = 400;
};

class ILogMemoWindow {
public:
    virtual ~ILogMemoWindow() = default;
    // A new line in the visible text area, shown at once.
    virtual void AddLine(std::string_view text) = 0;
    // Text at the end of the last line; in rich text it takes the current font, the line's earlier
    // part keeps its own.
    virtual void AddToLine(std::string_view text) = 0;
    virtual void Clear() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void SetCaption(std::string_view caption) = 0;
    // The plain area takes the font as a whole, the rich area for text added later.
    virtual void SetFont(const TLogMemoFont& font) = 0;
    virtual void SetUseRichText(bool rich) = 0;
    virtual TLogMemoBounds Bounds() const = 0;
    virtual void SetBounds(const TLogMemoBounds& bounds) = 0;
    virtual void ShowStatusBar(bool show) = 0;
    virtual void SetStatusMessage(std::string_view text) = 0;
    virtual void ShowProgressPanel(bool show) = 0;
    virtual void SetActionText(std::string_view text) = 0;
    virtual void SetProgress(int position) = 0;

    // The user closed the window (the window stays; the owner decides what happens).
    std::function<void()> OnUserClose;
};

using TLogMemoWindowFactory = std::function<std::unique_ptr<ILogMemoWindow>()>;

// Installs `factory` (empty: the headless default, which echoes to standard error).
void SetLogMemoWindowFactory(TLogMemoWindowFactory factory);
std::unique_ptr<ILogMemoWindow> NewLogMemoWindow();

}  // namespace tarvik::ui
