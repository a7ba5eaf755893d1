// TAtomicFile: a file's new content written piece by piece to a temporary file beside it and
// renamed over it at Commit, so a failure at any point (or a kill) leaves the old file as it was.
// Saving through a symbolic link replaces the link's target and keeps the link.
#pragma once

#include <string>
#include <string_view>

namespace tarvik::platform {

class TAtomicFile {
public:
    // Creates the temporary file ".<name>.<pid>.<n>.tmp" beside the target, first removing the
    // temporary files that killed saves of the same target left behind. A replaced file keeps its
    // permissions. Raises EInOutError naming path.
    explicit TAtomicFile(std::string_view path);
    // Without Commit the temporary file is removed and the target left untouched.
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // Raise EInOutError naming path; the temporary file is gone afterwards.
    void Write(std::string_view data);
    void Commit();

private:
    [[noreturn]] void Fail(int error_number);
    void Discard() noexcept;

    std::string path_;    // as given, for messages
    std::string target_;  // the file replaced: the link's target when path is a symbolic link
    std::string temp_;
    int fd_ = -1;
};

// Removes the temporary files of target's earlier saves whose process has ended.
void RemoveStaleTempFiles(const std::string& target) noexcept;

}  // namespace tarvik::platform
