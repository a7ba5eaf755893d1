// TArchiveManager.
#include "script/storage/archive_manager.h"

#include <filesystem>

#include "platform/exception.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_format.h"

namespace tarvik::script {

namespace fs = std::filesystem;
namespace pf = tarvik::platform;

// Never destroyed: an archive that dies during exit still finds the index to leave.
TArchiveManager& TArchiveManager::Instance() {
    static TArchiveManager* const manager = new TArchiveManager();
    return *manager;
}

// Keys are built from the path alone, so every spelling of one file maps to a single map entry. A
// relative path is first joined to the current directory, which makes the key absolute.
std::string TArchiveManager::Key(const std::string& path) {
    fs::path p(pf::NativePath(path));
    if (p.is_relative()) p = fs::path(pf::GetCurrentDir()) / p;
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(p, ec);
    // If canonicalising fails, the lexically normalised absolute path is used, so a key is still
    // produced; for example "a/./b" becomes "a/b" without the disk being consulted.
    return (ec ? p.lexically_normal() : canonical).string();
}

Ref<TSLArchive> TArchiveManager::GetArchive(TStorageNotation& notation, const std::string& path, int access, bool debug) {
    if (path.empty()) throw Exception("Tried to open archive with empty filename");
    const std::string key = Key(path);
    // On a hit, the registered archive is returned under a new reference, and the access and debug
    // arguments of this call go unused.
    if (auto it = archives_.find(key); it != archives_.end()) return Ref<TSLArchive>(it->second);
    Ref<TSLArchive> archive = New<TSLArchive>(notation, key, access, debug);
    // The map holds a raw pointer, so the index never keeps an archive alive; the destroy callback
    // set below is what takes the pointer out again.
    archives_.emplace(key, archive.get());
    archive->on_destroy = &TArchiveManager::ArchiveDestroyed;
    archive->on_destroy_user = this;
    return archive;
}

void TArchiveManager::ArchiveDestroyed(TSLArchive& archive, void* user) {
    auto& self = *static_cast<TArchiveManager*>(user);
    // The callback receives only the archive, so the entry is found by comparing pointers rather
    // than by key.
    for (auto it = self.archives_.begin(); it != self.archives_.end(); ++it)
        if (it->second == &archive) {
            self.archives_.erase(it);
            return;
        }
    pf::ReportInternalError("TArchiveManager.ArchiveDestroy: archive not found");
}

}  // namespace tarvik::script
