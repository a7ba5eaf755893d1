// The Qt debug window.
#include "gui/debug_window.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tarvik::gui {

QtDebugWindow::QtDebugWindow(debuglog::TDebugManager& manager, QWidget* parent)
    : QWidget(parent, Qt::Window), manager_(manager) {
    setWindowTitle("Debug Window");
    setObjectName("DebugWindow");
    text_ = new QPlainTextEdit;
    text_->setReadOnly(true);
    // Qt treats a maximum block count of 0 as no limit, so the window never trims lines by itself;
    // the bound of kCapacityLines is kept by Append refusing, which leaves the manager to decide
    // which line goes.
    text_->setMaximumBlockCount(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    resize(640, 360);
}

QtDebugWindow::~QtDebugWindow() {
    // Detaches only if the manager still points at this window, so a text area set later by
    // someone else stays attached.
    if (manager_.GetTextArea() == this) manager_.SetTextArea(nullptr);
}

bool QtDebugWindow::Append(std::string_view line) {
    if (LineCount() >= kCapacityLines) return false;  // the manager drops the oldest and retries
    text_->appendPlainText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    return true;
}

bool QtDebugWindow::DropOldestLine() {
    // An empty document still holds one empty block, so without this check an empty window would
    // report a line it could drop.
    if (text_->document()->isEmpty()) return false;
    QTextCursor cursor(text_->document()->firstBlock());
    cursor.select(QTextCursor::BlockUnderCursor);
    // Extends the selection from the first block to the start of the next one, so the line break
    // goes with the text and no blank first line is left.
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    return true;
}

int QtDebugWindow::LineCount() const {
    // A new document reports a block count of 1 even with no text, so an empty document counts as
    // 0 lines here.
    return text_->document()->isEmpty() ? 0 : text_->document()->blockCount();
}

void QtDebugWindow::showEvent(QShowEvent* event) {
    // The window is the manager's text area only while shown; hideEvent and the destructor detach
    // it again.
    manager_.SetTextArea(this);
    QWidget::showEvent(event);
}

void QtDebugWindow::hideEvent(QHideEvent* event) {
    if (manager_.GetTextArea() == this) manager_.SetTextArea(nullptr);
    QWidget::hideEvent(event);
}

}  // namespace tarvik::gui
