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
    // The data the clipboard holds in a private format named by the program, or nothing.
    virtual std::optional<std::string> GetFormatData(std::string_view format) = 0;
    // Clears the clipboard and puts data there in the private format.
    virtual void SetFormatData(std::string_view format, std::string_view data) = 0;
};

// Holds one piece of data in one format, as a real clipboard after a clear and a put.
class TMemoryClipboard final : public TClipboard {
public:
    std::optional<std::string> GetText() override { return GetFormatData(kTextFormat); }
    void SetText(std::string_view text) override { SetFormatData(kTextFormat, text); }
    void Clear() override { data_.reset(); }
    std::optional<std::string> GetFormatData(std::string_view format) override {
        if (!data_ || format_ != format) return std::nullopt;
        return data_;
    }
    void SetFormatData(std::string_view format, std::string_view data) override {
        format_ = std::string(format);
        data_ = std::string(data);
    }

private:
    static constexpr std::string_view kTextFormat = "text";
    std::string format_;
    std::optional<std::string> data_;
};

// The process-wide clipboard: an in-memory one until the application installs its own.
// Main thread only.
TClipboard& CurrentClipboard() noexcept;
// Installs clipboard (nullptr: the in-memory default). The caller keeps it alive while installed.
void SetCurrentClipboard(TClipboard* clipboard) noexcept;

}  // namespace tarvik::platform
