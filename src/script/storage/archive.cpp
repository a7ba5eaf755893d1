// TSLArchive and TSLArchiveEntry: reading headers, lazy decoding, writing and replacing.
#include "script/storage/archive.h"

#include <cstring>
#include <vector>

#include "platform/exception.h"
#include "platform/files.h"
#include "platform/path_lookup.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "script/notation/encoder.h"
#include "script/storage/char_file.h"
#include "script/storage/storage_manager.h"

namespace tarvik::script {

namespace pf = tarvik::platform;

namespace {

// Builds the exception without throwing it; callers throw it after their own cleanup.
Exception CannotReplace(const char* class_name, const std::string& path, const std::string& temp) {
    return Exception(Format("%s.Write: error while writing into archive;could not replace file '%s' with '%s'", class_name,
                            path, temp));
}

// Bytes shorter than 4 never count as marked.
bool StartsWithMarker(std::string_view bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), kCryptMarker, 4) == 0;
}

// A name part ".." would let a link read outside the archive's folder.
bool NamesParentFolder(std::string_view name) {
    // Splits on both '/' and '\\': "a/../b" yields "a", "..", "b" and returns true, while "a..b"
    // is a single part and returns false. An empty name checks one empty part and returns false.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

// Loops because ReadBlock may return fewer bytes than asked for. A zero-byte read means the file
// is shorter than the header claimed. A length of 0 returns an empty string without reading.
std::string ReadBytes(TSLCryptFile& file, int64_t start, int64_t length) {
    file.Seek(start);
    std::string bytes(static_cast<size_t>(length), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t n = file.ReadBlock(bytes.data() + done, bytes.size() - done);
        if (n == 0) throw Exception("Try to read past the end of the file");
        done += n;
    }
    return bytes;
}

}  // namespace

// --- TSLArchiveEntry

TSLArchiveEntry::TSLArchiveEntry(std::string name, bool auto_release) : TSLObject(auto_release), name_(std::move(name)) {}

// Format 2 is the ciphered one: WriteTo switches the cipher on and writes a crypt header only for
// it.
void TSLArchiveEntry::SetFormat(int format) {
    if (format != 1 && format != 2) throw Exception(Format("%s.SetFormat: format %d is not supported", ClassName(), format));
    format_ = format;
}

// Decoding is lazy: the first GetData on a pending entry runs Load, and later calls return the
// same root.
TSLObject* TSLArchiveEntry::GetData() {
    if (pending_) Load();
    return root_.get();
}

// Dropping pending and raw bytes makes WriteTo encode this object rather than copy old bytes.
void TSLArchiveEntry::SetData(TSLObject* obj) {
    root_ = obj;
    pending_ = false;
    has_raw_ = false;
    raw_.clear();
}

void TSLArchiveEntry::SetLink(bool link) {
    if (link && NamesParentFolder(name_))
        throw Exception(Format("%s.SetLink: a link entry may not name a parent folder: '%s'", ClassName(), name_));
    link_ = link;
}

void TSLArchiveEntry::SetRawData(std::string bytes) {
    raw_ = std::move(bytes);
    has_raw_ = true;
    pending_ = true;
    root_ = nullptr;
    // Both formats follow the marker, so WriteTo copies the bytes unchanged unless SetFormat is
    // called afterwards with the other format.
    format_ = stored_format_ = StartsWithMarker(raw_) ? 2 : 1;
    data_length_ = static_cast<int64_t>(raw_.size());
}

void TSLArchiveEntry::Load() {
    if (!has_raw_ && !archive_) throw Exception(Format("%s.GetData: entry '%s' has no archive", ClassName(), name_));
    // An entry outside any archive decodes with the current storage manager's notation, which only
    // works from raw bytes.
    TStorageNotation& notation = archive_ ? archive_->notation_ : CurrentStorageManager().Notation();
    std::string bytes = has_raw_ ? raw_ : std::string();
    if (!has_raw_) {
        if (!archive_->read_file_) throw Exception(Format("%s.GetData: archive of entry '%s' is not open", ClassName(), name_));
        bytes = ReadBytes(*archive_->read_file_, data_start_, data_length_);
    }
    // Only the entry's own bytes are decoded: an entry without an object never reads on into
    // the next header.
    if (StartsWithMarker(bytes)) {
        // Marked bytes are 4 marker bytes followed by ciphered data. After the marker is dropped,
        // every remaining byte goes through one freshly made key in order, then the first 4
        // deciphered bytes are dropped. At least 8 bytes are therefore required.
        if (bytes.size() < 8) throw Exception("wrong crypt header in stream");
        bytes.erase(0, 4);
        TSLCipherKey key;
        for (char& c : bytes) c = key.Decipher(c);
        bytes.erase(0, 4);
    }
    Ref<TSLStringStream> stream = New<TSLStringStream>(std::move(bytes));
    stream->SetStorageID(storage_id_);
    // Pending and raw state are cleared only after decoding succeeds, so a failed decode leaves
    // the entry pending and the next GetData tries again.
    root_ = notation.DecodeStream(*stream, archive_ ? archive_->debug_ : false);
    pending_ = false;
    has_raw_ = false;
    raw_.clear();
}

void TSLArchiveEntry::CopyBytes(TSLCryptFile& file, const std::string& bytes) { file.WriteBlock(bytes.data(), bytes.size()); }

// The header is: 8-byte magic, 2-byte version, 8-byte length written as 0, 2-byte name length,
// 2-byte extra length of 0, then the name. The length is patched once the data is written. Returns
// the data start and length, which Write records.
std::pair<int64_t, int64_t> TSLArchiveEntry::WriteTo(TSLCryptFile& file) {
    if (name_.size() > 0xFFFF)
        throw Exception(Format("%s.WriteTo: entry name '%s' is longer than 65535 characters", ClassName(), name_.substr(0, 40)));
    // Bytes copied unchanged: a link's file, or a pending entry in its stored format.
    std::string bytes;
    bool copy = false;
    // A link's bytes come from a file found by joining the archive path (through ChangeFileExt
    // with an empty extension) with the entry name in native form.
    if (link_) {
        if (!archive_) throw Exception(Format("%s.WriteTo: link entry '%s' has no archive", ClassName(), name_));
        const std::string source = pf::FindExistingPath(
            pf::JoinPath(pf::ChangeFileExt(archive_->path_, ""), pf::NativePath(name_)));
        if (source.empty() || !pf::FileExists(source))
            throw Exception(Format("%s.WriteTo: file of link entry '%s' not found", ClassName(), name_));
        bytes = pf::ReadWholeFile(source);
    } else if (pending_ && format_ == stored_format_) {
        if (!has_raw_ && (!archive_ || !archive_->read_file_))
            throw Exception(Format("%s.WriteTo: archive of entry '%s' is not open", ClassName(), name_));
        bytes = has_raw_ ? raw_ : ReadBytes(*archive_->read_file_, data_start_, data_length_);
        copy = true;
    } else if (pending_) {
        Load();
    }
    const int64_t header = file.GetPos();
    WriteInt64(file, kArchiveMagic);
    WriteWord(file, kArchiveVersion);
    WriteInt64(file, 0);
    WriteWord(file, static_cast<uint16_t>(name_.size()));
    WriteWord(file, 0);
    WriteString(file, name_);
    const int64_t start = file.GetPos();
    // Copied bytes keep any crypt header they already had, so no cipher is applied here.
    if (copy) {
        CopyBytes(file, bytes);
    } else {
        if (format_ == 2) {
            file.SetCipher(true);
            file.WriteCryptHeader();
        }
        if (link_)
            CopyBytes(file, bytes);
        else
            archive_ ? archive_->notation_.GetEncoder().Encode(file, root_.get())
                     : CurrentStorageManager().Notation().GetEncoder().Encode(file, root_.get());
        // The cipher is switched off again, so the next entry's header is written in plain form.
        file.SetCipher(false);
    }
    const int64_t end = file.GetPos();
    // The reader keeps only the low 32 bits of the length, so larger data could not be read back.
    if (end - start > 0xFFFFFFFFLL)
        throw Exception(Format("%s.WriteTo: entry '%s' is larger than 4 GiB", ClassName(), name_));
    // header + 10 skips the 8-byte magic and the 2-byte version to reach the length field.
    file.Seek(header + 10);
    WriteInt64(file, end - start);
    file.Seek(end);
    return {start, end - start};
}

// --- TSLArchive

TSLArchive::TSLArchive(TStorageNotation& notation, std::string path, int access, bool debug, bool auto_release)
    : TSLObject(auto_release),
      notation_(notation),
      path_(std::move(path)),
      access_(access),
      debug_(debug),
      entries_(New<TSLDictionary>()) {
    // Opening happens in the constructor; a missing file leaves an empty archive that Write later
    // creates.
    Open();
}

TSLArchive::~TSLArchive() {
    // Entries held elsewhere are detached first, so none keeps a pointer to this archive; the
    // on_destroy callback runs afterwards.
    for (int32_t i = 0; i < entries_->GetCount(); ++i) static_cast<TSLArchiveEntry*>(entries_->At(i))->archive_ = nullptr;
    if (on_destroy) on_destroy(*this, on_destroy_user);
}

void TSLArchive::Open() {
    if (path_.empty()) throw Exception("Tried to open archive with empty filename");
    // With no file, read_file_ stays null and existed_ stays false, so Write renames instead of
    // calling Replace.
    if (!pf::FileExists(path_)) return;
    read_file_ = New<TSLCryptFile>(pf::NativePath(path_));
    try {
        read_file_->Reset(TSLCharStream::kModeRead);
        existed_ = true;
        ReadEntries();
    } catch (...) {
        read_file_->Close();
        read_file_ = nullptr;
        Clear();
        throw;
    }
}

std::string TSLArchive::EntryStorageName(const std::string& entry_name) const {
    return pf::ChangeFileExt(path_, "") + "\\" + entry_name;
}

// Each pass checks, in order: a whole header remains, the name and extra bytes fit, and the data
// fits. Extra bytes are skipped. A stored length of 0x100000010 keeps only its low 32 bits, giving
// 16.
void TSLArchive::ReadEntries() {
    TSLCryptFile& f = *read_file_;
    const int64_t size = f.GetSize();
    const auto invalid = [this] { return Exception(Format("%s.ReadHeader: Invalid file header in archive", ClassName())); };
    while (f.GetPos() < size) {
        if (size - f.GetPos() < kArchiveHeaderSize) throw invalid();
        const int64_t magic = ReadInt64(f);
        const uint16_t version = ReadWord(f);
        const int64_t length = ReadInt64(f);
        const uint16_t name_length = ReadWord(f);
        const uint16_t extra_length = ReadWord(f);
        if (magic != kArchiveMagic || version != kArchiveVersion) throw invalid();
        if (size - f.GetPos() < int64_t{name_length} + extra_length) throw invalid();
        std::string name = ReadChars(f, name_length);
        f.Seek(f.GetPos() + extra_length);
        // Only the low 32 bits of the length count.
        const auto data_length = static_cast<int64_t>(static_cast<uint64_t>(length) & 0xFFFFFFFFu);
        const int64_t data_start = f.GetPos();
        if (data_length > size - data_start)
            throw Exception(Format("%s.ReadHeader: data of entry '%s' extends past the end of the archive", ClassName(), name));
        Ref<TSLArchiveEntry> entry = New<TSLArchiveEntry>(name);
        // Format detection needs at least 4 data bytes; shorter data counts as format 1.
        entry->format_ = entry->stored_format_ = data_length >= 4 && f.DetectFormat() == 2 ? 2 : 1;
        entry->pending_ = true;
        entry->data_start_ = data_start;
        entry->data_length_ = data_length;
        AddEntry(entry.get());
        // Seeks to the next header explicitly, whatever position DetectFormat left behind.
        f.Seek(data_start + data_length);
    }
}

TSLArchiveEntry* TSLArchive::GetEntryAt(int32_t i) const { return static_cast<TSLArchiveEntry*>(entries_->GetObjAtIndex(i)); }

TSLArchiveEntry* TSLArchive::GetEntry(std::string_view name) const {
    return static_cast<TSLArchiveEntry*>(entries_->GetObjWithName(name));
}

void TSLArchive::AddEntry(TSLArchiveEntry* entry) {
    entries_->AddObject(entry->GetName(), entry);
    entry->archive_ = this;
    // The storage ID comes from EntryStorageName, the archive path without its extension joined
    // with "\\" and the entry name.
    entry->storage_id_ = notation_.GetIDManager().GetID(EntryStorageName(entry->GetName()));
}

void TSLArchive::RemoveEntryAt(int32_t i) {
    // The entry is held in a Ref before the dictionary deletes it, so archive_ can still be
    // cleared afterwards.
    Ref<TSLArchiveEntry> entry(GetEntryAt(i));
    entries_->DelObjAtIndex(i);
    entry->archive_ = nullptr;
}

void TSLArchive::RemoveEntry(std::string_view name) {
    Ref<TSLArchiveEntry> entry(TryCast<TSLArchiveEntry>(entries_->Find(name)));
    entries_->RemoveObjectChecked(name);
    if (entry) entry->archive_ = nullptr;
}

void TSLArchive::Clear() {
    for (int32_t i = 0; i < entries_->GetCount(); ++i) static_cast<TSLArchiveEntry*>(entries_->At(i))->archive_ = nullptr;
    entries_->Clear();
}

void TSLArchive::Write() {
    // A new archive too is written under the temporary name, so a killed write leaves no half
    // archive under the real one.
    std::string target = pf::ChangeFileExt(path_, ".tmp");
    // An archive already named "x.tmp" would be its own temporary file, so "x.tmp.tmp" is used
    // instead.
    if (pf::NativePath(target) == pf::NativePath(path_)) target = pf::NativePath(path_) + ".tmp";  // a ".tmp" archive
    Ref<TSLCryptFile> out = New<TSLCryptFile>(target);
    std::vector<std::pair<int64_t, int64_t>> placed;
    try {
        out->Rewrite();
        // placed[i] lines up with entry i, which the offset update below relies on.
        for (int32_t i = 0; i < GetCount(); ++i) placed.push_back(GetEntryAt(i)->WriteTo(*out));
        out->Close();
    } catch (...) {
        // The cipher is switched off before Close, then the temporary file is deleted; the archive
        // file itself has not been touched yet.
        out->SetCipher(false);
        out->Close();
        pf::DeleteFile(target);
        throw;
    }
    if (existed_)
        Replace(target);
    else if (!pf::RenameFile(target, pf::NativePath(path_))) {
        pf::DeleteFile(target);
        throw CannotReplace(ClassName(), path_, target);
    }
    // The new file is the one entries are read from from now on.
    if (read_file_) read_file_->Close();
    // Entries are read from the new file from now on, so their recorded offsets below must match
    // it.
    read_file_ = New<TSLCryptFile>(pf::NativePath(path_));
    read_file_->Reset(TSLCharStream::kModeRead);
    existed_ = true;
    for (int32_t i = 0; i < GetCount(); ++i) {
        TSLArchiveEntry* e = GetEntryAt(i);
        e->data_start_ = placed[static_cast<size_t>(i)].first;
        e->data_length_ = placed[static_cast<size_t>(i)].second;
        // The stored format now equals the format, so the next Write copies pending entries
        // unchanged; entries with a decoded root keep it.
        e->stored_format_ = e->format_;
        e->has_raw_ = false;
        e->raw_.clear();
        // What was copied (links included) is read from the new file when asked for.
        if (!e->root_) e->pending_ = true;
    }
}

// Order: close the read file, delete an old backup, rename the archive to ".bak", then move the
// temporary file into place. If the last rename fails, the backup is renamed back first; after
// success, the backup remains.
void TSLArchive::Replace(const std::string& temp) {
    const std::string native = pf::NativePath(path_);
    const std::string backup = pf::ChangeFileExt(path_, ".bak");
    const auto fail = [&] {
        pf::DeleteFile(temp);
        // The old archive is in place again; keep reading entries from it.
        if (read_file_ && !read_file_->IsOpen()) {
            try {
                read_file_->Reset(TSLCharStream::kModeRead);
            } catch (...) {
            }
        }
        return CannotReplace(ClassName(), path_, temp);
    };
    if (read_file_) read_file_->Close();
    if (pf::FileExists(backup) && !pf::DeleteFile(backup)) throw fail();
    if (!pf::RenameFile(native, backup)) throw fail();
    if (!pf::RenameFile(temp, native)) {
        pf::RenameFile(backup, native);
        throw fail();
    }
}

}  // namespace tarvik::script
