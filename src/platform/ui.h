// The user-interface seam of the core: message boxes and the beep. The window system implements
// it; headless_ui.h answers from a script of responses for tools and tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform {

enum class TMsgDlgKind { Confirmation, Error, Information, Warning };

// The buttons a message box can show, in the order a box shows them. GoOffline ("Go Offline")
// gives up a lost controller.
enum class TMsgDlgButton { Yes, No, OK, Cancel, Abort, Retry, Ignore, GoOffline };
inline constexpr TMsgDlgButton kAllMsgDlgButtons[] = {TMsgDlgButton::Yes,   TMsgDlgButton::No,    TMsgDlgButton::OK,
                                                      TMsgDlgButton::Cancel, TMsgDlgButton::Abort, TMsgDlgButton::Retry,
                                                      TMsgDlgButton::Ignore, TMsgDlgButton::GoOffline};

// A set of buttons.
class TMsgDlgButtons {
public:
    TMsgDlgButtons() = default;
    TMsgDlgButtons(std::initializer_list<TMsgDlgButton> buttons) {
        for (TMsgDlgButton b : buttons) Add(b);
    }
    void Add(TMsgDlgButton b) noexcept { bits_ |= Bit(b); }
    bool Has(TMsgDlgButton b) const noexcept { return (bits_ & Bit(b)) != 0; }
    bool Empty() const noexcept { return bits_ == 0; }
    // The buttons in the order a box shows them.
    std::vector<TMsgDlgButton> InOrder() const;
    bool operator==(const TMsgDlgButtons&) const = default;

private:
    static uint8_t Bit(TMsgDlgButton b) noexcept { return static_cast<uint8_t>(1u << static_cast<unsigned>(b)); }
    uint8_t bits_ = 0;
};

// How a message box ended: one of its buttons, or closed without one (None).
enum class TMsgDlgResult { None, Yes, No, OK, Cancel, Abort, Retry, Ignore, GoOffline };

TMsgDlgResult ResultOf(TMsgDlgButton b) noexcept;

class TUserInterface {
public:
    virtual ~TUserInterface() = default;
    // Shows a modal message box and answers how it ended; an empty caption shows the program's name.
    virtual TMsgDlgResult MessageBox(TMsgDlgKind kind, std::string_view text, TMsgDlgButtons buttons,
                                     std::string_view caption = {}) = 0;
    virtual void Beep() = 0;
    // Shows a document the program wrote (a local file) in the desktop's viewer; never through a
    // shell, so no file name is ever run as a command.
    virtual void OpenDocument(const std::string& path) = 0;
};

// The interface the core talks to: the one in the application context, a headless one while
// there is none. Main thread only.
TUserInterface& CurrentUI() noexcept;

}  // namespace tarvik::platform
