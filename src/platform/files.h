// The file system as scripts use it: existence tests, creating, renaming and deleting files and
// directories, the current directory, attributes, searches, and atomic whole-file writes.
//
// Every function takes paths as scripts write them (NativePath converts them) and answers paths
// in the native form. Functions answering bool report success; they never raise for an OS
// failure. The attribute bits are those of file_attributes.h.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"

namespace tarvik::platform {

// An input/output failure: "I/O error: <reason> (<path>)".
class EInOutError : public Exception {
public:
    EInOutError(int error_number, std::string_view path);
};

// A file exists: anything but a directory.
bool FileExists(std::string_view path);
bool DirectoryExists(std::string_view path);
// Deletes a file (never a directory).
bool DeleteFile(std::string_view path);
// Renames or moves; fails when the new name exists already, so nothing is overwritten.
bool RenameFile(std::string_view from, std::string_view to);
// Creates one directory; its parent must exist.
bool CreateDir(std::string_view path);
// Removes an empty directory.
bool RemoveDir(std::string_view path);
// Creates every missing directory of path; true when the directory exists afterwards.
bool ForceDirectories(std::string_view path);

// Raises EInOutError when the current directory cannot be determined (it was removed).
std::string GetCurrentDir();
bool SetCurrentDir(std::string_view path);
// The directory of the running program's file, with its trailing "/"; raises EInOutError when
// the system cannot tell.
std::string ProgramDir();
// Like SetCurrentDir, but a failure raises EInOutError.
void ChangeDir(std::string_view path);

// The attribute bits of the entry, or -1 when it does not exist.
int32_t FileGetAttr(std::string_view path);

// The full path of name found first in the current directory, then in the directories of the
// ";"-separated list (empty entries skipped); "" when it is in none of them. Only files count,
// not directories. The answer is absolute and lexically normalised.
std::string FileSearch(std::string_view name, std::string_view dir_list);

struct TFoundFile {
    std::string name;  // the entry's name, without its directory
    int32_t attr = 0;
    int64_t size = 0;  // bytes; 0 for a directory
    int64_t time = 0;  // local modification time, packed as PackDosDateTime does
};

// The entries of the pattern's directory (its path part; the current directory when there is
// none) whose names match the pattern's name part (wildcard.h), without "." and "..", sorted by
// name ignoring case (then byte order). An entry with the hidden, system or directory bit is
// listed only when mask holds that bit as well; the other bits never exclude. A directory that
// cannot be read gives an empty list.
std::vector<TFoundFile> FindFiles(std::string_view pattern, int32_t mask);

// The packed date and time of the old directory search:
// (year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 | second / 2.
// Years outside 1980..2107 are clamped to that range; the result is never negative.
int64_t PackDosDateTime(const std::tm& local) noexcept;

// Replaces the file's content as a whole through TAtomicFile (atomic_file.h): a failure at any
// point leaves the old file untouched. Raises EInOutError.
void WriteFileAtomically(std::string_view path, std::string_view content);

// Makes a write beyond the file-size limit (ulimit -f) fail with EFBIG, reported like any write
// error, instead of killing the process; each program calls it first.
void IgnoreFileSizeSignal() noexcept;

// Writes all of data to the descriptor, going on after interruptions and partial writes; answers
// 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view data) noexcept;

// Opens an existing regular file (flags as for open, O_CLOEXEC added) without waiting on a FIFO:
// anything but a regular file is refused with errno EISDIR or kNotRegularFile (error_text.h).
// Answers the descriptor, or -1 with errno set.
int OpenRegularFile(const std::string& native, int flags) noexcept;

// The name part of a native path, ignoring trailing delimiters ("a/b/" names "b").
std::string_view LastComponent(std::string_view native);

// The whole content of a regular file; raises "cannot read file '%s': <reason>" when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// ReadWholeFile for callers with messages of their own: 0 and the content, or the error number
// (OpenRegularFile's for a file that is no regular file) and no content.
int ReadRegularFile(const std::string& path, std::string& content);

}  // namespace tarvik::platform
