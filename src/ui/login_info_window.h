// The login information window seam: a few lines of progress text shown modally while a device
// logs in, with a Close button that is enabled when the login failed.
#pragma once

#include <string>
#include <string_view>

namespace tarvik::ui {

class TLoginInfoWindow {
public:
    virtual ~TLoginInfoWindow() = default;
    virtual void Clear() = 0;
    virtual void AddLine(std::string_view text) = 0;
    // Appends to the last line (the progress trail of ">").
    virtual void AppendText(std::string_view text) = 0;
    virtual void SetCloseEnabled(bool enabled) = 0;
    // Shows the window modally once the current task step has returned: it never blocks the
    // caller. Close ends it.
    virtual void ShowModalLater() = 0;
    virtual void Close() = 0;
};

}  // namespace tarvik::ui
