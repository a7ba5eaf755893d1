// The headless loader dialog: records every call and writes the action text, each change of the
// progress and each log line to an echo stream (standard error in a program, nothing in tests).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "ui/loader_dialog.h"

namespace tarvik::ui {

class THeadlessLoaderDialog final : public TLoaderDialog {
public:
    explicit THeadlessLoaderDialog(std::ostream* echo = nullptr) : echo_(echo) {}

    void Show(std::string_view caption) override;
    void Hide() override { visible_ = false; }
    void SetActionText(std::string_view text) override;
    void SetProgress(int percent) override;
    void ClearLog() override { log_.clear(); }
    void AddLogLine(std::string_view text) override;
    void SetButtonCaption(std::string_view caption) override { button_ = caption; }

    // A person pressing the button.
    void PressButton() {
        if (OnButton) OnButton();
    }

    const std::string& Caption() const noexcept { return caption_; }
    const std::string& ActionText() const noexcept { return action_; }
    int Progress() const noexcept { return progress_; }
    // Every value the progress took, in order.
    const std::vector<int>& ProgressSteps() const noexcept { return progress_steps_; }
    const std::vector<std::string>& Log() const noexcept { return log_; }
    const std::string& ButtonCaption() const noexcept { return button_; }
    bool Visible() const noexcept { return visible_; }
    int Shown() const noexcept { return shown_; }

private:
    void Echo(const std::string& line);

    std::ostream* echo_;
    std::string caption_, action_, button_;
    int progress_ = 0;
    std::vector<int> progress_steps_;
    std::vector<std::string> log_;
    bool visible_ = false;
    int shown_ = 0;
};

}  // namespace tarvik::ui
