// THeadlessConfigurationUI: the module service's windows without a window system. It answers
// from queued responses (else as a person confirming the default would: the first button, the
// items as offered), records every call and writes what a person would have read to an echo
// stream.
#pragma once

#include <deque>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/configuration_ui.h"

namespace tarvik::modules {

class THeadlessConfigurationUI final : public TConfigurationUI {
public:
    struct TMessageCall {
        platform::TMsgDlgKind kind;
        std::string text;
        std::string details;
        platform::TMsgDlgButtons buttons;
    };
    struct TSelectionCall {
        std::string title;
        std::vector<TSelectableItem> offered;
    };
    struct TReportCall {
        std::string text;
        std::string button;
        size_t warnings = 0;
    };
    // A log window's lines, kept after it closed.
    struct TLogRecord {
        std::string title;
        std::vector<std::string> lines;
        bool closed = false;
    };

    void SetEcho(std::ostream* echo) noexcept { echo_ = echo; }
    void QueueMessageResponse(platform::TMsgDlgResult result) { message_responses_.push_back(result); }
    // The next selection: OK with exactly these names selected, or Cancel (nullopt).
    void QueueSelection(std::optional<std::vector<std::string>> selected) { selections_.push_back(std::move(selected)); }

    platform::TMsgDlgResult ShowMessage(platform::TMsgDlgKind kind, const std::string& text, const std::string& details,
                                        platform::TMsgDlgButtons buttons) override;
    bool SelectItems(const std::string& title, std::vector<TSelectableItem>& items) override;
    std::unique_ptr<TLogWindow> OpenLogWindow(const std::string& title) override;
    void ReportWarnings(const std::string& text, const std::string& button_caption,
                        const TImportWarnings& warnings) override;

    const std::vector<TMessageCall>& Messages() const noexcept { return messages_; }
    const std::vector<TSelectionCall>& Selections() const noexcept { return selection_calls_; }
    const std::vector<TReportCall>& Reports() const noexcept { return reports_; }
    const std::vector<std::shared_ptr<TLogRecord>>& Logs() const noexcept { return logs_; }

private:
    std::deque<platform::TMsgDlgResult> message_responses_;
    std::deque<std::optional<std::vector<std::string>>> selections_;
    std::vector<TMessageCall> messages_;
    std::vector<TSelectionCall> selection_calls_;
    std::vector<TReportCall> reports_;
    std::vector<std::shared_ptr<TLogRecord>> logs_;
    std::ostream* echo_ = nullptr;
};

}  // namespace tarvik::modules
