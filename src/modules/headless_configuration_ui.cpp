// The headless module service windows and the process-wide slot.
#include "modules/headless_configuration_ui.h"

#include <algorithm>
#include <ostream>

#include "modules/import_warnings.h"
#include "platform/app_context.h"
#include "platform/diagnostics.h"

namespace tarvik::modules {
namespace {

// The core separates a text's lines with "\r"; a terminal wants "\n".
std::string Lines(std::string text) {
    // Each "\r" becomes "\n", so "a\rb" is printed as two lines.
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

// CurrentConfigurationUI answers with this instance while the application context holds no window
// implementation.
THeadlessConfigurationUI g_default_ui;

// It shares its record with the UI's Logs(), so the lines can still be read after the window
// object is destroyed.
class THeadlessLogWindow final : public TLogWindow {
public:
    THeadlessLogWindow(std::shared_ptr<THeadlessConfigurationUI::TLogRecord> record, std::ostream* echo)
        : record_(std::move(record)), echo_(echo) {}
    void AddLine(std::string_view text) override {
        record_->lines.emplace_back(text);
        // Each echoed line is prefixed with the window's title, for example "Save: <line>".
        if (echo_) *echo_ << record_->title << ": " << Lines(std::string(text)) << std::endl;
    }
    // Only marks the record as closed; its lines stay.
    void Close() override { record_->closed = true; }

private:
    std::shared_ptr<THeadlessConfigurationUI::TLogRecord> record_;
    std::ostream* echo_;
};

}  // namespace

TConfigurationUI& CurrentConfigurationUI() noexcept {
    TConfigurationUI* ui = platform::AppContext().Find<TConfigurationUI>();
    return ui ? *ui : g_default_ui;
}

platform::TMsgDlgResult THeadlessConfigurationUI::ShowMessage(platform::TMsgDlgKind kind, const std::string& text,
                                                              const std::string& details,
                                                              platform::TMsgDlgButtons buttons) {
    // Every call is recorded, including those answered from the queue.
    messages_.push_back({kind, text, details, buttons});
    // With an echo stream every message is printed there; without one, only error messages reach
    // the user through ReportErrorToUser.
    if (echo_) *echo_ << Lines(text) << std::endl;
    else if (kind == platform::TMsgDlgKind::Error) platform::ReportErrorToUser(text);
    // Queued responses are used first, one per call, in the order they were queued.
    if (!message_responses_.empty()) {
        const platform::TMsgDlgResult result = message_responses_.front();
        message_responses_.pop_front();
        return result;
    }
    // With nothing queued, the first button in display order is taken as a person confirming the
    // default would; no buttons gives None.
    const auto shown = buttons.InOrder();
    return shown.empty() ? platform::TMsgDlgResult::None : platform::ResultOf(shown.front());
}

bool THeadlessConfigurationUI::SelectItems(const std::string& title, std::vector<TSelectableItem>& items) {
    // The items are recorded as offered, before any queued choice changes their selected flags.
    selection_calls_.push_back({title, items});
    // With nothing queued, this is OK with the items unchanged.
    if (selections_.empty()) return true;
    const std::optional<std::vector<std::string>> chosen = std::move(selections_.front());
    selections_.pop_front();
    if (!chosen) return false;
    // An item is selected exactly when its name is in the queued list; items sharing a name all
    // get the same state.
    for (TSelectableItem& item : items)
        item.selected = std::find(chosen->begin(), chosen->end(), item.name) != chosen->end();
    return true;
}

std::unique_ptr<TLogWindow> THeadlessConfigurationUI::OpenLogWindow(const std::string& title) {
    auto record = std::make_shared<TLogRecord>();
    record->title = title;
    logs_.push_back(record);
    return std::make_unique<THeadlessLogWindow>(record, echo_);
}

void THeadlessConfigurationUI::ReportWarnings(const std::string& text, const std::string& button_caption,
                                              const TImportWarnings& warnings) {
    // Only the warnings' count is kept, not the list itself.
    reports_.push_back({text, button_caption, warnings.WarningCount()});
    if (echo_) *echo_ << Lines(text) << std::endl;
}

}  // namespace tarvik::modules
