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
    ui::TLoginDialog& login_dialog;
    ui::TLoginInfoWindow& login_info;
    ui::TLanguageSelection& language_selection;
    ui::TWindowHost& windows;
};

}  // namespace tarvik::shell
