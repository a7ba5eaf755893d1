// The clipboard seam: text in and out. The window system implements it; TMemoryClipboard keeps
// the text in the process, for tools and tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform {

class TClipboard {
public:
    virtual ~TClipboard() = default;
    // The text on the clipboard, or nothing when it holds none.
    virtual std::optional<std::string> GetText() = 0;
    // Replaces whatever the clipboard holds.
    virtual void SetText(std::string_view text) = 0;
    virtual void Clear() = 0;
};

class TMemoryClipboard final : public TClipboard {
public:
    std::optional<std::string> GetText() override { return text_; }
    void SetText(std::string_view text) override { text_ = std::string(text); }
    void Clear() override { text_.reset(); }

private:
    std::optional<std::string> text_;
};

// The process-wide clipboard: an in-memory one until the application installs its own.
// Main thread only.
TClipboard& CurrentClipboard() noexcept;
// Installs clipboard (nullptr: the in-memory default). The caller keeps it alive while installed.
void SetCurrentClipboard(TClipboard* clipboard) noexcept;

}  // namespace tarvik::platform
