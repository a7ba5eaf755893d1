// THeadlessUI: the user interface without a window system. It answers message boxes from a
// queue of scripted responses and records every call, for command-line tools and tests. The text
// of an error box also goes to the user error notice (standard error), so that a headless run
// loses no error.
#pragma once

#include <deque>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace tarvik::platform {

class THeadlessUI final : public TUserInterface {
public:
    struct TMessageBoxCall {
        TMsgDlgKind kind;
        std::string text;
        TMsgDlgButtons buttons;
        std::string caption;
    };

    // The next message box ends with this result (queued responses are used in order).
    void QueueResponse(TMsgDlgResult result) { responses_.push_back(result); }
    // With no response queued a box is answered as if its first button (in display order) was
    // pressed, as a user confirming the default would; a box without buttons ends with kNone.
    TMsgDlgResult MessageBox(TMsgDlgKind kind, std::string_view text, TMsgDlgButtons buttons,
                             std::string_view caption = {}) override;
    void Beep() override { ++beeps_; }
    // Nobody can look at it: the path goes to `echo`, where the user finds the file.
    void OpenDocument(const std::string& path) override;
    const std::vector<std::string>& OpenedDocuments() const noexcept { return documents_; }
    // Also writes each box's text, with a line end, to `echo` (nullptr: nowhere): a headless
    // program shows its messages on standard error.
    void SetEcho(std::ostream* echo) noexcept { echo_ = echo; }

    const std::vector<TMessageBoxCall>& MessageBoxCalls() const noexcept { return calls_; }
    int Beeps() const noexcept { return beeps_; }
    size_t PendingResponses() const noexcept { return responses_.size(); }

private:
    std::deque<TMsgDlgResult> responses_;
    std::vector<TMessageBoxCall> calls_;
    std::vector<std::string> documents_;
    int beeps_ = 0;
    std::ostream* echo_ = nullptr;
};

}  // namespace tarvik::platform
