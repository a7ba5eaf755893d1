// The bounded in-memory debug text area and the headless debug window's file writer.
#include "debuglog/headless_debug_window.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/paths.h"

namespace tarvik::debuglog {

bool TDebugTextBuffer::Append(std::string_view line) {
    const size_t size = line.size() + 1;
    if (size > capacity_ - used_) return false;  // used_ never exceeds capacity_
    lines_.emplace_back(line);
    used_ += size;
    return true;
}

bool TDebugTextBuffer::DropOldestLine() {
    if (lines_.empty()) return false;
    used_ -= lines_.front().size() + 1;
    lines_.pop_front();
    return true;
}

THeadlessDebugWindow::THeadlessDebugWindow(TDebugManager& manager, std::string_view path) : manager_(manager) {
    if (path == "-") {
        fd_ = STDERR_FILENO;
    } else {
        const std::string native = platform::NativePath(path);
        fd_ = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) throw platform::EInOutError(errno, native);
        owns_fd_ = true;
    }
    manager_.SetTextArea(this);
}

THeadlessDebugWindow::~THeadlessDebugWindow() {
    manager_.DeliverPending();
    if (manager_.GetTextArea() == this) manager_.SetTextArea(nullptr);
    if (owns_fd_) ::close(fd_);
}

bool THeadlessDebugWindow::Append(std::string_view line) {
    std::string out(line);
    out += '\n';
    // One write per line, so lines of several processes appending to one file stay whole. A
    // failed write loses this line only.
    platform::WriteAll(fd_, out);
    return true;
}

}  // namespace tarvik::debuglog
