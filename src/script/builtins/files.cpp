// Built-ins for files, directories and path strings.
#include <algorithm>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "script/builtins/builtin_support.h"
#include "script/builtins/builtins.h"

namespace tarvik::script::builtins {
namespace {

namespace pf = tarvik::platform;

// Drive numbers scripts may name: 0 the current drive, 1 .. 26 the drives A .. Z.
constexpr int64_t kMaxDrive = 26;
// Attribute masks hold 16 bits; the bits beyond those of file_attributes.h select nothing.
constexpr int64_t kMaxAttrMask = 0xFFFF;

// Returns a reference into the string object on the stack, so callers must use it before they drop
// that operand.
const std::string& StrAt(TSLContextImplementation& c, int32_t depth) { return PeekAs<TSLString>(c, depth)->Text(); }

// A built-in p → bool over one path.
template <typename Fn>
void PathTest(TSLContextImplementation& c, Fn fn) {
    // Calls fn before Drop for the reason StrAt gives.
    const bool ok = fn(StrAt(c, 0));
    Drop(c, 1);
    PushBool(c, ok);
}

// A built-in p → s over one path string.
template <typename Fn>
void PathPart(TSLContextImplementation& c, Fn fn) {
    std::string part = fn(StrAt(c, 0));
    Drop(c, 1);
    PushStr(c, std::move(part));
}

}  // namespace

void DoFileExist(TSLContextImplementation& c) { PathTest(c, pf::FileExists); }
void DoDirectoryExists(TSLContextImplementation& c) { PathTest(c, pf::DirectoryExists); }
void DoDeleteFile(TSLContextImplementation& c) { PathTest(c, pf::DeleteFile); }
void DoCreateDir(TSLContextImplementation& c) { PathTest(c, pf::CreateDir); }
void DoRemoveDir(TSLContextImplementation& c) { PathTest(c, pf::RemoveDir); }
void DoForceDirectories(TSLContextImplementation& c) { PathTest(c, pf::ForceDirectories); }
void DoSetCurrentDir(TSLContextImplementation& c) { PathTest(c, pf::SetCurrentDir); }

// The old name is below and the new one on top, so "a b" renames a to b.
void DoRenameFile(TSLContextImplementation& c) {
    const bool ok = pf::RenameFile(StrAt(c, 1), StrAt(c, 0));
    Drop(c, 2);
    PushBool(c, ok);
}

void DoGetCurrentDir(TSLContextImplementation& c) { PushStr(c, pf::GetCurrentDir()); }

// Pushes nothing. Whatever ChangeDir does on failure is left to the platform.
void DoChDir(TSLContextImplementation& c) {
    pf::ChangeDir(StrAt(c, 0));
    Drop(c, 1);
}

// There are no drives on this platform: every drive's current directory is the current one.
void DoGetDir(TSLContextImplementation& c) {
    const int64_t drive = PeekAs<TSLLongint>(c, 0)->Value();
    // The drive is only range checked and has no other use: 27 raises, while 0 through 26 all give
    // the current directory.
    if (drive < 0 || drive > kMaxDrive)
        throw Exception(Format("getdir: drive number (%d) out of range (0..%d)", drive, kMaxDrive));
    std::string dir = pf::GetCurrentDir();
    Drop(c, 1);
    PushStr(c, std::move(dir));
}

void DoFileGetAttr(TSLContextImplementation& c) {
    // The platform's attribute value is pushed unchanged, including whatever it returns for a
    // missing file.
    const int32_t attr = pf::FileGetAttr(StrAt(c, 0));
    Drop(c, 1);
    PushInt(c, attr);
}

void DoFileSearch(TSLContextImplementation& c) {
    // The deeper operand is passed as FileSearch's first argument and the top one as its second.
    std::string found = pf::FileSearch(StrAt(c, 1), StrAt(c, 0));
    Drop(c, 2);
    PushStr(c, std::move(found));
}

void DoGetDirContents(TSLContextImplementation& c) {
    const int64_t mask = PeekAs<TSLLongint>(c, 0)->Value();
    // Checked before the narrowing cast to int32, so a mask such as 0x10000 raises instead of
    // being cut.
    if (mask < 0 || mask > kMaxAttrMask)
        throw Exception(Format("getdircontents: attribute mask (%d) out of range (0..%d)", mask, kMaxAttrMask));
    const std::vector<pf::TFoundFile> files = pf::FindFiles(StrAt(c, 1), static_cast<int32_t>(mask));
    Ref<TSLArray> result = New<TSLArray>();
    // Reserve takes an int32, so the count is capped at INT32_MAX. Add still appends every entry.
    result->Reserve(static_cast<int32_t>(std::min<size_t>(files.size(), INT32_MAX)));
    for (const pf::TFoundFile& file : files) {
        // Each found file becomes a dictionary with the keys Attr, Name, Size and Time.
        Ref<TSLDictionary> entry = New<TSLDictionary>();
        entry->AddObject("Attr", New<TSLLongint>(file.attr).get());
        entry->AddObject("Name", New<TSLString>(file.name).get());
        entry->AddObject("Size", New<TSLLongint>(file.size).get());
        entry->AddObject("Time", New<TSLLongint>(file.time).get());
        result->Add(entry.get());
    }
    Drop(c, 2);
    Push(c, result.get());
}

void DoChFileExt(TSLContextImplementation& c) {
    // The file name is below and the new extension on top.
    std::string changed = pf::ChangeFileExt(StrAt(c, 1), StrAt(c, 0));
    Drop(c, 2);
    PushStr(c, std::move(changed));
}

// Each of these pushes the string the platform function returns for the path on top.
void DoExtFileExt(TSLContextImplementation& c) { PathPart(c, pf::ExtractFileExt); }
void DoExtFileName(TSLContextImplementation& c) { PathPart(c, pf::ExtractFileName); }
void DoExtFilePath(TSLContextImplementation& c) { PathPart(c, pf::ExtractFilePath); }

}  // namespace tarvik::script::builtins
