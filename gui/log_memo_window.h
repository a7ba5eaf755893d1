// The Qt log window of the "LogMemo" script class: a top-level "Script window" with its own
// task-bar entry, a plain and a rich text area (one visible), a progress panel (action text and
// progress bar) and a status bar. Closing it by hand is reported, not done: the script object
// decides.
#pragma once

#include <QWidget>

#include "ui/log_memo_window.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QStackedWidget;
class QStatusBar;
class QTextEdit;

namespace tarvik::gui {

class QtLogMemoWindow final : public QWidget, public ui::ILogMemoWindow {
    Q_OBJECT
public:
    QtLogMemoWindow();

    void AddLine(std::string_view text) override;
    void AddToLine(std::string_view text) override;
    void Clear() override;
    void Show() override;
    void Hide() override { hide(); }
    void SetCaption(std::string_view caption) override;
    void SetFont(const ui::TLogMemoFont& font) override;
    void SetUseRichText(bool rich) override;
    ui::TLogMemoBounds Bounds() const override;
    void SetBounds(const ui::TLogMemoBounds& bounds) override;
    void ShowStatusBar(bool show) override;
    void SetStatusMessage(std::string_view text) override;
    void ShowProgressPanel(bool show) override;
    void SetActionText(std::string_view text) override;
    void SetProgress(int position) override;

    QPlainTextEdit* PlainText() const noexcept { return plain_; }
    QTextEdit* RichText() const noexcept { return rich_; }
    QStatusBar* StatusBar() const noexcept { return status_; }
    QLabel* ActionLabel() const noexcept { return action_; }
    QProgressBar* ProgressBar() const noexcept { return progress_; }
    QWidget* ProgressPanel() const noexcept { return panel_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool Rich() const;

    QStackedWidget* areas_;
    QPlainTextEdit* plain_;
    QTextEdit* rich_;
    QWidget* panel_;
    QLabel* action_;
    QProgressBar* progress_;
    QStatusBar* status_;
    QLabel* status_text_;
};

}  // namespace tarvik::gui
