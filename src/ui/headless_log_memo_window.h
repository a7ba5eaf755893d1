// The headless log window: records everything it is told and writes each line, status message
// and change of action text or progress to an echo stream (standard error in a program, nothing
// in tests), each prefixed by the caption and ": ".
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "ui/log_memo_window.h"

namespace tarvik::ui {

class THeadlessLogMemoWindow final : public ILogMemoWindow {
public:
    explicit THeadlessLogMemoWindow(std::ostream* echo = nullptr) : echo_(echo) {}

    void AddLine(std::string_view text) override;
    void AddToLine(std::string_view text) override;
    void Clear() override;
    void Show() override { visible_ = true; }
    void Hide() override { visible_ = false; }
    void SetCaption(std::string_view caption) override { caption_ = caption; }
    void SetFont(const TLogMemoFont& font) override { font_ = font; }
    void SetUseRichText(bool rich) override { rich_ = rich; }
    TLogMemoBounds Bounds() const override { return bounds_; }
    void SetBounds(const TLogMemoBounds& bounds) override { bounds_ = bounds; }
    void ShowStatusBar(bool show) override { status_bar_ = show; }
    void SetStatusMessage(std::string_view text) override;
    void ShowProgressPanel(bool show) override { progress_panel_ = show; }
    void SetActionText(std::string_view text) override;
    void SetProgress(int position) override;

    // A person closing the window.
    void UserClose() {
        if (OnUserClose) OnUserClose();
    }

    const std::string& Caption() const noexcept { return caption_; }
    // The lines of the plain and the rich area.
    const std::vector<std::string>& Lines(bool rich) const noexcept { return rich ? rich_lines_ : plain_lines_; }
    bool Rich() const noexcept { return rich_; }
    const TLogMemoFont& Font() const noexcept { return font_; }
    bool Visible() const noexcept { return visible_; }
    bool StatusBarShown() const noexcept { return status_bar_; }
    const std::string& StatusMessage() const noexcept { return status_; }
    bool ProgressPanelShown() const noexcept { return progress_panel_; }
    const std::string& ActionText() const noexcept { return action_; }
    int Progress() const noexcept { return progress_; }
    // Every value the progress took, in order.
    const std::vector<int>& ProgressSteps() const noexcept { return progress_steps_; }

private:
    std::vector<std::string>& VisibleLines() noexcept { return rich_ ? rich_lines_ : plain_lines_; }
    void Echo(std::string_view text) const;

    std::ostream* echo_;
    std::string caption_ = "Script window";
    std::vector<std::string> plain_lines_, rich_lines_;
    bool rich_ = false;
    TLogMemoFont font_;
    TLogMemoBounds bounds_;
    bool visible_ = false, status_bar_ = true, progress_panel_ = false;
    std::string status_, action_;
    int progress_ = 0;
    std::vector<int> progress_steps_;
};

}  // namespace tarvik::ui
