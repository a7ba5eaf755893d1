// The Qt log window.
#include "gui/log_memo_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace tarvik::gui {

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// A size of 0 or below falls back to 10 points. The letters B, I, U and S anywhere in style switch
// on bold, italic, underline and strike-out. For example, style "BU" gives a bold, underlined
// font.
QFont FontOf(const ui::TLogMemoFont& f) {
    QFont font(QString::fromStdString(f.name), f.size > 0 ? f.size : 10);
    font.setBold(f.style.find('B') != std::string::npos);
    font.setItalic(f.style.find('I') != std::string::npos);
    font.setUnderline(f.style.find('U') != std::string::npos);
    font.setStrikeOut(f.style.find('S') != std::string::npos);
    return font;
}

// 0x00BBGGRR, as scripts give colours.
QColor ColorOf(int color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

void ScrollToEnd(QAbstractScrollArea* area) { area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum()); }

}  // namespace

// A top-level window with no parent. Both text areas live in a stack, so switching modes keeps
// each one's text. The progress panel starts hidden, and the first geometry comes from a
// default-constructed TLogMemoBounds.
QtLogMemoWindow::QtLogMemoWindow() : QWidget(nullptr, Qt::Window) {
    setObjectName("LogMemoWindow");
    setWindowTitle("Script window");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    areas_ = new QStackedWidget;
    plain_ = new QPlainTextEdit;
    plain_->setReadOnly(true);
    rich_ = new QTextEdit;
    rich_->setReadOnly(true);
    areas_->addWidget(plain_);
    areas_->addWidget(rich_);
    layout->addWidget(areas_, 1);
    panel_ = new QWidget;
    auto* panel_layout = new QHBoxLayout(panel_);
    action_ = new QLabel;
    progress_ = new QProgressBar;
    progress_->setRange(0, 100);
    panel_layout->addWidget(action_, 1);
    panel_layout->addWidget(progress_, 1);
    panel_->hide();
    layout->addWidget(panel_);
    status_ = new QStatusBar;
    status_text_ = new QLabel;
    status_->addWidget(status_text_, 1);
    layout->addWidget(status_);
    const ui::TLogMemoBounds b;
    setGeometry(b.left, b.top, b.width, b.height);
}

// Rich-text mode is simply whichever stacked widget is current, and every text operation branches
// on it.
bool QtLogMemoWindow::Rich() const { return areas_->currentWidget() == rich_; }

void QtLogMemoWindow::AddLine(std::string_view text) {
    if (Rich()) {
        QTextCursor cursor(rich_->document());
        cursor.movePosition(QTextCursor::End);
        // A block is started only when the document already has text, so the first line gets no
        // empty line above it. The current char format makes SetFont's font and colour apply to
        // the new text.
        if (!rich_->document()->isEmpty()) cursor.insertBlock();
        cursor.insertText(Text(text), rich_->currentCharFormat());
        ScrollToEnd(rich_);
        // repaint() paints at once rather than waiting for the event loop, so each line shows
        // while the caller keeps running.
        rich_->repaint();
    } else {
        plain_->appendPlainText(Text(text));
        ScrollToEnd(plain_);
        plain_->repaint();
    }
}

// Continues the last line without a break. Unlike AddLine, it does not scroll to the end.
void QtLogMemoWindow::AddToLine(std::string_view text) {
    if (Rich()) {
        QTextCursor cursor(rich_->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(Text(text), rich_->currentCharFormat());
        rich_->repaint();
    } else {
        QTextCursor cursor(plain_->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(Text(text));
        plain_->repaint();
    }
}

void QtLogMemoWindow::Clear() {
    // Only the visible area is cleared, and the hidden one keeps its text for a later switch back.
    if (Rich()) rich_->clear();
    else plain_->clear();
}

void QtLogMemoWindow::Show() {
    show();
    raise();
}

void QtLogMemoWindow::SetCaption(std::string_view caption) { setWindowTitle(Text(caption)); }

// In rich mode the font becomes the format for text inserted afterwards, and existing text keeps
// its look. In plain mode, font and colour change the whole area at once.
void QtLogMemoWindow::SetFont(const ui::TLogMemoFont& font) {
    if (Rich()) {
        QTextCharFormat format;
        format.setFont(FontOf(font));
        format.setForeground(ColorOf(font.color));
        rich_->setCurrentCharFormat(format);
    } else {
        plain_->setFont(FontOf(font));
        QPalette palette = plain_->palette();
        palette.setColor(QPalette::Text, ColorOf(font.color));
        plain_->setPalette(palette);
    }
}

void QtLogMemoWindow::SetUseRichText(bool rich) { areas_->setCurrentWidget(rich ? static_cast<QWidget*>(rich_) : plain_); }

ui::TLogMemoBounds QtLogMemoWindow::Bounds() const {
    const QRect r = geometry();
    return {r.left(), r.top(), r.width(), r.height()};
}

void QtLogMemoWindow::SetBounds(const ui::TLogMemoBounds& b) { setGeometry(b.left, b.top, b.width, b.height); }

void QtLogMemoWindow::ShowStatusBar(bool show) { status_->setVisible(show); }

void QtLogMemoWindow::SetStatusMessage(std::string_view text) {
    status_text_->setText(Text(text));
    status_text_->repaint();
}

void QtLogMemoWindow::ShowProgressPanel(bool show) { panel_->setVisible(show); }

void QtLogMemoWindow::SetActionText(std::string_view text) {
    action_->setText(Text(text));
    action_->repaint();
}

void QtLogMemoWindow::SetProgress(int position) {
    progress_->setValue(position);
    progress_->repaint();
}

// The close is always ignored. With OnUserClose set, the owner decides what happens; otherwise the
// window is only hidden, so the object and its text survive.
void QtLogMemoWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (OnUserClose) OnUserClose();
    else hide();
}

}  // namespace tarvik::gui
