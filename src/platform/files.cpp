// File-system operations over POSIX and std::filesystem.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/error_text.h"
#include "platform/file_attributes.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "platform/wildcard.h"

namespace tarvik::platform {
namespace {

namespace fs = std::filesystem;

// Uses stat, which follows symbolic links, so a link answers for its target; on failure info holds
// nothing usable.
bool StatPath(const std::string& native, struct stat& info) { return ::stat(native.c_str(), &info) == 0; }

// A null info stands for an entry that lstat found but stat could not: it gets the system bit and
// never the read-only bit. Example: a regular file ".profile" with mode 0444 gives 0x20 | 0x01 |
// 0x02 = 0x23.
int32_t AttributesOf(std::string_view name, const struct stat* info) {
    int32_t attr = 0;
    if (!info)
        attr |= kFileAttrSystem;  // a link whose target is gone
    else if (S_ISDIR(info->st_mode))
        attr |= kFileAttrDirectory;
    else if (S_ISREG(info->st_mode))
        attr |= kFileAttrArchive;
    else
        attr |= kFileAttrSystem;
    if (info && (info->st_mode & S_IWUSR) == 0) attr |= kFileAttrReadOnly;
    if (!name.empty() && name.front() == '.') attr |= kFileAttrHidden;
    return attr;
}

// The attributes of an existing entry, -1 when there is none. Links count as their target.
int32_t EntryAttributes(const std::string& native, std::string_view name, struct stat& info, bool& have_info) {
    have_info = StatPath(native, info);
    if (have_info) return AttributesOf(name, &info);
    struct stat link_info {};
    // Reached only when stat failed: if lstat still finds the entry itself, it exists with system
    // attributes, so a dangling link is not reported missing.
    if (::lstat(native.c_str(), &link_info) == 0) return AttributesOf(name, nullptr);
    return -1;
}

// A relative path is joined onto the current directory (GetCurrentDir may raise EInOutError), then
// normalised lexically: "a/../b" becomes "b" without consulting the file system.
std::string Absolute(const std::string& native) {
    fs::path p(native);
    if (p.is_relative()) p = fs::path(GetCurrentDir()) / p;
    return p.lexically_normal().string();
}

[[noreturn]] void CannotRead(const std::string& path, int error) {
    throw Exception(Format("cannot read file '%s': %s", path, ErrorText(error)));
}

}  // namespace

// Only "/" is a delimiter here, so the input must already be native. Trailing slashes go first,
// but one character is kept: "/" gives "".
std::string_view LastComponent(std::string_view native) {
    while (native.size() > 1 && native.back() == '/') native.remove_suffix(1);
    const size_t slash = native.find_last_of('/');
    return slash == std::string_view::npos ? native : native.substr(slash + 1);
}

EInOutError::EInOutError(int error_number, std::string_view path)
    : Exception(Format("I/O error: %s (%s)", ErrorText(error_number), path)) {}

bool FileExists(std::string_view path) {
    struct stat info {};
    return StatPath(NativePath(path), info) && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(std::string_view path) {
    struct stat info {};
    return StatPath(NativePath(path), info) && S_ISDIR(info.st_mode);
}

bool DeleteFile(std::string_view path) { return ::unlink(NativePath(path).c_str()) == 0; }

bool RenameFile(std::string_view from, std::string_view to) {
    const std::string native_from = NativePath(from);
    const std::string native_to = NativePath(to);
    struct stat info {};
    // lstat rather than stat, so even a dangling link at the new name counts as taken.
    if (::lstat(native_to.c_str(), &info) == 0) return false;
    return ::rename(native_from.c_str(), native_to.c_str()) == 0;
}

bool CreateDir(std::string_view path) { return ::mkdir(NativePath(path).c_str(), 0777) == 0; }

bool RemoveDir(std::string_view path) { return ::rmdir(NativePath(path).c_str()) == 0; }

// The error code is ignored: the answer is only whether a directory stands at the path afterwards,
// so an existing directory gives true.
bool ForceDirectories(std::string_view path) {
    const std::string native = NativePath(path);
    if (native.empty()) return false;
    std::error_code ec;
    fs::create_directories(native, ec);
    return DirectoryExists(native);
}

std::string GetCurrentDir() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) throw EInOutError(ec.value(), ".");
    return cwd.string();
}

std::string ProgramDir() {
    std::error_code ec;
    // /proc/self/exe is the Linux link to the running executable; its parent directory plus "/" is
    // the answer.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) throw EInOutError(ec.value(), "/proc/self/exe");
    return exe.parent_path().string() + "/";
}

bool SetCurrentDir(std::string_view path) { return ::chdir(NativePath(path).c_str()) == 0; }

void ChangeDir(std::string_view path) {
    const std::string native = NativePath(path);
    if (::chdir(native.c_str()) != 0) throw EInOutError(errno, native);
}

int32_t FileGetAttr(std::string_view path) {
    const std::string native = NativePath(path);
    if (native.empty()) return -1;
    struct stat info {};
    bool have_info = false;
    // The name for the hidden bit comes from the native path, so "dir\.x" is hidden too.
    return EntryAttributes(native, LastComponent(native), info, have_info);
}

std::string FileSearch(std::string_view name, std::string_view dir_list) {
    const std::string native_name = NativePath(name);
    if (native_name.empty()) return {};
    if (FileExists(native_name)) return Absolute(native_name);
    // An absolute name is found where it says or nowhere.
    if (native_name.front() == '/') return {};
    // Splits at each ";": "a;;b" yields "a", an empty entry that is skipped, then "b"; the last
    // piece has no semicolon and empties dir_list.
    while (!dir_list.empty()) {
        const size_t semicolon = dir_list.find(';');
        const std::string_view dir = dir_list.substr(0, semicolon);
        dir_list = semicolon == std::string_view::npos ? std::string_view() : dir_list.substr(semicolon + 1);
        if (dir.empty()) continue;
        const std::string candidate = JoinPath(NativePath(dir), native_name);
        if (FileExists(candidate)) return Absolute(candidate);
    }
    return {};
}

int64_t PackDosDateTime(const std::tm& t) noexcept {
    // Every field is clamped to fit its bit width; the year 2107 gives 127, the largest 7-bit
    // value. Example: 2024-03-15 10:30:45 packs 44<<25 | 3<<21 | 15<<16 | 10<<11 | 30<<5 | 22.
    const int64_t year = std::clamp<int64_t>(int64_t{t.tm_year} + 1900, 1980, 2107);
    const auto field = [](int v, int lo, int hi) { return static_cast<int64_t>(std::clamp(v, lo, hi)); };
    return (year - 1980) << 25 | field(t.tm_mon + 1, 1, 12) << 21 | field(t.tm_mday, 1, 31) << 16 |
           field(t.tm_hour, 0, 23) << 11 | field(t.tm_min, 0, 59) << 5 | field(t.tm_sec, 0, 59) / 2;
}

std::vector<TFoundFile> FindFiles(std::string_view pattern, int32_t mask) {
    std::vector<TFoundFile> found;
    // dir keeps its trailing delimiter, so dir + name below forms the entry's path; a pattern
    // ending in a delimiter has no name part and yields nothing.
    const std::string dir = ExtractFilePath(NativePath(pattern));
    const std::string name_pattern = ExtractFileName(pattern);
    if (name_pattern.empty()) return found;
    DIR* handle = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!handle) return found;
    while (const dirent* entry = ::readdir(handle)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || !MatchesWildcard(name_pattern, name)) continue;
        struct stat info {};
        bool have_info = false;
        const int32_t attr = EntryAttributes(dir + std::string(name), name, info, have_info);
        // An entry is dropped when it has a special bit the mask lacks: a directory (0x10) is
        // dropped for mask 0 and kept for mask 0x10; a hidden directory (0x12) needs both bits.
        if (attr < 0 || (attr & kFileAttrSearchSpecial & ~mask) != 0) continue;
        TFoundFile file;
        file.name = std::string(name);
        file.attr = attr;
        // Without stat data (a dangling link) size and time stay 0; size is also left 0 for
        // anything but a regular file.
        if (have_info) {
            if (S_ISREG(info.st_mode)) file.size = static_cast<int64_t>(info.st_size);
            std::tm local{};
            if (localtime_r(&info.st_mtime, &local)) file.time = PackDosDateTime(local);
        }
        found.push_back(std::move(file));
    }
    ::closedir(handle);
    // Upper-case copies are made for each comparison; names equal ignoring case fall back to byte
    // order, so "A" precedes "a" whatever the directory order.
    std::sort(found.begin(), found.end(), [](const TFoundFile& a, const TFoundFile& b) {
        const std::string fa = UpperCase(a.name), fb = UpperCase(b.name);
        return fa != fb ? fa < fb : a.name < b.name;
    });
    return found;
}

void WriteFileAtomically(std::string_view path, std::string_view content) {
    TAtomicFile file(path);
    file.Write(content);
    file.Commit();
}

void IgnoreFileSizeSignal() noexcept { ::signal(SIGXFSZ, SIG_IGN); }

int WriteAll(int fd, std::string_view data) noexcept {
    for (size_t done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        // An interrupted write is retried; a write taking zero bytes is reported as EIO so the
        // loop cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

int OpenRegularFile(const std::string& native, int flags) noexcept {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(native.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // The error is computed from the status, and errno is set only after close, so close
        // cannot overwrite the reported error.
        const int error_number = S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFile;
        ::close(fd);
        errno = error_number;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::string ReadWholeFile(const std::string& path) {
    std::string content;
    if (const int error = ReadRegularFile(path, content)) CannotRead(path, error);
    return content;
}

int ReadRegularFile(const std::string& path, std::string& content) {
    content.clear();
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) return errno;
    struct stat info {};
    // The size only reserves memory; reading goes on until read answers 0, so a file that grows
    // meanwhile is still read whole.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) content.reserve(static_cast<size_t>(info.st_size));
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            // On a failed read the partial content is dropped, so the caller sees either all of
            // the file or nothing.
            content.clear();
            return error;
        }
        content.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return 0;
}

}  // namespace tarvik::platform
