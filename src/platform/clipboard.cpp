// The process-wide clipboard slot.
#include "platform/clipboard.h"

namespace tarvik::platform {
namespace {
TMemoryClipboard g_default_clipboard;
// The pointer starts at the in-memory clipboard.
TClipboard* g_clipboard = &g_default_clipboard;
}  // namespace

TClipboard& CurrentClipboard() noexcept { return *g_clipboard; }

void SetCurrentClipboard(TClipboard* clipboard) noexcept {
    // nullptr restores the default, so CurrentClipboard always has an object.
    g_clipboard = clipboard ? clipboard : &g_default_clipboard;
}

}  // namespace tarvik::platform
