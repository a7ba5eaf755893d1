// TArchiveManager: the process-wide index of open archives, so that every storage object of one
// .sla file shares one TSLArchive. It does not own them: an archive lives while someone retains
// it and leaves the index when it is destroyed.
#pragma once

#include <map>
#include <string>

#include "script/storage/archive.h"

namespace tarvik::script {

class TArchiveManager {
public:
    static TArchiveManager& Instance();

    // The open archive of path, else a new one registered under path's canonical absolute form
    // (two spellings of one file are one archive). The first opener's access and debug flag stay.
    Ref<TSLArchive> GetArchive(TStorageNotation& notation, const std::string& path, int access, bool debug);
    size_t GetCount() const noexcept { return archives_.size(); }
    // The canonical absolute native form of path.
    static std::string Key(const std::string& path);

private:
    static void ArchiveDestroyed(TSLArchive& archive, void* user);

    std::map<std::string, TSLArchive*> archives_;
};

}  // namespace tarvik::script
