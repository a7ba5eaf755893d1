// The decode command: file in, encoding out, failures as messages and an exit status.
#include "script/decode_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/storage/storage_manager.h"

namespace tarvik::script {
namespace {

// Puts the path and the system's text for the error code into one exception message; because it is
// noreturn, callers need no code after the call.
[[noreturn]] void CannotRead(const std::string& path, int error) {
    throw Exception(Format("cannot read file '%s': %s", path, std::strerror(error)));
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
    // O_CLOEXEC keeps the descriptor from passing into programs started by exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) CannotRead(path, errno);
    std::string content;
    struct stat info {};
    // The size from fstat only presizes the buffer; the loop reads until read returns 0, so a file
    // whose reported size is 0 or wrong is still read whole.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) content.reserve(static_cast<size_t>(info.st_size));
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            // A read cut short by a signal is retried rather than treated as a failure.
            if (errno == EINTR) continue;
            // errno is saved before close, which may overwrite it.
            const int error = errno;
            ::close(fd);
            CannotRead(path, error);
        }
        content.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return content;
}

int RunDecodeCommand(const std::string& path, std::ostream& out, std::ostream& err) {
    try {
        TStorageManager& manager = CurrentStorageManager();
        Ref<TSLStorageObject> storage = manager.GetObject(path, kAccessRead, false);
        const std::string text = manager.EncodeToString(storage->GetData());
        out << text << '\n';
        out.flush();
        return kExitSuccess;
    } catch (const std::exception& e) {
        err << e.what() << '\n';
        return kExitUnreadable;
    }
}

}  // namespace tarvik::script
