// Logging in through the login dialog in a GUI test, as a user does.
#pragma once

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include "gui/gui_front_end.h"
#include "gui/login_dialog.h"
#include "gui/project_window.h"
#include "shell/login_task.h"

namespace tarvik::gui {

// Whether a project window shows and the login task waits for a login.
inline bool ReadyForLogin(QtFrontEnd& front_end) {
    return !front_end.Windows().Windows().empty() && front_end.App().LoginTask().State() == 1;
}

// Asks for a login with `login_id`. The dialog runs its own loop, in which a timer of its own
// fills it in and presses OK (a caller's timer does not fire again while its slot runs).
inline void LogInThroughDialog(QtFrontEnd& front_end, const QString& login_id) {
    QTimer::singleShot(50, [&front_end, login_id] {
        QtLoginDialog& dialog = front_end.LoginDialog();
        dialog.findChild<QLineEdit*>("LoginId")->setText(login_id);
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    front_end.Windows().RequestLogin();
}

}  // namespace tarvik::gui
