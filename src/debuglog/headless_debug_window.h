// Text areas for the debug window without a GUI: a bounded in-memory area, and the headless
// debug window that appends each shown line to a file or to standard error (-DebugLog).
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "debuglog/debug_manager.h"

namespace tarvik::debuglog {

// Keeps lines up to a total of capacity characters (each line counting one more for its line
// end); full means the next line does not fit.
class TDebugTextBuffer : public TDebugTextArea {
public:
    explicit TDebugTextBuffer(size_t capacity) : capacity_(capacity) {}
    bool Append(std::string_view line) override;
    bool DropOldestLine() override;
    const std::deque<std::string>& Lines() const noexcept { return lines_; }

private:
    size_t capacity_;
    size_t used_ = 0;
    std::deque<std::string> lines_;
};

// Writes every shown line, with a line end, to a file opened for appending or, for the path
// "-", to standard error; attaches itself to the manager while it lives. It is never full. A
// file that cannot be opened raises EInOutError; a later write failure loses that line only.
class THeadlessDebugWindow : public TDebugTextArea {
public:
    THeadlessDebugWindow(TDebugManager& manager, std::string_view path);
    ~THeadlessDebugWindow() override;
    THeadlessDebugWindow(const THeadlessDebugWindow&) = delete;
    THeadlessDebugWindow& operator=(const THeadlessDebugWindow&) = delete;

    bool Append(std::string_view line) override;
    bool DropOldestLine() override { return false; }

private:
    TDebugManager& manager_;
    int fd_ = -1;
    bool owns_fd_ = false;
};

}  // namespace tarvik::debuglog
