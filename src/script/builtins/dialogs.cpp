// Built-ins that reach the user: message boxes and the beep.
#include <optional>

#include "platform/ui.h"
#include "script/builtins/builtin_support.h"
#include "script/builtins/builtins.h"

namespace tarvik::script::builtins {
namespace {

namespace pf = tarvik::platform;

// The box kind is chosen by an upper-case letter only.
std::optional<pf::TMsgDlgKind> KindOf(char letter) {
    // Only the first character of the type string reaches this switch, so "Error" picks Error
    // while "error" gives nullopt and then the "illegal dialog type char" error.
    switch (letter) {
        case 'C':
            return pf::TMsgDlgKind::Confirmation;
        case 'E':
            return pf::TMsgDlgKind::Error;
        case 'I':
            return pf::TMsgDlgKind::Information;
        case 'W':
            return pf::TMsgDlgKind::Warning;
        default:
            return std::nullopt;
    }
}

// Button letters are read without regard to case.
std::optional<pf::TMsgDlgButton> ButtonOf(char letter) {
    switch (letter) {
        case 'A': case 'a':
            return pf::TMsgDlgButton::Abort;
        case 'C': case 'c':
            return pf::TMsgDlgButton::Cancel;
        case 'I': case 'i':
            return pf::TMsgDlgButton::Ignore;
        case 'N': case 'n':
            return pf::TMsgDlgButton::No;
        case 'O': case 'o':
            return pf::TMsgDlgButton::OK;
        case 'R': case 'r':
            return pf::TMsgDlgButton::Retry;
        case 'Y': case 'y':
            return pf::TMsgDlgButton::Yes;
        default:
            return std::nullopt;
    }
}

// The letter a script receives for the way the box ended; nullptr for no button.
const char* ResultLetter(pf::TMsgDlgResult result) {
    // Each letter is the upper-case form of the letter ButtonOf takes for the same button, so the
    // OK button answers "O" whether the script asked with "O" or "o".
    switch (result) {
        case pf::TMsgDlgResult::OK:
            return "O";
        case pf::TMsgDlgResult::Cancel:
            return "C";
        case pf::TMsgDlgResult::Abort:
            return "A";
        case pf::TMsgDlgResult::Retry:
            return "R";
        case pf::TMsgDlgResult::Ignore:
            return "I";
        case pf::TMsgDlgResult::Yes:
            return "Y";
        case pf::TMsgDlgResult::No:
            return "N";
        case pf::TMsgDlgResult::None:
        case pf::TMsgDlgResult::GoOffline:  // no script asks for it
            return nullptr;
    }
    // Reached only for a result value outside the listed enumerators.
    return nullptr;
}

}  // namespace

// Operands from the top down are the button letters, the type string and the message text. All
// three are copied and dropped before any check, so an error still leaves them removed and pushes
// nothing.
void DoMsgDlg(TSLContextImplementation& c) {
    const std::string buttons_text = PeekAs<TSLString>(c, 0)->Text();
    const std::string type = PeekAs<TSLString>(c, 1)->Text();
    const std::string text = PeekAs<TSLString>(c, 2)->Text();
    Drop(c, 3);
    // An empty type string is treated as illegal instead of reading front() of an empty string.
    const std::optional<pf::TMsgDlgKind> kind = type.empty() ? std::nullopt : KindOf(type.front());
    if (!kind) {
        c.ScriptError("illegal dialog type char");
        return;
    }
    pf::TMsgDlgButtons buttons;
    // Every letter must be valid: "yn" adds Yes and No, while "yx" fails at 'x' before any box is
    // shown. An empty string adds no button.
    for (char letter : buttons_text) {
        const std::optional<pf::TMsgDlgButton> button = ButtonOf(letter);
        if (!button) {
            c.ScriptError("illegal button char");
            return;
        }
        buttons.Add(*button);
    }
    // A result with no letter, None or GoOffline, becomes a script error and nothing is pushed.
    const char* letter = ResultLetter(pf::CurrentUI().MessageBox(*kind, text, buttons));
    if (!letter) {
        c.ScriptError("illegal msgdlg result");
        return;
    }
    PushStr(c, letter);
}

void DoBeep(TSLContextImplementation&) { pf::CurrentUI().Beep(); }

}  // namespace tarvik::script::builtins
