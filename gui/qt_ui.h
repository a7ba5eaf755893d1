// The window system's message boxes and beep.
#pragma once

#include "platform/ui.h"

namespace tarvik::gui {

class QtUserInterface final : public platform::TUserInterface {
public:
    platform::TMsgDlgResult MessageBox(platform::TMsgDlgKind kind, std::string_view text,
                                       platform::TMsgDlgButtons buttons) override;
    void Beep() override;
};

}  // namespace tarvik::gui
