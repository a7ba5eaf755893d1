// Atomic file replacement through a temporary file and rename.
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/files.h"
#include "platform/paths.h"

namespace tarvik::platform {
namespace {

// The file a save of native replaces: the final target when native is a symbolic link (a
// dangling link is refused), else native itself.
std::string ReplacedFile(const std::string& native) {
    struct stat info {};
    // A missing file, or one that is not a link, is replaced by name.
    if (::lstat(native.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return native;
    char resolved[PATH_MAX];
    // realpath fails on a dangling link, which raises with the errno it set.
    if (!::realpath(native.c_str(), resolved)) throw EInOutError(errno, native);
    return resolved;
}

// The process id of a temporary-file name ".<name>.<pid>.<n>.tmp", or 0 when entry is not one.
long TempFileOwner(std::string_view entry, std::string_view name) {
    const std::string_view suffix = ".tmp";
    // A name shorter than ".<name>." plus ".tmp" plus one character is rejected at once. For name
    // "cfg", ".cfg.1234.7.tmp" passes these checks.
    if (entry.size() <= name.size() + 2 + suffix.size() || entry.front() != '.' ||
        entry.substr(1, name.size()) != name || entry[name.size() + 1] != '.' ||
        entry.substr(entry.size() - suffix.size()) != suffix)
        return 0;
    // For ".cfg.1234.7.tmp" the middle is "1234.7": the pid, a dot, then the counter.
    const std::string_view middle = entry.substr(name.size() + 2, entry.size() - name.size() - 2 - suffix.size());
    const size_t dot = middle.find('.');
    // Both the pid and the counter must be non-empty.
    if (dot == 0 || dot == std::string_view::npos || dot + 1 == middle.size()) return 0;
    long pid = 0;
    for (size_t i = 0; i < middle.size(); ++i) {
        const char c = middle[i];
        if (i == dot) continue;
        if (c < '0' || c > '9') return 0;
        // Digits still count once the pid reaches 1000000000, but they no longer add to it, so a
        // long run cannot overflow.
        if (i < dot && pid < 1000000000L) pid = pid * 10 + (c - '0');
    }
    return pid;
}

}  // namespace

void RemoveStaleTempFiles(const std::string& target) noexcept {
    const std::string dir = ExtractFilePath(target);
    const std::string_view name = LastComponent(target);
    // An empty directory part means the current directory.
    DIR* handle = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!handle) return;
    while (const dirent* entry = ::readdir(handle)) {
        const long pid = TempFileOwner(entry->d_name, name);
        // The process's own temporary files belong to saves that may still be running.
        if (pid <= 0 || pid == ::getpid()) continue;
        // Another running save keeps its file; only a process that is gone left one behind.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(dirfd(handle), entry->d_name, 0);
    }
    ::closedir(handle);
}

TAtomicFile::TAtomicFile(std::string_view path) : path_(NativePath(path)) {
    static std::atomic<uint64_t> counter{0};
    // An empty native path raises ENOENT before any file is touched.
    if (path_.empty()) throw EInOutError(ENOENT, path_);
    target_ = ReplacedFile(path_);
    RemoveStaleTempFiles(target_);
    temp_ = ExtractFilePath(target_) + "." + std::string(LastComponent(target_)) + "." + std::to_string(::getpid()) + "." +
            std::to_string(++counter) + ".tmp";
    // O_EXCL refuses an existing file instead of writing into it.
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) throw EInOutError(errno, path_);
    struct stat old {};
    // Only an existing regular target passes its permission bits on; a new target keeps the mode
    // it was created with.
    if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd_, old.st_mode & 07777) != 0)
        Fail(errno);
}

TAtomicFile::~TAtomicFile() { Discard(); }

void TAtomicFile::Write(std::string_view data) {
    if (fd_ < 0) throw EInOutError(EBADF, path_);
    if (const int error_number = WriteAll(fd_, data)) Fail(error_number);
}

void TAtomicFile::Commit() {
    if (fd_ < 0) throw EInOutError(EBADF, path_);
    // fsync before the rename puts the content on disk before the name points at it.
    if (::fsync(fd_) != 0) Fail(errno);
    const int fd = fd_;
    // fd_ is cleared before close, so Discard never closes the descriptor a second time.
    fd_ = -1;
    // If close or rename fails, the temporary file is removed and errno is kept from before the
    // unlink.
    if (::close(fd) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int error_number = errno;
        ::unlink(temp_.c_str());
        temp_.clear();
        throw EInOutError(error_number, path_);
    }
    // With temp_ empty, the destructor's Discard leaves the renamed file alone.
    temp_.clear();
}

void TAtomicFile::Fail(int error_number) {
    // Discard runs before the throw, so the temporary file is gone when the exception reaches the
    // caller.
    Discard();
    throw EInOutError(error_number, path_);
}

void TAtomicFile::Discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

}  // namespace tarvik::platform
