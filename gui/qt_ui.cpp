// QMessageBox for the core's message boxes.
#include "gui/qt_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <utility>
#include <vector>

namespace tarvik::gui {

namespace {

// Each platform button maps to Qt's standard button of the same meaning. GoOffline has none and
// falls through to NoButton, which Run takes as the sign to add a text button instead.
QMessageBox::StandardButton StandardButtonOf(platform::TMsgDlgButton b) {
    switch (b) {
        case platform::TMsgDlgButton::Yes: return QMessageBox::Yes;
        case platform::TMsgDlgButton::No: return QMessageBox::No;
        case platform::TMsgDlgButton::OK: return QMessageBox::Ok;
        case platform::TMsgDlgButton::Cancel: return QMessageBox::Cancel;
        case platform::TMsgDlgButton::Abort: return QMessageBox::Abort;
        case platform::TMsgDlgButton::Retry: return QMessageBox::Retry;
        case platform::TMsgDlgButton::Ignore: return QMessageBox::Ignore;
        case platform::TMsgDlgButton::GoOffline: break;  // no standard button: added by its text
    }
    return QMessageBox::NoButton;
}

}  // namespace

// Confirmation shows Qt's question icon; a kind the switch does not name gets no icon.
QMessageBox::Icon QtUserInterface::IconOf(platform::TMsgDlgKind kind) {
    switch (kind) {
        case platform::TMsgDlgKind::Confirmation: return QMessageBox::Question;
        case platform::TMsgDlgKind::Error: return QMessageBox::Critical;
        case platform::TMsgDlgKind::Information: return QMessageBox::Information;
        case platform::TMsgDlgKind::Warning: return QMessageBox::Warning;
    }
    return QMessageBox::NoIcon;
}

platform::TMsgDlgResult QtUserInterface::Run(QMessageBox& box, platform::TMsgDlgButtons buttons) {
    // Each Qt button added is paired with the platform button it stands for, so the pressed one
    // can be mapped back after the box closes.
    std::vector<std::pair<QAbstractButton*, platform::TMsgDlgButton>> added;
    for (platform::TMsgDlgButton b : buttons.InOrder()) {
        const QMessageBox::StandardButton standard = StandardButtonOf(b);
        // A standard button brings Qt's own text and role; GoOffline becomes a "Go Offline" text
        // button with the reject role.
        added.emplace_back(standard != QMessageBox::NoButton ? box.addButton(standard)
                                                             : box.addButton("Go Offline", QMessageBox::RejectRole),
                           b);
    }
    // Blocks in a nested event loop until the box is answered or closed.
    box.exec();
    // The pressed button is looked up among the ones added; when none of them was clicked, the
    // answer is None.
    for (const auto& [button, b] : added)
        if (box.clickedButton() == button) return platform::ResultOf(b);
    return platform::TMsgDlgResult::None;
}

platform::TMsgDlgResult QtUserInterface::MessageBox(platform::TMsgDlgKind kind, std::string_view text,
                                                    platform::TMsgDlgButtons buttons, std::string_view caption) {
    // An empty caption falls back to the application's name. The views' sizes are passed because a
    // string_view need not end in a null.
    const QString title = caption.empty() ? QApplication::applicationName()
                                          : QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
    QMessageBox box(IconOf(kind), title, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return Run(box, buttons);
}

void QtUserInterface::Beep() { QApplication::beep(); }

void QtUserInterface::OpenDocument(const std::string& path) {
    // A file URL for the desktop's viewer: the name is never handed to a shell.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace tarvik::gui
