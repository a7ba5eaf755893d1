// The button set, the UI the core talks to and the headless UI.
#include "platform/ui.h"

#include <ostream>

#include "platform/app_context.h"
#include "platform/diagnostics.h"
#include "platform/headless_ui.h"

namespace tarvik::platform {
namespace {
// The answerer CurrentUI falls back on while the application context holds no user interface.
THeadlessUI g_default_ui;
}  // namespace

std::vector<TMsgDlgButton> TMsgDlgButtons::InOrder() const {
    std::vector<TMsgDlgButton> out;
    // Walking the fixed list instead of insertion order gives one order for any set: {Cancel, OK}
    // yields OK, Cancel.
    for (TMsgDlgButton b : kAllMsgDlgButtons)
        if (Has(b)) out.push_back(b);
    return out;
}

TMsgDlgResult ResultOf(TMsgDlgButton b) noexcept {
    switch (b) {
        case TMsgDlgButton::Yes:
            return TMsgDlgResult::Yes;
        case TMsgDlgButton::No:
            return TMsgDlgResult::No;
        case TMsgDlgButton::OK:
            return TMsgDlgResult::OK;
        case TMsgDlgButton::Cancel:
            return TMsgDlgResult::Cancel;
        case TMsgDlgButton::Abort:
            return TMsgDlgResult::Abort;
        case TMsgDlgButton::Retry:
            return TMsgDlgResult::Retry;
        case TMsgDlgButton::Ignore:
            return TMsgDlgResult::Ignore;
        case TMsgDlgButton::GoOffline:
            return TMsgDlgResult::GoOffline;
    }
    // Reached only for a value outside the enumeration.
    return TMsgDlgResult::None;
}

TUserInterface& CurrentUI() noexcept {
    TUserInterface* ui = AppContext().Find<TUserInterface>();
    return ui ? *ui : g_default_ui;
}

void THeadlessUI::OpenDocument(const std::string& path) {
    documents_.push_back(path);
    if (echo_) *echo_ << path << std::endl;
}

TMsgDlgResult THeadlessUI::MessageBox(TMsgDlgKind kind, std::string_view text, TMsgDlgButtons buttons,
                                      std::string_view caption) {
    // Each call is recorded with copies of its texts, since the views passed in need not outlive
    // the call.
    calls_.push_back({kind, std::string(text), buttons, std::string(caption)});
    // Without a window nobody sees the box: the echo shows every box, else an error must still
    // reach the user through the error notice.
    if (echo_) *echo_ << text << std::endl;
    else if (kind == TMsgDlgKind::Error) ReportErrorToUser(text);
    // Scripted responses are used first, oldest first, whatever buttons the box shows.
    if (!responses_.empty()) {
        const TMsgDlgResult result = responses_.front();
        responses_.pop_front();
        return result;
    }
    // Without a script, the box answers with its first shown button, so {Cancel, OK} gives OK; an
    // empty set gives None.
    const std::vector<TMsgDlgButton> shown = buttons.InOrder();
    return shown.empty() ? TMsgDlgResult::None : ResultOf(shown.front());
}

}  // namespace tarvik::platform
