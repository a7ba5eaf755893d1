// TSLArchive and TSLArchiveEntry: an .sla file in memory. The file is a sequence of entries,
// each a fixed header (magic, version 10, data length, name length, extra length, name, extra)
// followed by the notation text of one root object, plain or enciphered. Integers are
// little-endian.
//
// Opening reads only the headers; an entry's object is decoded when it is first asked for, from
// a window bounded by its data length. Writing goes to a new file that replaces the old one only
// once it is complete, so a failure leaves the archive as it was.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::script {

class TStorageNotation;
class TSLArchive;
class TSLCryptFile;

inline constexpr int64_t kArchiveMagic = 0x04414C53;
inline constexpr uint16_t kArchiveVersion = 10;
// magic, version, data length, name length, extra length.
inline constexpr int64_t kArchiveHeaderSize = 8 + 2 + 8 + 2 + 2;

class TSLArchiveEntry final : public TSLObject {
    TSL_CLASS(TSLArchiveEntry, TSLObject)

    // A new entry: plain format, no object, nothing to read.
    explicit TSLArchiveEntry(std::string name, bool auto_release = false);

    const std::string& GetName() const noexcept { return name_; }
    int GetFormat() const noexcept { return format_; }
    void SetFormat(int format);
    // The root object, decoded from the archive first when it has not been read yet.
    TSLObject* GetData();
    void SetData(TSLObject* obj);
    bool IsPending() const noexcept { return pending_; }
    // A link entry takes its data from the file archive path without extension + "\" + name.
    bool IsLink() const noexcept { return link_; }
    void SetLink(bool link);
    // Bytes written unchanged as the entry's data (a packed file's text); they also set the
    // format ("%SLE" first: enciphered).
    void SetRawData(std::string bytes);
    int64_t GetDataStart() const noexcept { return data_start_; }
    int64_t GetDataLength() const noexcept { return data_length_; }
    uint16_t GetStorageID() const noexcept { return storage_id_; }

    // Writes header and data at the file's position, then back-patches the data length. Answers
    // where the data went: its first byte and its length.
    std::pair<int64_t, int64_t> WriteTo(TSLCryptFile& file);

private:
    friend class TSLArchive;
    void Load();
    void CopyBytes(TSLCryptFile& file, const std::string& bytes);

    TSLArchive* archive_ = nullptr;
    std::string name_;
    Ref<TSLObject> root_;
    std::string raw_;
    bool has_raw_ = false;
    int format_ = 1;
    // The format the stored data has: a pending entry is copied unchanged unless SetFormat differs.
    int stored_format_ = 1;
    bool link_ = false;
    bool pending_ = false;
    int64_t data_start_ = 0;
    int64_t data_length_ = 0;
    uint16_t storage_id_ = 0;
};

class TSLArchive final : public TSLObject {
    TSL_CLASS(TSLArchive, TSLObject)

    // Opens path (native or with "\"): reads the entry headers when the file exists.
    TSLArchive(TStorageNotation& notation, std::string path, int access, bool debug, bool auto_release = false);
    ~TSLArchive() override;

    const std::string& GetPath() const noexcept { return path_; }
    bool Existed() const noexcept { return existed_; }
    bool GetDebug() const noexcept { return debug_; }
    int32_t GetCount() const { return entries_->GetCount(); }
    TSLArchiveEntry* GetEntryAt(int32_t i) const;
    TSLArchiveEntry* GetEntry(std::string_view name) const;
    bool HasEntry(std::string_view name) const { return entries_->HasName(name); }
    int32_t IndexOfName(std::string_view name) const { return entries_->IndexOfName(name); }
    void AddEntry(TSLArchiveEntry* entry);
    void RemoveEntryAt(int32_t i);
    void RemoveEntry(std::string_view name);
    void Clear();
    // Writes every entry in order: straight to the path when the archive is new, else to the
    // path with ".tmp", which then replaces the archive (the old one is kept as ".bak").
    void Write();

    // Called by the archive registry's destroy event.
    void (*on_destroy)(TSLArchive& archive, void* user) = nullptr;
    void* on_destroy_user = nullptr;

private:
    friend class TSLArchiveEntry;
    void Open();
    void ReadEntries();
    void WriteEntries(TSLCryptFile& out);
    void Replace(const std::string& temp);
    std::string EntryStorageName(const std::string& entry_name) const;

    TStorageNotation& notation_;
    Ref<TSLCryptFile> read_file_;
    std::string path_;
    int access_;
    bool debug_;
    bool existed_ = false;
    Ref<TSLDictionary> entries_;
};

}  // namespace tarvik::script
