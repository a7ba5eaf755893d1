// The archive plug-in ("archive://"): storage objects that are entries of .sla archives, and the
// resolution of a storage name to an archive and an entry.
//
// A name is taken relative to the program directory (an absolute name as it is). Its "\"
// separators are tried from the last to the first: "Archives\Config\VendorInfo.stx" is entry
// "VendorInfo.stx" of "Archives\Config.sla", then entry "Config\VendorInfo.stx" of
// "Archives.sla". Only the name is split, never the program directory, and an empty folder part
// is never tried.
#pragma once

#include <string>

#include "script/storage/archive.h"
#include "script/storage/storage_object.h"

namespace tarvik::script {

class TSLArchiveStorageObject final : public TSLStorageObject {
    TSL_CLASS(TSLArchiveStorageObject, TSLStorageObject)

    using TSLStorageObject::TSLStorageObject;
    // Takes the archive from the archive registry; adds an empty entry when it has none of that
    // name. The object is then readable and writable whatever access was asked for; the access
    // goes to the archive when this opens it first.
    void Init(TStorageNotation& notation, std::string full_name, std::string archive_path, bool debug, int access,
              std::string entry_name);

    std::string GetName() const override { return full_name_; }
    int GetFormat() const override;
    void SetFormat(int format) override;
    TSLObject* GetData() override;
    void SetData(TSLObject* obj) override;
    void Read() override;
    // Writes the whole archive.
    void Write() override;
    TSLArchive* GetArchive() const noexcept { return archive_.get(); }
    const std::string& GetEntryName() const noexcept { return entry_name_; }

private:
    TSLArchiveEntry& Entry() const;

    Ref<TSLArchive> archive_;
    std::string archive_path_;
    std::string entry_name_;
    std::string full_name_;
    int access_ = kAccessReadWrite;
    bool initialised_ = false;
};

struct TArchiveLocation {
    std::string archive_path;  // native
    std::string entry_name;    // with "\" separators
};

class TArchiveStoragePlugin final : public TStoragePluginInterface {
public:
    // program_dir: where relative names are looked for, ending with its delimiter.
    TArchiveStoragePlugin(TStorageNotation& notation, std::string program_dir)
        : notation_(notation), program_dir_(std::move(program_dir)) {}

    // An existing archive that has an entry for name.
    bool FindInArchive(const std::string& name, TArchiveLocation& location);
    bool Exists(const std::string& name) override;
    Ref<TSLStorageObject> OpenEx(const std::string& name, int access, bool debug) override;
    Ref<TSLStorageObject> OpenIfExists(const std::string& name, int access, bool debug) override;
    // For a name without scheme: only an archive that exists already takes a new entry.
    bool CanCreate(const std::string& name) override;
    // Also creates a new archive beside the deepest existing folder of the name.
    Ref<TSLStorageObject> CreateObject(const std::string& name) override;
    std::string GetScheme() const override { return "archive://"; }

private:
    bool FindExistingArchive(const std::string& name, TArchiveLocation& location);
    // Walks the folders of name from the deepest: the first existing archive (holding the entry,
    // with need_entry).
    bool FindAlongName(const std::string& name, bool need_entry, TArchiveLocation& location);
    bool FindNewArchive(const std::string& name, TArchiveLocation& location);
    Ref<TSLStorageObject> MakeObject(const std::string& name, const TArchiveLocation& location, bool debug, int access);

    TStorageNotation& notation_;
    std::string program_dir_;
};

}  // namespace tarvik::script
