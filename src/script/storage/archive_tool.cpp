// tarvik-archive's commands over TSLArchive.
#include "script/storage/archive_tool.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "platform/exception.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "script/storage/archive.h"
#include "script/storage/char_file.h"
#include "script/storage/storage_manager.h"

namespace tarvik::script {
namespace {

namespace fs = std::filesystem;
namespace pf = tarvik::platform;

constexpr const char* kUsage =
    "usage: tarvik-archive list ARCHIVE\n"
    "       tarvik-archive extract ARCHIVE DIR\n"
    "       tarvik-archive pack ARCHIVE DIR\n"
    "       tarvik-archive add ARCHIVE NAME FILE\n";

// Splits on both kinds of separator and reports whether any part is exactly "..". For example,
// "a\..\b" is true and "a..b" is false; the loop ends once start passes the last part.
bool HasParentPart(const std::string& name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

// The file's bytes as an entry, after checking that they decode (syntax errors name the file).
Ref<TSLArchiveEntry> EntryFromFile(TStorageManager& manager, const std::string& name, const std::string& path) {
    std::string bytes = pf::ReadWholeFile(pf::NativePath(path));
    manager.GetObject("file://" + fs::absolute(pf::NativePath(path)).lexically_normal().string(), kAccessRead, false);
    Ref<TSLArchiveEntry> entry = New<TSLArchiveEntry>(name);
    entry->SetRawData(std::move(bytes));
    return entry;
}

void List(TStorageManager& manager, const std::string& archive_path, std::ostream& out) {
    if (!pf::FileExists(archive_path)) throw Exception(Format("archive '%s' not found", archive_path));
    // Only the entry headers are read; the length shown is the stored data length.
    Ref<TSLArchive> archive = New<TSLArchive>(manager.Notation(), archive_path, kAccessRead, false);
    for (int32_t i = 0; i < archive->GetCount(); ++i) {
        const TSLArchiveEntry* e = archive->GetEntryAt(i);
        out << e->GetName() << '\t' << e->GetDataLength() << '\t' << (e->GetFormat() == kFormatEASCII ? "EASCII" : "ASCII")
            << '\n';
    }
}

void Extract(TStorageManager& manager, const std::string& archive_path, const std::string& dir) {
    if (!pf::FileExists(archive_path)) throw Exception(Format("archive '%s' not found", archive_path));
    Ref<TSLArchive> archive = New<TSLArchive>(manager.Notation(), archive_path, kAccessRead, false);
    // A second reader copies each entry's stored bytes unchanged, so enciphered entries stay
    // enciphered in the extracted files.
    Ref<TSLCryptFile> file = New<TSLCryptFile>(archive_path);
    file->Reset(TSLCharStream::kModeRead);
    for (int32_t i = 0; i < archive->GetCount(); ++i) {
        const TSLArchiveEntry* e = archive->GetEntryAt(i);
        const std::string& name = e->GetName();
        // Rejects any name that is empty, starts with a delimiter, or has a ".." part.
        if (name.empty() || pf::IsPathDelimiter(name.front()) || HasParentPart(name))
            throw Exception(Format("entry '%s' cannot be extracted: its name leaves the folder", name));
        file->Seek(e->GetDataStart());
        std::string bytes(static_cast<size_t>(e->GetDataLength()), '\0');
        // A short read means the header's data length runs past the end of the file.
        if (file->ReadBlock(bytes.data(), bytes.size()) != bytes.size()) throw Exception("Try to read past the end of the file");
        const std::string target = pf::JoinPath(pf::NativePath(dir), pf::NativePath(name));
        if (!pf::ForceDirectories(pf::ExtractFilePath(target)))
            throw Exception(Format("folder '%s' cannot be created", pf::ExtractFilePath(target)));
        pf::WriteFileAtomically(target, bytes);
    }
}

void Pack(TStorageManager& manager, const std::string& archive_path, const std::string& dir) {
    const std::string root = pf::NativePath(dir);
    if (!pf::DirectoryExists(root)) throw Exception(Format("folder '%s' not found", dir));
    std::vector<std::string> names;
    // Only regular files are taken. Their relative names use "/" and are sorted, so entries are
    // written in name order.
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) names.push_back(fs::relative(e.path(), root).generic_string());
    std::sort(names.begin(), names.end());
    // Built beside the target, which it replaces only when complete.
    const std::string temp = pf::NativePath(archive_path) + ".pack.tmp";
    // A leftover temporary file is deleted first, so the archive starts empty and new.
    pf::DeleteFile(temp);
    try {
        Ref<TSLArchive> archive = New<TSLArchive>(manager.Notation(), temp, kAccessReadWrite, false);
        for (const std::string& rel : names) {
            std::string entry_name = rel;
            std::replace(entry_name.begin(), entry_name.end(), '/', '\\');
            archive->AddEntry(EntryFromFile(manager, entry_name, pf::JoinPath(root, rel)).get());
        }
        archive->Write();
    } catch (...) {
        // Any failure removes the partial temporary file before rethrowing.
        pf::DeleteFile(temp);
        throw;
    }
    std::error_code ec;
    // The rename replaces the target; if it fails, the temporary file is removed and the error
    // code is reported with the archive path.
    fs::rename(temp, pf::NativePath(archive_path), ec);
    if (ec) {
        pf::DeleteFile(temp);
        throw pf::EInOutError(ec.value(), archive_path);
    }
}

void Add(TStorageManager& manager, const std::string& archive_path, const std::string& name, const std::string& file) {
    if (name.empty()) throw Exception("an entry needs a name");
    // Opens the archive if it exists, or starts a new one at that path.
    Ref<TSLArchive> archive = New<TSLArchive>(manager.Notation(), archive_path, kAccessReadWrite, false);
    Ref<TSLArchiveEntry> entry = EntryFromFile(manager, name, file);
    // An entry with the same name is replaced rather than duplicated.
    if (archive->HasEntry(name)) archive->RemoveEntry(name);
    archive->AddEntry(entry.get());
    archive->Write();
}

}  // namespace

int RunArchiveTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // With no arguments the command is empty, which falls through to the usage text.
    const std::string command = args.empty() ? std::string() : args[0];
    const size_t n = args.size();
    try {
        TStorageManager& manager = CurrentStorageManager();
        if (command == "list" && n == 2)
            List(manager, args[1], out);
        else if (command == "extract" && n == 3)
            Extract(manager, args[1], args[2]);
        else if (command == "pack" && n == 3)
            Pack(manager, args[1], args[2]);
        else if (command == "add" && n == 4)
            Add(manager, args[1], args[2], args[3]);
        else {
            err << kUsage;
            return 2;
        }
        // Exit code 0 means success; both a usage error and any thrown std::exception give 2.
        out.flush();
        return 0;
    } catch (const std::exception& e) {
        err << e.what() << '\n';
        return 2;
    }
}

}  // namespace tarvik::script
