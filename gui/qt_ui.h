// The window system's message boxes and beep.
#pragma once

#include <QMessageBox>

#include "platform/ui.h"

namespace tarvik::gui {

class QtUserInterface final : public platform::TUserInterface {
public:
    platform::TMsgDlgResult MessageBox(platform::TMsgDlgKind kind, std::string_view text,
                                       platform::TMsgDlgButtons buttons, std::string_view caption = {}) override;
    void Beep() override;
    void OpenDocument(const std::string& path) override;

    static QMessageBox::Icon IconOf(platform::TMsgDlgKind kind);
    // Gives the box the buttons, shows it and answers the one pressed.
    static platform::TMsgDlgResult Run(QMessageBox& box, platform::TMsgDlgButtons buttons);
};

}  // namespace tarvik::gui
