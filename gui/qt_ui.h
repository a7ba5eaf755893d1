// The window system's message boxes and beep.
#pragma once

#include <QMessageBox>

#include "platform/ui.h"

namespace tarvik::gui {

class QtUserInterface final : public platform::TUserInterface {
public:
    platform::TMsgDlgResult MessageBox(platform::TMsgDlgKind kind, std::string_view text,
                                       platform::TMsgDlgButtons buttons) override;
    void Beep() override;
    void OpenDocument(const std::string& path) override;

    static QMessageBox::StandardButton ButtonOf(platform::TMsgDlgButton b);
    static QMessageBox::Icon IconOf(platform::TMsgDlgKind kind);
};

}  // namespace tarvik::gui
