// The file plug-in and the file storage object.
#include "script/storage/file_storage.h"

#include "platform/exception.h"
#include "platform/files.h"
#include "platform/path_lookup.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "script/storage/char_file.h"
#include "script/storage/file_search.h"
#include "script/storage/storage_notation.h"

namespace tarvik::script {

namespace pf = tarvik::platform;

namespace {

// The absolute form a search finds a file under: one file is one storage ID, whether it was
// created under a relative name or found by a search.
std::string IDName(const std::string& path) {
    return path.empty() || pf::IsPathDelimiter(path.front()) ? path : pf::JoinPath(pf::GetCurrentDir(), path);
}

}  // namespace

// --- TSLFileStorageObject

TSLFileStorageObject::TSLFileStorageObject(TStorageNotation& notation, std::string path, int access, bool debug)
    : notation_(notation),
      path_(std::move(path)),
      access_(access),
      debug_(debug),
      storage_id_(notation.GetIDManager().GetID(IDName(path_))) {}

void TSLFileStorageObject::Read() {
    if (access_ == kAccessWrite)
        throw Exception(Format("%s.Read: storage object '%s' was opened as write only", ClassName(), path_));
    Ref<TSLCryptFile> file = New<TSLCryptFile>(path_);
    try {
        // Reading never needs write permission, whatever the object's access.
        file->Reset(TSLCharStream::kModeRead);
        file->SetStorageID(storage_id_);
        format_ = file->DetectFormat();
        int64_t offset = 0;
        if (format_ == kFormatEASCII) {
            file->SetCipher(true);
            file->ReadCryptHeader();
            offset = -8;
        }
        root_ = notation_.DecodeStream(*file, debug_, offset);
        format_ = kFormatASCII;
        file->SetCipher(false);
        file->Close();
    } catch (...) {
        file->SetCipher(false);
        file->Close();
        throw;
    }
}

void TSLFileStorageObject::Write() {
    if (access_ == kAccessRead)
        throw Exception(Format("%s.Write: storage object '%s' was opened as read only", ClassName(), path_));
    std::string text = notation_.EncodeToString(root_.get());
    if (format_ == kFormatEASCII) {
        std::string enciphered(kCryptMarker, 4);
        TSLCipherKey key;
        for (char c : RandomCipherBytes()) enciphered.push_back(key.Encipher(c));
        for (char c : text) enciphered.push_back(key.Encipher(c));
        text = std::move(enciphered);
    }
    pf::WriteFileAtomically(path_, text);
}

// --- TFileStoragePlugin

bool TFileStoragePlugin::Exists(const std::string& name) {
    std::string full;
    return search_.FindFile(name, full);
}

Ref<TSLStorageObject> TFileStoragePlugin::OpenFound(const std::string& full_path, int access, bool debug) {
    Ref<TSLFileStorageObject> obj = New<TSLFileStorageObject>(notation_, full_path, access, debug);
    // A write-only object is about to be replaced: reading it would only fail.
    if (access != kAccessWrite) obj->Read();
    return obj;
}

Ref<TSLStorageObject> TFileStoragePlugin::OpenEx(const std::string& name, int access, bool debug) {
    std::string full;
    if (!search_.FindFile(name, full)) throw Exception(Format("%s error: no object named %s found", kClassName, name));
    return OpenFound(full, access, debug);
}

Ref<TSLStorageObject> TFileStoragePlugin::OpenIfExists(const std::string& name, int access, bool debug) {
    std::string full;
    if (!search_.FindFile(name, full)) return {};
    return OpenFound(full, access, debug);
}

std::string TFileStoragePlugin::CreatePath(const std::string& name) {
    // The manager asks CanCreate and then CreateObject for one name: the folder is looked
    // through once.
    if (!create_name_.empty() && name == create_name_) return create_path_;
    create_name_ = name;
    create_path_ = name.find('\0') == std::string::npos ? pf::PathForCreate(name) : std::string();
    return create_path_;
}

bool TFileStoragePlugin::CanCreate(const std::string& name) {
    // Each question looks afresh: a path kept from an earlier question may be out of date.
    create_name_.clear();
    if (!CreatePath(name).empty()) return true;
    create_name_.clear();
    return false;
}

Ref<TSLStorageObject> TFileStoragePlugin::CreateObject(const std::string& name) {
    const std::string path = CreatePath(name);
    create_name_.clear();
    if (path.empty()) throw Exception(Format("%s.CreateObject: Could not create object with name %s", kClassName, name));
    return New<TSLFileStorageObject>(notation_, path, kAccessWrite, default_debug);
}

}  // namespace tarvik::script
