// The archive plug-in and the archive storage object.
#include "script/storage/archive_storage.h"

#include <vector>

#include "platform/exception.h"
#include "platform/files.h"
#include "platform/path_lookup.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "script/storage/archive_manager.h"

namespace tarvik::script {

namespace pf = tarvik::platform;

namespace {

// Answers the positions of every path delimiter in name, in increasing order; "A\B\c" gives {1,
// 3}.
std::vector<size_t> Delimiters(const std::string& name) {
    std::vector<size_t> at;
    for (size_t i = 0; i < name.size(); ++i)
        if (pf::IsPathDelimiter(name[i])) at.push_back(i);
    return at;
}

// False for an empty text or one made only of slashes and backslashes, so parts like "" or "\" are
// never taken as a folder or archive name.
bool HasNamePart(std::string_view text) { return text.find_first_not_of("\\/") != std::string_view::npos; }

// Turns each "/" into "\", so "a/b" and "a\b" name the same entry.
std::string EntryName(std::string rest) {
    for (char& c : rest)
        if (c == '/') c = '\\';
    return rest;
}

}  // namespace

// --- TSLArchiveStorageObject

void TSLArchiveStorageObject::Init(TStorageNotation& notation, std::string full_name, std::string archive_path, bool debug,
                                   int access, std::string entry_name) {
    archive_ = TArchiveManager::Instance().GetArchive(notation, archive_path, access, debug);
    // The new entry exists only in memory until the archive is written.
    if (!archive_->HasEntry(entry_name)) archive_->AddEntry(New<TSLArchiveEntry>(entry_name).get());
    archive_path_ = std::move(archive_path);
    entry_name_ = std::move(entry_name);
    full_name_ = std::move(full_name);
    access_ = kAccessReadWrite;
    initialised_ = true;
}

TSLArchiveEntry& TSLArchiveStorageObject::Entry() const {
    if (!initialised_) throw Exception(Format("%s.GetData: object not initialized", ClassName()));
    // The entry is looked up by name on each call, so every storage object of that name sees the
    // one entry in the shared archive.
    return *archive_->GetEntry(entry_name_);
}

int TSLArchiveStorageObject::GetFormat() const { return Entry().GetFormat(); }
void TSLArchiveStorageObject::SetFormat(int format) { Entry().SetFormat(format); }
TSLObject* TSLArchiveStorageObject::GetData() { return Entry().GetData(); }
void TSLArchiveStorageObject::SetData(TSLObject* obj) { Entry().SetData(obj); }

void TSLArchiveStorageObject::Read() {
    if (!initialised_) throw Exception(Format("%s.Read: object not initialized", ClassName()));
    // Only looks the entry up; its object is decoded later, when GetData first asks for it.
    archive_->GetEntry(entry_name_);
}

void TSLArchiveStorageObject::Write() {
    if (!initialised_) throw Exception(Format("%s.Write: object not initialized", ClassName()));
    // Writes every entry of the shared archive, including those changed through other storage
    // objects.
    archive_->Write();
}

// --- TArchiveStoragePlugin

bool TArchiveStoragePlugin::FindInArchive(const std::string& name, TArchiveLocation& location) {
    return FindAlongName(name, true, location);
}

bool TArchiveStoragePlugin::FindExistingArchive(const std::string& name, TArchiveLocation& location) {
    return FindAlongName(name, false, location);
}

bool TArchiveStoragePlugin::FindAlongName(const std::string& name, bool need_entry, TArchiveLocation& location) {
    // A name that contains a NUL character never resolves.
    if (name.find('\0') != std::string::npos) return false;
    // A name that starts with a delimiter is used as it stands; any other name is prefixed with
    // program_dir_.
    const std::string base = !name.empty() && pf::IsPathDelimiter(name.front()) ? "" : program_dir_;
    const std::vector<size_t> at = Delimiters(name);
    // The deepest folder of the name that is an existing archive comes first.
    for (size_t k = at.size(); k >= 1; --k) {
        // For "Archives\Config\VendorInfo.stx", at is {8, 15}. With k = 2 this gives dir
        // "Archives\Config" and rest "VendorInfo.stx"; with k = 1 it gives dir "Archives" and rest
        // "Config\VendorInfo.stx".
        const std::string dir = name.substr(0, at[k - 1]);
        const std::string rest = EntryName(name.substr(at[k - 1] + 1));
        // Skips a split whose folder is empty (as in "\x") or whose entry is empty (a trailing
        // delimiter).
        if (!HasNamePart(dir) || rest.empty()) continue;
        const std::string sla = pf::FindExistingPath(base + pf::NativePath(dir) + ".sla");
        // The path must be found and must also be an existing file.
        if (sla.empty() || !pf::FileExists(sla)) continue;
        if (!need_entry) {
            location = {sla, rest};
            return true;
        }
        // Opens the archive, or shares the registered one, to read its headers; an archive already
        // registered keeps its first opener's access.
        Ref<TSLArchive> archive = TArchiveManager::Instance().GetArchive(notation_, sla, kAccessRead, default_debug);
        if (archive->HasEntry(rest)) {
            location = {archive->GetPath(), rest};
            return true;
        }
    }
    return false;
}

bool TArchiveStoragePlugin::FindNewArchive(const std::string& name, TArchiveLocation& location) {
    if (name.find('\0') != std::string::npos) return false;
    const bool absolute = !name.empty() && pf::IsPathDelimiter(name.front());
    const std::string base = absolute ? "" : program_dir_;
    const std::vector<size_t> at = Delimiters(name);
    // Splits are tried from the last delimiter down. For "Archives\Config\VendorInfo.stx", k = 1
    // gives folder "Archives", archive part "Config" and entry "VendorInfo.stx"; k = 0 gives the
    // base itself, archive "Archives" and entry "Config\VendorInfo.stx".
    for (size_t k = at.size(); k-- > 0;) {
        // The folder at split k (the base itself for k = 0) must exist; the archive is named by
        // the next part of the name.
        const size_t folder_end = k == 0 ? 0 : at[k - 1];
        const std::string folder = name.substr(0, folder_end);
        // When the name is absolute the base is empty, so the base itself is not a folder for k =
        // 0.
        if (k == 0 ? absolute : !HasNamePart(folder)) continue;
        const std::string found = pf::FindExistingPath(base + pf::NativePath(folder));
        if (found.empty() || !pf::DirectoryExists(found)) continue;
        const size_t part_start = k == 0 ? 0 : at[k - 1] + 1;
        const std::string part = name.substr(part_start, at[k] - part_start);
        const std::string rest = EntryName(name.substr(at[k] + 1));
        if (!HasNamePart(part) || rest.empty()) continue;
        // The archive file is not created here; only its path is answered.
        location = {pf::JoinPath(found, part) + ".sla", rest};
        return true;
    }
    return false;
}

Ref<TSLStorageObject> TArchiveStoragePlugin::MakeObject(const std::string& name, const TArchiveLocation& location,
                                                        bool debug, int access) {
    Ref<TSLArchiveStorageObject> obj = New<TSLArchiveStorageObject>();
    obj->Init(notation_, GetScheme() + name, location.archive_path, debug, access, location.entry_name);
    return obj;
}

bool TArchiveStoragePlugin::Exists(const std::string& name) {
    TArchiveLocation location;
    return FindInArchive(name, location);
}

Ref<TSLStorageObject> TArchiveStoragePlugin::OpenEx(const std::string& name, int access, bool debug) {
    TArchiveLocation location;
    // OpenEx throws when no existing archive holds the entry, whereas OpenIfExists answers an
    // empty reference.
    if (!FindInArchive(name, location)) throw Exception(Format("object '%s' not found", name));
    return MakeObject(name, location, debug, access);
}

Ref<TSLStorageObject> TArchiveStoragePlugin::OpenIfExists(const std::string& name, int access, bool debug) {
    TArchiveLocation location;
    if (!FindInArchive(name, location)) return {};
    return MakeObject(name, location, debug, access);
}

bool TArchiveStoragePlugin::CanCreate(const std::string& name) {
    TArchiveLocation location;
    return FindInArchive(name, location) || FindExistingArchive(name, location);
}

Ref<TSLStorageObject> TArchiveStoragePlugin::CreateObject(const std::string& name) {
    TArchiveLocation location;
    // An entry that already exists is opened with its stored object and format.
    if (FindInArchive(name, location)) return MakeObject(name, location, default_debug, kAccessReadWrite);
    if (FindExistingArchive(name, location) || FindNewArchive(name, location)) {
        Ref<TSLStorageObject> obj = MakeObject(name, location, default_debug, kAccessReadWrite);
        // An entry added to an existing or new archive starts with no object and in plain format.
        obj->SetData(nullptr);
        obj->SetFormat(kFormatASCII);
        return obj;
    }
    throw Exception(Format("object '%s' can not be created", name));
}

}  // namespace tarvik::script
