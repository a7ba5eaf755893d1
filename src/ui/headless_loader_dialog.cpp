// The headless loader dialog and the process-wide loader dialog factory.
#include "ui/headless_loader_dialog.h"

#include <iostream>

namespace tarvik::ui {

namespace {
// Empty until SetLoaderDialogFactory installs one.
TLoaderDialogFactory& Factory() {
    static auto* factory = new TLoaderDialogFactory;
    return *factory;
}
}  // namespace

void SetLoaderDialogFactory(TLoaderDialogFactory factory) { Factory() = std::move(factory); }

// Without a factory, each call returns a new headless dialog echoing to standard error.
std::unique_ptr<TLoaderDialog> NewLoaderDialog() {
    if (Factory()) return Factory()();
    return std::make_unique<THeadlessLoaderDialog>(&std::cerr);
}

void THeadlessLoaderDialog::Echo(const std::string& line) {
    if (echo_) *echo_ << line << std::endl;
}

void THeadlessLoaderDialog::Show(std::string_view caption) {
    caption_ = caption;
    visible_ = true;
    ++shown_;
    Echo(caption_);
}

void THeadlessLoaderDialog::SetActionText(std::string_view text) {
    // A repeated text is ignored; an empty one is stored but not echoed.
    if (text == action_) return;
    action_ = text;
    if (!action_.empty()) Echo("Action: " + action_);
}

void THeadlessLoaderDialog::SetProgress(int percent) {
    // Only changes are recorded; a first SetProgress(0) adds nothing, because progress_ starts at
    // 0.
    if (percent == progress_) return;
    progress_ = percent;
    progress_steps_.push_back(percent);
    Echo("Progress: " + std::to_string(percent) + " %");
}

void THeadlessLoaderDialog::AddLogLine(std::string_view text) {
    log_.emplace_back(text);
    Echo(log_.back());
}

}  // namespace tarvik::ui
