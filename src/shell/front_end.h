// What the application core needs of its front end (headless or the window system): the UI
// seams it shows its dialogs and windows through.
#pragma once

#include "ui/language_selection.h"
#include "ui/login_dialog.h"
#include "ui/login_info_window.h"
#include "platform/ui.h"
#include "ui/window_host.h"

namespace tarvik::shell {

struct TFrontEnd {
    platform::TUserInterface& ui;
    platform::TLoginDialog& login_dialog;
    platform::TLoginInfoWindow& login_info;
    platform::TLanguageSelection& language_selection;
    platform::TWindowHost& windows;
};

}  // namespace tarvik::shell
