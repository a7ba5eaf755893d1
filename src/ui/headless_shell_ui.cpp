// The headless login dialog, login information window, language selection and window host.
#include "ui/headless_shell_ui.h"

#include <algorithm>
#include <ostream>

#include "platform/ui.h"

namespace tarvik::ui {

namespace {
// Copies only the fields the response sets. While interface_enabled is false, the interface, port
// and MAC-ID are skipped. A MAC-ID outside 0 to 255 is dropped, and the file is taken only when
// file_read_only is false. The interface is set before the port is looked up.
void Fill(TLoginDialogModel& model, const TLoginResponse& r) {
    if (model.interface_enabled && r.interface) model.interface = *r.interface;
    if (model.interface_enabled && r.port_name) model.SelectPortByName(*r.port_name);
    if (model.interface_enabled && r.mac_id && *r.mac_id >= 0 && *r.mac_id < TLoginDialogModel::kMacIdCount)
        model.mac_id = *r.mac_id;
    if (r.login_id) model.login_id = *r.login_id;
    if (r.password) model.password = *r.password;
    if (!model.file_read_only && r.file) model.file = *r.file;
    if (r.show_object_inspector) model.show_object_inspector = *r.show_object_inspector;
}
}  // namespace

bool THeadlessLoginDialog::ShowModal(TLoginDialogModel& model, const TLoginValidator& check) {
    ++shown_;
    // Cleared before the copy goes to seen_. Fields filled by earlier responses stay in the model
    // across retries and after Cancel.
    model.password.clear();
    seen_.push_back(model);
    while (!responses_.empty()) {
        TLoginResponse response = std::move(responses_.front());
        responses_.pop_front();
        Fill(model, response);
        if (!response.ok) break;
        // Without a check, an empty TLoginCheck counts as passing. A failed check records its
        // field, shows the error, then takes the next response.
        const TLoginCheck result = check ? check(model) : TLoginCheck{};
        if (result.error.empty()) return true;
        selected_.push_back(result.select);
        platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, result.error, {platform::TMsgDlgButton::OK});
    }
    if (echo_) *echo_ << "Login dialog: Cancel" << std::endl;
    return false;
}

void THeadlessLoginInfoWindow::Flush() {
    // Every line but the last is complete; the last one is, too, when the window ends.
    if (echo_)
        for (; echoed_ < lines_.size(); ++echoed_) *echo_ << lines_[echoed_] << std::endl;
    // Set even without a stream, so a stream attached later gets only lines added from then on.
    echoed_ = lines_.size();
}

void THeadlessLoginInfoWindow::Clear() {
    // The lines are written before they are dropped, so a pending last line still reaches the
    // stream.
    Flush();
    lines_.clear();
    echoed_ = 0;
}

void THeadlessLoginInfoWindow::AddLine(std::string_view text) {
    Flush();
    lines_.emplace_back(text);
}

void THeadlessLoginInfoWindow::AppendText(std::string_view text) {
    if (lines_.empty()) lines_.emplace_back();
    lines_.back() += text;
    if (echoed_ == lines_.size()) --echoed_;  // the line grew after it was written: write it again
}

void THeadlessLoginInfoWindow::Close() {
    Flush();
    visible_ = false;
}

std::string THeadlessLanguageSelection::SelectLanguage(const std::vector<std::string>& languages, const std::string& current) {
    ++asked_;
    // An empty list answers current without taking a queued answer. A queued answer not in the
    // list is still used up, and the first language is answered instead.
    if (languages.empty()) return current;
    if (!responses_.empty()) {
        std::string answer = std::move(responses_.front());
        responses_.pop_front();
        if (std::find(languages.begin(), languages.end(), answer) != languages.end()) return answer;
    }
    return languages.front();
}

void THeadlessWindowHost::CreateProjectWindow(const std::string& caption) {
    windows_.push_back(caption);
    if (OnWindowsChanged) OnWindowsChanged();
}

void THeadlessWindowHost::CloseProjectWindow(size_t index) {
    // An index past the end is ignored without notifying; erasing shifts the later windows down by
    // one.
    if (index >= windows_.size()) return;
    windows_.erase(windows_.begin() + static_cast<std::ptrdiff_t>(index));
    if (OnWindowsChanged) OnWindowsChanged();
}

void THeadlessWindowHost::ShowStatusMessage(const std::string& text) {
    status_messages_.push_back(text);
    if (echo_) *echo_ << "Status: " << text << std::endl;
}

void THeadlessWindowHost::CloseMainWindow() {
    // Counted even when no close callback is set.
    ++closed_;
    if (close_) close_();
}

}  // namespace tarvik::ui
