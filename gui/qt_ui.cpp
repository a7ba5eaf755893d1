// QMessageBox for the core's message boxes.
#include "gui/qt_ui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace tarvik::gui {

QMessageBox::StandardButton QtUserInterface::ButtonOf(platform::TMsgDlgButton b) {
    switch (b) {
        case platform::TMsgDlgButton::Yes: return QMessageBox::Yes;
        case platform::TMsgDlgButton::No: return QMessageBox::No;
        case platform::TMsgDlgButton::OK: return QMessageBox::Ok;
        case platform::TMsgDlgButton::Cancel: return QMessageBox::Cancel;
        case platform::TMsgDlgButton::Abort: return QMessageBox::Abort;
        case platform::TMsgDlgButton::Retry: return QMessageBox::Retry;
        case platform::TMsgDlgButton::Ignore: return QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon QtUserInterface::IconOf(platform::TMsgDlgKind kind) {
    switch (kind) {
        case platform::TMsgDlgKind::Confirmation: return QMessageBox::Question;
        case platform::TMsgDlgKind::Error: return QMessageBox::Critical;
        case platform::TMsgDlgKind::Information: return QMessageBox::Information;
        case platform::TMsgDlgKind::Warning: return QMessageBox::Warning;
    }
    return QMessageBox::NoIcon;
}

platform::TMsgDlgResult QtUserInterface::MessageBox(platform::TMsgDlgKind kind, std::string_view text,
                                                    platform::TMsgDlgButtons buttons) {
    QMessageBox box(IconOf(kind), QApplication::applicationName(), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    for (platform::TMsgDlgButton b : buttons.InOrder()) box.addButton(ButtonOf(b));
    const int answer = box.exec();
    for (platform::TMsgDlgButton b : platform::kAllMsgDlgButtons)
        if (answer == ButtonOf(b)) return platform::ResultOf(b);
    return platform::TMsgDlgResult::None;
}

void QtUserInterface::Beep() { QApplication::beep(); }

void QtUserInterface::OpenDocument(const std::string& path) {
    // A file URL for the desktop's viewer: the name is never handed to a shell.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace tarvik::gui
