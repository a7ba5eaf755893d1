// TSLCharFile over POSIX file descriptors (positioned reads and writes), and TSLCryptFile.
#include "script/storage/char_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/error_text.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "script/storage/storage_object.h"

namespace tarvik::script {

namespace pf = tarvik::platform;

TSLCharFile::TSLCharFile(std::string file_name, bool auto_release)
    : TSLCharStream(auto_release), file_name_(std::move(file_name)) {}

// The stream owns its descriptor, so a file still open when the object dies is closed here rather
// than left open.
TSLCharFile::~TSLCharFile() {
    if (fd_ >= 0) ::close(fd_);
}

// Any earlier descriptor is closed first, which also empties the buffer and zeroes position and
// size, so a reopened stream never serves stale bytes from the previous file.
void TSLCharFile::Reset(int mode) {
    Close();
    int flags = 0;
    switch (mode) {
        case kModeRead: flags |= O_RDONLY; break;
        case kModeWrite: flags |= O_WRONLY; break;
        case kModeReadWrite: flags |= O_RDWR; break;
        default: throw Exception(Format("%s.Reset: illegal mode %d", ClassName(), mode));
    }
    // Built lazily so each failure path throws an exception with the same message.
    const auto cannot_open = [this] {
        return Exception(Format("%s error: File '%s' couldn't be opened", ClassName(), file_name_));
    };
    const std::string native = pf::NativePath(file_name_);
    if (native.empty()) throw cannot_open();
    // A path that exists but is not a regular file fails with the distinct errno value
    // pf::kNotRegularFile, which gets its own message just below.
    const int fd = pf::OpenRegularFile(native, flags);
    if (fd < 0 && errno == pf::kNotRegularFile)
        throw Exception(Format("%s error: File '%s' is not a regular file", ClassName(), file_name_));
    if (fd < 0) throw cannot_open();
    struct stat info {};
    // The size is taken once at open and bounds every later read; a failed fstat closes the
    // descriptor it just opened before throwing.
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        throw cannot_open();
    }
    fd_ = fd;
    size_ = static_cast<int64_t>(info.st_size);
    // An empty file is at its end from the start, so IsEof is true before any read.
    eof_ = size_ == 0;
}

void TSLCharFile::Rewrite() {
    Close();
    const std::string native = pf::NativePath(file_name_);
    // The old file is removed first so that O_EXCL can create a fresh, empty one; if something
    // recreates the name in between, the open fails instead of reusing that file.
    if (!native.empty()) ::unlink(native.c_str());
    const int fd = native.empty() ? -1 : ::open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw Exception("File couldn't be created");
    fd_ = fd;
    // Close has already set size_ and pos_ to 0, so the new file starts empty and at its end.
    eof_ = true;
}

// Also reached from Reset and Rewrite, which depend on it clearing the buffer window; otherwise
// bytes cached from the old file could be returned for the new one.
void TSLCharFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_start_ = 0;
    buffer_fill_ = 0;
    pos_ = 0;
    size_ = 0;
    eof_ = false;
}

void TSLCharFile::CheckOpen() const {
    if (fd_ < 0) throw Exception("File not opened");
}

// Loads up to 1024 bytes starting at pos_, so afterwards the buffer window begins exactly at the
// current position; a read interrupted by a signal is retried.
void TSLCharFile::Fill() {
    ssize_t n;
    do {
        n = ::pread(fd_, buffer_.data(), buffer_.size(), pos_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw pf::EInOutError(errno, file_name_);
    // Zero bytes means the file is shorter than the size recorded at open; callers check pos_
    // against size_ first, so this is reached only when the file shrank underneath the stream.
    if (n == 0) throw Exception(Format("%s error: tried to read past the end of file", ClassName()));
    buffer_start_ = pos_;
    buffer_fill_ = static_cast<size_t>(n);
}

char TSLCharFile::ReadChar() {
    char c;
    CheckOpen();
    if (pos_ >= size_) throw Exception("Try to read past the end of the file");
    // The buffer is refilled only when pos_ lies outside [buffer_start_, buffer_start_ +
    // buffer_fill_). For example, with the window at 1024 holding 1024 bytes, pos_ 1500 is served
    // from buffer_[476] without a system call.
    if (pos_ < buffer_start_ || pos_ >= buffer_start_ + static_cast<int64_t>(buffer_fill_)) Fill();
    c = buffer_[static_cast<size_t>(pos_ - buffer_start_)];
    ++pos_;
    eof_ = pos_ >= size_;
    return c;
}

size_t TSLCharFile::ReadBlock(char* dst, size_t max) {
    CheckOpen();
    size_t done = 0;
    while (done < max && pos_ < size_) {
        if (pos_ < buffer_start_ || pos_ >= buffer_start_ + static_cast<int64_t>(buffer_fill_)) Fill();
        const auto offset = static_cast<size_t>(pos_ - buffer_start_);
        // Each copy is limited by what is still wanted, what remains in the window and what
        // remains before the recorded size; a short return therefore means the end of the file was
        // reached.
        const size_t n = std::min({max - done, buffer_fill_ - offset, static_cast<size_t>(size_ - pos_)});
        std::memcpy(dst + done, buffer_.data() + offset, n);
        done += n;
        pos_ += static_cast<int64_t>(n);
    }
    eof_ = pos_ >= size_;
    return done;
}

void TSLCharFile::WriteChar(char c) { TSLCharFile::WriteBlock(&c, 1); }

void TSLCharFile::WriteBlock(const char* src, size_t count) {
    CheckOpen();
    size_t done = 0;
    while (done < count) {
        // Each write goes straight to the file at the logical position, and partial writes resume
        // where they stopped; nothing is held back, so no flush is ever needed.
        const ssize_t n = ::pwrite(fd_, src + done, count - done, pos_ + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (n < 0 && (errno == ENOSPC || errno == EDQUOT))) throw Exception("Disk full while writing to file");
        if (n < 0) throw pf::EInOutError(errno, file_name_);
        done += static_cast<size_t>(n);
    }
    // Keep the buffered copy of the overwritten bytes.
    const int64_t lo = std::max(pos_, buffer_start_);
    // The overlap of the written range with the buffer window. For example, writing 100 bytes at
    // 1000 with the window at 1024..2048 gives lo 1024 and hi 1100, so 76 bytes from src + 24 are
    // copied into buffer_[0].
    const int64_t hi = std::min(pos_ + static_cast<int64_t>(count), buffer_start_ + static_cast<int64_t>(buffer_fill_));
    if (lo < hi)
        std::memcpy(buffer_.data() + (lo - buffer_start_), src + (lo - pos_), static_cast<size_t>(hi - lo));
    pos_ += static_cast<int64_t>(count);
    // Writing past the end grows the recorded size, so the new bytes can be read back and sought
    // to.
    size_ = std::max(size_, pos_);
    eof_ = pos_ >= size_;
}

void TSLCharFile::Seek(int64_t pos) {
    // Seeking exactly to size_ is allowed; it is the position where writes append.
    if (pos > size_) throw Exception("Try to seek past the end of the file");
    if (pos < 0) throw Exception("Try to seek to a position less than zero");
    pos_ = pos;
    eof_ = pos_ >= size_;
}

// --- TSLCryptFile

TSLCryptFile::TSLCryptFile(std::string file_name, bool auto_release) : TSLCharFile(std::move(file_name), auto_release) {}

char TSLCryptFile::ReadChar() {
    const char c = TSLCharFile::ReadChar();
    // The key advances with every byte, so enciphered data must be read strictly in order from the
    // point where the key was reset.
    return cipher_ ? key_.Decipher(c) : c;
}

size_t TSLCryptFile::ReadBlock(char* dst, size_t max) {
    const size_t n = TSLCharFile::ReadBlock(dst, max);
    if (cipher_)
        for (size_t i = 0; i < n; ++i) dst[i] = key_.Decipher(dst[i]);
    return n;
}

void TSLCryptFile::WriteChar(char c) { TSLCharFile::WriteChar(cipher_ ? key_.Encipher(c) : c); }

void TSLCryptFile::WriteBlock(const char* src, size_t count) {
    if (!cipher_) {
        TSLCharFile::WriteBlock(src, count);
        return;
    }
    // Bytes are enciphered into a local chunk so the caller's buffer is left unchanged; each chunk
    // is written before the next is enciphered, keeping the key in step with the file.
    char chunk[4096];
    while (count > 0) {
        const size_t n = std::min(count, sizeof chunk);
        for (size_t i = 0; i < n; ++i) chunk[i] = key_.Encipher(src[i]);
        TSLCharFile::WriteBlock(chunk, n);
        src += n;
        count -= n;
    }
}

void TSLCryptFile::WriteCryptHeader() {
    key_ = TSLCipherKey{};
    // The marker goes through the base class and is never enciphered; the four random bytes then
    // go through WriteChar, so they are enciphered and advance the key when the cipher is on.
    TSLCharFile::WriteBlock(kCryptMarker, 4);
    for (char c : RandomCipherBytes()) WriteChar(c);
}

void TSLCryptFile::ReadCryptHeader() {
    key_ = TSLCipherKey{};
    // The header is 8 bytes: the 4-byte marker plus 4 random bytes.
    if (GetSize() - GetPos() < 8) throw Exception("wrong crypt header in stream");
    char marker[4];
    for (char& c : marker) c = TSLCharFile::ReadChar();
    if (std::memcmp(marker, kCryptMarker, 4) != 0) throw Exception("wrong crypt header in stream");
    // These reads go through this class's ReadChar, so the discarded bytes still advance the key
    // exactly as the writer's WriteChar advanced it.
    for (int i = 0; i < 4; ++i) ReadChar();
}

int TSLCryptFile::DetectFormat() {
    const int64_t start = GetPos();
    char marker[4];
    size_t n = 0;
    while (n < 4 && !IsEof()) marker[n++] = TSLCharFile::ReadChar();
    Seek(start);
    return n == 4 && std::memcmp(marker, kCryptMarker, 4) == 0 ? kFormatEASCII : kFormatASCII;
}

std::array<char, 4> RandomCipherBytes() {
    // Seeded once from random_device and shared by every later call; only the low byte of each
    // draw is used.
    static std::minstd_rand generator{std::random_device{}()};
    std::array<char, 4> bytes{};
    for (char& b : bytes) b = static_cast<char>(generator() & 0xFF);
    return bytes;
}

}  // namespace tarvik::script
