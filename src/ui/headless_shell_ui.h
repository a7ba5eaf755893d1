// Headless implementations of the shell's UI seams (login dialog, login information window,
// language selection, window host): they never wait. Each answers at once from a queue of
// scripted responses or its default, records every call, and writes what a person would have
// read to an echo stream (standard error in a program, nothing in tests).
#pragma once

#include <deque>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "ui/language_selection.h"
#include "ui/login_dialog.h"
#include "ui/login_info_window.h"
#include "ui/window_host.h"

namespace tarvik::ui {

// A scripted answer of the login dialog: the fields to fill in, then OK or Cancel.
struct TLoginResponse {
    bool ok = false;
    std::optional<TLoginInterface> interface;
    std::optional<std::string> port_name;
    std::optional<int> mac_id;
    std::optional<std::string> login_id;
    std::optional<std::string> password;
    std::optional<std::string> file;
    std::optional<bool> show_object_inspector;
};

class THeadlessLoginDialog final : public TLoginDialog {
public:
    void QueueResponse(TLoginResponse response) { responses_.push_back(std::move(response)); }
    void SetEcho(std::ostream* echo) noexcept { echo_ = echo; }

    // Takes responses in order while the check keeps the dialog open (its error goes to the
    // current UI's error box); with none left the dialog ends with Cancel.
    bool ShowModal(TLoginDialogModel& model, const TLoginValidator& check) override;

    int Shown() const noexcept { return shown_; }
    // The model as each showing found it (password cleared).
    const std::vector<TLoginDialogModel>& Seen() const noexcept { return seen_; }
    // The field each failed check selected.
    const std::vector<TLoginField>& Selected() const noexcept { return selected_; }
    size_t PendingResponses() const noexcept { return responses_.size(); }

private:
    std::deque<TLoginResponse> responses_;
    std::vector<TLoginDialogModel> seen_;
    std::vector<TLoginField> selected_;
    int shown_ = 0;
    std::ostream* echo_ = nullptr;
};

// Keeps the lines; each line goes to the echo stream once it is complete (another line follows,
// or the window is cleared or closed), so the ">" trail shows on the line it extends.
class THeadlessLoginInfoWindow final : public TLoginInfoWindow {
public:
    ~THeadlessLoginInfoWindow() override { Flush(); }
    void SetEcho(std::ostream* echo) noexcept { echo_ = echo; }

    void Clear() override;
    void AddLine(std::string_view text) override;
    void AppendText(std::string_view text) override;
    void SetCloseEnabled(bool enabled) override { close_enabled_ = enabled; }
    void ShowModalLater() override { visible_ = true; ++shown_; }
    void Close() override;

    const std::vector<std::string>& Lines() const noexcept { return lines_; }
    bool CloseEnabled() const noexcept { return close_enabled_; }
    bool Visible() const noexcept { return visible_; }
    int Shown() const noexcept { return shown_; }

private:
    void Flush();
    std::vector<std::string> lines_;
    size_t echoed_ = 0;
    bool close_enabled_ = true;
    bool visible_ = false;
    int shown_ = 0;
    std::ostream* echo_ = nullptr;
};

class THeadlessLanguageSelection final : public TLanguageSelection {
public:
    void QueueResponse(std::string language) { responses_.push_back(std::move(language)); }
    // A queued answer that is one of the languages, else the first language.
    std::string SelectLanguage(const std::vector<std::string>& languages, const std::string& current) override;
    int Asked() const noexcept { return asked_; }

private:
    std::deque<std::string> responses_;
    int asked_ = 0;
};

class THeadlessWindowHost final : public TWindowHost {
public:
    // `close` ends the program's loop.
    explicit THeadlessWindowHost(std::function<void()> close = nullptr) : close_(std::move(close)) {}
    void SetClose(std::function<void()> close) { close_ = std::move(close); }

    void CreateProjectWindow(const std::string& caption) override;
    int OpenWindowCount() const override { return static_cast<int>(windows_.size()); }
    void AddTool(const std::string& caption, std::function<void()>) override { tools_.push_back(caption); }
    bool PropertyInspectorVisible() const override { return inspector_shown_ > 0; }
    void ShowPropertyInspector() override { ++inspector_shown_; }
    void CloseMainWindow() override;
    // Recorded, and written to the echo stream (when set) as "Status: <text>".
    void ShowStatusMessage(const std::string& text) override;
    void SetEcho(std::ostream* echo) noexcept { echo_ = echo; }

    // A person closing a project window.
    void CloseProjectWindow(size_t index);
    const std::vector<std::string>& Windows() const noexcept { return windows_; }
    const std::vector<std::string>& Tools() const noexcept { return tools_; }
    int InspectorShown() const noexcept { return inspector_shown_; }
    int MainWindowClosed() const noexcept { return closed_; }
    const std::vector<std::string>& StatusMessages() const noexcept { return status_messages_; }

private:
    std::function<void()> close_;
    std::vector<std::string> windows_;
    std::vector<std::string> tools_;
    std::vector<std::string> status_messages_;
    std::ostream* echo_ = nullptr;
    int inspector_shown_ = 0;
    int closed_ = 0;
};

}  // namespace tarvik::ui
