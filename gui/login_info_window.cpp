// The Qt login information window.
#include "gui/login_info_window.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tarvik::gui {

QtLoginInfoWindow::QtLoginInfoWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Login");
    setObjectName("LoginInfoWindow");
    text_ = new QPlainTextEdit;
    text_->setReadOnly(true);
    close_ = new QPushButton("Close");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(close_);
    // The button ends exec() as accepted, the same way Close() does.
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    resize(420, 200);
}

void QtLoginInfoWindow::Clear() { text_->clear(); }

void QtLoginInfoWindow::AddLine(std::string_view text) {
    text_->appendPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// Continues the last line with no line break, unlike AddLine.
void QtLoginInfoWindow::AppendText(std::string_view text) {
    QTextCursor cursor = text_->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void QtLoginInfoWindow::SetCloseEnabled(bool enabled) { close_->setEnabled(enabled); }

void QtLoginInfoWindow::ShowModalLater() {
    show_pending_ = true;
    // The queued call runs from the event loop after the caller has returned, so exec()'s nested
    // loop never starts inside the step that asked for the window.
    QMetaObject::invokeMethod(this, [this] {
        // Guarded against re-entry, and against a login that ended before the window came up.
        if (!show_pending_ || showing_) return;
        show_pending_ = false;
        showing_ = true;
        exec();
        showing_ = false;
    }, Qt::QueuedConnection);
}

// Cancels a show that has not run yet. It also ends a running exec() as accepted; showing_ is
// reset when exec() returns.
void QtLoginInfoWindow::Close() {
    show_pending_ = false;
    if (showing_) done(QDialog::Accepted);
}

QString QtLoginInfoWindow::Text() const { return text_->toPlainText(); }

}  // namespace tarvik::gui
