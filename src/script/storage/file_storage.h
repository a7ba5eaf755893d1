// The file plug-in ("file://"): storage objects that are plain or enciphered notation files.
#pragma once

#include <string>

#include "script/storage/storage_object.h"

namespace tarvik::script {

class TFileSearch;
class TStorageNotation;

// A notation file. The file stays closed between operations. Reading an enciphered file leaves
// the format plain, so it is written back plain unless SetFormat(2) is called in between.
class TSLFileStorageObject final : public TSLStorageObject {
    TSL_CLASS(TSLFileStorageObject, TSLStorageObject)

    // path: the native path of the file; registered with the storage IDs.
    TSLFileStorageObject(TStorageNotation& notation, std::string path, int access, bool debug);

    std::string GetName() const override { return path_; }
    int GetFormat() const override { return format_; }
    void SetFormat(int format) override { format_ = format; }
    TSLObject* GetData() override { return root_.get(); }
    void SetData(TSLObject* obj) override { root_ = obj; }
    // Decodes the file (plain or enciphered) into the root object.
    void Read() override;
    // Replaces the file as a whole: the text goes to a temporary file beside it that is renamed
    // over it, so a failure leaves the old file as it was.
    void Write() override;
    uint16_t GetStorageID() const noexcept { return storage_id_; }

private:
    TStorageNotation& notation_;
    std::string path_;
    int access_;
    int format_ = kFormatASCII;
    bool debug_;
    Ref<TSLObject> root_;
    uint16_t storage_id_;
};

class TFileStoragePlugin final : public TStoragePluginInterface {
public:
    static constexpr const char* kClassName = "TFileStoragePlugin";

    TFileStoragePlugin(const TFileSearch& search, TStorageNotation& notation) : search_(search), notation_(notation) {}
    bool Exists(const std::string& name) override;
    // Reads at once, except for write-only access.
    Ref<TSLStorageObject> OpenEx(const std::string& name, int access, bool debug) override;
    Ref<TSLStorageObject> OpenIfExists(const std::string& name, int access, bool debug) override;
    // The folder of name exists (names are relative to the current directory).
    bool CanCreate(const std::string& name) override;
    Ref<TSLStorageObject> CreateObject(const std::string& name) override;
    std::string GetScheme() const override { return "file://"; }

private:
    std::string CreatePath(const std::string& name);
    // The object for the file found at full_path.
    Ref<TSLStorageObject> OpenFound(const std::string& full_path, int access, bool debug);

    const TFileSearch& search_;
    TStorageNotation& notation_;
    // The last name CanCreate found a place for, until CreateObject takes it.
    std::string create_name_, create_path_;
};

}  // namespace tarvik::script
