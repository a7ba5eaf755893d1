// The script debugger's window.
#include "gui/debugger_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/exception.h"
#include "platform/paths.h"
#include "scripttasks/script_debugger.h"

namespace tarvik::gui {
namespace {

// Builds a coloured background selection for pos..pos+length. Both ends are clamped to
// characterCount() - 1, which counts the final paragraph separator, so a range past the text ends
// at its end: for "abc" (count 4), pos 2 and length 5 give 2..3.
QTextEdit::ExtraSelection Selection(QPlainTextEdit* editor, int32_t pos, int32_t length, const QColor& color) {
    QTextEdit::ExtraSelection selection;
    selection.cursor = QTextCursor(editor->document());
    selection.cursor.setPosition(std::min(pos, editor->document()->characterCount() - 1));
    selection.cursor.setPosition(std::min(pos + length, editor->document()->characterCount() - 1), QTextCursor::KeepAnchor);
    selection.format.setBackground(color);
    return selection;
}

}  // namespace

QtDebuggerWindow::QtDebuggerWindow(scripttasks::TScriptDebugger& debugger, QWidget* parent)
    : QWidget(parent), debugger_(debugger) {
    setWindowTitle("Script Debugger");
    resize(720, 480);
    tabs_ = new QTabWidget;
    state_ = new QLabel;
    state_->setObjectName("State");
    message_ = new QLabel;
    message_->setObjectName("Message");
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    run_ = new QPushButton("Run (F5)");
    run_->setObjectName("Run");
    run_->setShortcut(Qt::Key_F5);
    step_ = new QPushButton("Step (F11)");
    step_->setObjectName("Step");
    step_->setShortcut(Qt::Key_F11);
    step_over_ = new QPushButton("Step Over (F10)");
    step_over_->setObjectName("StepOver");
    step_over_->setShortcut(Qt::Key_F10);
    // The buttons only forward to the debugger; their enabled state changes when the debugger
    // calls ShowState back.
    connect(run_, &QPushButton::clicked, this, [this] { debugger_.Run(); });
    connect(step_, &QPushButton::clicked, this, [this] { debugger_.Step(); });
    connect(step_over_, &QPushButton::clicked, this, [this] { debugger_.StepOver(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(run_);
    buttons->addWidget(step_);
    buttons->addWidget(step_over_);
    buttons->addStretch();
    buttons->addWidget(state_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(tabs_, 1);
    layout->addWidget(message_);
}

QtDebuggerWindow::~QtDebuggerWindow() = default;

// removeTab does not delete the page, so each editor is deleted here. The maps are cleared after
// the loop so that no pointer to a deleted editor remains.
void QtDebuggerWindow::Reset() {
    while (tabs_->count() > 0) {
        QWidget* page = tabs_->widget(0);
        tabs_->removeTab(0);
        delete page;
    }
    editors_.clear();
    marks_.clear();
    // A current_id_ of 0 means no source holds the highlight; ShowPosition and ClearPosition rely
    // on it to skip a repaint.
    current_id_ = 0;
    current_ = {-1, 0};
    message_->clear();
}

void QtDebuggerWindow::AddSource(uint16_t storage_id, const std::string& name, const std::string& text) {
    auto* editor = new QPlainTextEdit;
    editor->setObjectName(QString("Source%1").arg(storage_id));
    editor->setReadOnly(true);
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font("Monospace");
    font.setStyleHint(QFont::TypeWriter);
    editor->setFont(font);
    // One character per byte, as the positions count them.
    editor->setPlainText(text.empty() ? QString("(the text of %1 cannot be shown)").arg(QString::fromStdString(name))
                                      : QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    // Mouse events reach the viewport, not the editor, so the filter goes there. The storage_id
    // property lets eventFilter tell which source was clicked.
    editor->viewport()->installEventFilter(this);
    editor->viewport()->setProperty("storage_id", storage_id);
    editors_[storage_id] = editor;
    tabs_->addTab(editor, QString::fromStdString(platform::ExtractFileName(name)));
    tabs_->setTabToolTip(tabs_->count() - 1, QString::fromStdString(name));
}

// The old source is repainted after current_ changes, so its highlight disappears when the
// position moves to another tab.
void QtDebuggerWindow::ShowPosition(uint16_t storage_id, int32_t pos, int32_t length) {
    const uint16_t before = current_id_;
    current_id_ = storage_id;
    current_ = {pos, length};
    if (before != 0 && before != storage_id) Repaint(before);
    Repaint(storage_id);
    if (QPlainTextEdit* editor = Editor(storage_id)) {
        tabs_->setCurrentWidget(editor);
        QTextCursor cursor(editor->document());
        // Clamped as in Selection, so a position past the end of the text still places the cursor
        // at the last character.
        cursor.setPosition(std::min(pos, editor->document()->characterCount() - 1));
        editor->setTextCursor(cursor);
        editor->ensureCursorVisible();
    }
}

void QtDebuggerWindow::ClearPosition() {
    const uint16_t before = current_id_;
    current_id_ = 0;
    current_ = {-1, 0};
    if (before != 0) Repaint(before);
}

void QtDebuggerWindow::ShowMessage(const std::string& text) { message_->setText(QString::fromStdString(text)); }

void QtDebuggerWindow::SetBreakMark(uint16_t storage_id, int32_t pos, int32_t length, bool on) {
    auto& marks = marks_[storage_id];
    // Marks are keyed by their start position. A mark at pos is removed before one is added, so
    // turning it on twice keeps a single mark, with the latest length.
    std::erase_if(marks, [pos](const auto& m) { return m.first == pos; });
    if (on) marks.emplace_back(pos, length);
    Repaint(storage_id);
}

void QtDebuggerWindow::ShowState(scripttasks::TDebuggerState state) {
    state_->setText(scripttasks::DebuggerStateName(state));
    // Step and Step Over work only while execution is halted, whether at the start or at a pause.
    const bool paused = state == scripttasks::TDebuggerState::Paused || state == scripttasks::TDebuggerState::Started;
    step_->setEnabled(paused);
    step_over_->setEnabled(paused);
    // Run stays enabled in every state except Finished, Error and Running.
    run_->setEnabled(state != scripttasks::TDebuggerState::Finished && state != scripttasks::TDebuggerState::Error &&
                     state != scripttasks::TDebuggerState::Running);
    // Every debug start brings the window to the front, even if the user closed it.
    if (state == scripttasks::TDebuggerState::Started) {
        show();
        raise();
    }
}

void QtDebuggerWindow::ClickAt(uint16_t storage_id, int32_t pos) {
    try {
        // A false answer means the click did not land on a name. Exceptions from the debugger are
        // shown in the message line so that they do not leave the event handler.
        if (!debugger_.ToggleBreak(storage_id, pos)) message_->setText("Breakpoints can only be set on names.");
    } catch (const std::exception& e) {
        message_->setText(e.what());
    }
}

QPlainTextEdit* QtDebuggerWindow::Editor(uint16_t storage_id) const {
    const auto it = editors_.find(storage_id);
    return it == editors_.end() ? nullptr : it->second;
}

QString QtDebuggerWindow::HighlightedText() const {
    QPlainTextEdit* editor = Editor(current_id_);
    if (!editor || current_.first < 0) return {};
    // current_ holds the start and length in characters; mid clips a range that runs past the end
    // of the text.
    return editor->toPlainText().mid(current_.first, current_.second);
}

bool QtDebuggerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const QVariant id = watched->property("storage_id");
        // Only source viewports carry the storage_id property, so clicks on any other watched
        // object are ignored.
        if (id.isValid()) {
            const auto storage_id = static_cast<uint16_t>(id.toUInt());
            if (QPlainTextEdit* editor = Editor(storage_id)) {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                // cursorForPosition turns the click point into the character position under it,
                // which the debugger uses to find the token.
                ClickAt(storage_id, editor->cursorForPosition(mouse->position().toPoint()).position());
            }
        }
    }
    // The event is always passed on, so normal clicking and selecting in the editor still work.
    return QWidget::eventFilter(watched, event);
}

void QtDebuggerWindow::Repaint(uint16_t storage_id) {
    QPlainTextEdit* editor = Editor(storage_id);
    if (!editor) return;
    QList<QTextEdit::ExtraSelection> selections;
    // The current token is added after the break marks, so the selection list ends with it.
    for (const auto& [pos, length] : marks_[storage_id]) selections.append(Selection(editor, pos, length, QColor(255, 160, 160)));
    if (storage_id == current_id_ && current_.first >= 0)
        selections.append(Selection(editor, current_.first, current_.second, QColor(255, 230, 90)));
    // setExtraSelections replaces the whole list, so each repaint rebuilds it from marks_ and
    // current_.
    editor->setExtraSelections(selections);
}

}  // namespace tarvik::gui
