// The headless log window and the process-wide log window factory.
#include "ui/headless_log_memo_window.h"

#include <iostream>

namespace tarvik::ui {

namespace {
// Never deleted, so the factory stays usable even while static objects are being destroyed.
TLogMemoWindowFactory& Factory() {
    static auto* factory = new TLogMemoWindowFactory;
    return *factory;
}
}  // namespace

void SetLogMemoWindowFactory(TLogMemoWindowFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<ILogMemoWindow> NewLogMemoWindow() {
    // An empty factory, whether initially or after an empty one was installed, gives the headless
    // window echoing to standard error.
    if (Factory()) return Factory()();
    return std::make_unique<THeadlessLogMemoWindow>(&std::cerr);
}

void THeadlessLogMemoWindow::Echo(std::string_view text) const {
    if (echo_) *echo_ << caption_ << ": " << text << std::endl;
}

void THeadlessLogMemoWindow::AddLine(std::string_view text) {
    VisibleLines().emplace_back(text);
    Echo(text);
}

void THeadlessLogMemoWindow::AddToLine(std::string_view text) {
    std::vector<std::string>& lines = VisibleLines();
    if (lines.empty()) lines.emplace_back();
    // The whole grown line is echoed: after "ab", AddToLine("c") writes "Script window: abc".
    lines.back() += text;
    Echo(lines.back());
}

void THeadlessLogMemoWindow::Clear() { VisibleLines().clear(); }

void THeadlessLogMemoWindow::SetStatusMessage(std::string_view text) {
    status_ = text;
    // Echoed on every call, even with unchanged text, unlike the action text and progress.
    Echo("Status: " + status_);
}

void THeadlessLogMemoWindow::SetActionText(std::string_view text) {
    if (text == action_) return;
    action_ = text;
    Echo("Action: " + action_);
}

void THeadlessLogMemoWindow::SetProgress(int position) {
    // Unchanged positions are neither stored nor echoed; since progress_ starts at 0, positions 0,
    // 10, 10, 20 leave ProgressSteps as {10, 20}.
    if (position == progress_) return;
    progress_ = position;
    progress_steps_.push_back(position);
    Echo("Progress: " + std::to_string(position));
}

}  // namespace tarvik::ui
