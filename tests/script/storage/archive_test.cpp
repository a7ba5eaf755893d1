// Archives byte for byte: the written format, lazy entries, rewrites through ".tmp"/".bak",
// bad input, and the resolution of "archive://" names in a temporary program directory.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/exception.h"
#include "script/storage/archive.h"
#include "script/storage/archive_manager.h"
#include "script/storage/archive_storage.h"
#include "script/storage/char_file.h"
#include "script/script_test_support.h"
#include "storage_fixture.h"

namespace tarvik::script::testing {
namespace {

namespace fs = std::filesystem;

// Returns the message of any std::exception fn throws, or "<no failure>", so a missing throw shows
// up as a mismatched string.
std::string Message(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no failure>";
}

class ArchiveTest : public StorageTest {
protected:
    Ref<TSLArchive> Open(const std::string& name) {
        // Archives come from the shared manager, so opening one file twice answers the same
        // archive. Read-write access lets tests write entries.
        return TArchiveManager::Instance().GetArchive(manager_.Notation(), program_ / name, kAccessReadWrite, false);
    }
    void Add(TSLArchive& archive, const std::string& name, const std::string& text, int format = 1) {
        Ref<TSLArchiveEntry> e = New<TSLArchiveEntry>(name);
        // The text is decoded into an object, and the entry stores that object. When written, it
        // is encoded again, which is why the expected bytes end with the encoder's trailing space.
        e->SetData(manager_.DecodeString(text).get());
        // Tests pass kFormatEASCII here for an enciphered entry.
        e->SetFormat(format);
        archive.AddEntry(e.get());
    }
    std::string Encode(TSLObject* obj) { return manager_.EncodeToString(obj); }
};

TEST_F(ArchiveTest, ANewArchiveIsWrittenDirectlyInEntryOrder) {
    {
        Ref<TSLArchive> archive = Open("New.sla");
        EXPECT_FALSE(archive->Existed());
        Add(*archive, "Units.stx", "[D /m 1 ]");
        Add(*archive, R"(Sub\Empty.stx)", "[A ]");
        Add(*archive, "a.stx", "'x'");
        archive->Write();
        // The listing shows only New.sla: a new archive is written in place, not through a
        // temporary file.
        EXPECT_EQ(Listing(program_.Path()), "New.sla ");  // no ".tmp", no ".bak"
    }
    // Each entry is the fixture's header bytes for its name followed by its re-encoded text, e.g.
    // "[D /m 1 ]" stored as "[D /m 1 ] ".
    EXPECT_EQ(program_.Read("New.sla"),
              EntryBytes("Units.stx", "[D /m 1 ] ") + EntryBytes(R"(Sub\Empty.stx)", "[A ] ") + EntryBytes("a.stx", "'x' "));
    Ref<TSLArchive> again = Open("New.sla");
    ASSERT_EQ(again->GetCount(), 3);
    EXPECT_EQ(again->GetEntryAt(1)->GetName(), R"(Sub\Empty.stx)");
    // Reopening reads only the headers; an entry's data stays pending until GetData asks for it.
    EXPECT_TRUE(again->GetEntryAt(0)->IsPending());
    // Lookup by name ignores case: UNITS.STX finds Units.stx.
    EXPECT_EQ(Encode(again->GetEntry("UNITS.STX")->GetData()), "[D /m 1 ] ");
    EXPECT_FALSE(again->GetEntryAt(0)->IsPending());
    EXPECT_TRUE(again->GetEntryAt(2)->IsPending());  // only what was asked for is decoded
}

TEST_F(ArchiveTest, EnciphereredEntriesBeginWithTheMarkerAndReadBack) {
    {
        Ref<TSLArchive> archive = Open("C.sla");
        Add(*archive, "secret.stx", "[D /Password 'abc' ]", kFormatEASCII);
        archive->Write();
    }
    const std::string file = program_.Read("C.sla");
    // Enciphered data starts after a header of 22 bytes plus the name, so at byte 32 for
    // "secret.stx".
    const size_t data = 22 + std::string("secret.stx").size();
    ASSERT_GT(file.size(), data + 8);
    // The header matches a plain entry's except for the 8 bytes at offset 10. Those hold the
    // length, written after enciphering and equal to the file size minus the header.
    EXPECT_EQ(file.substr(0, 10), EntryBytes("secret.stx", "").substr(0, 10));
    EXPECT_EQ(file.substr(18, data - 18), EntryBytes("secret.stx", "").substr(18));
    EXPECT_EQ(file.substr(10, 8), LE(file.size() - data, 8));  // the back-patched length
    // Deciphered, the stored bytes are the re-encoded dictionary.
    EXPECT_EQ(Decipher(file.substr(data)), "[D /Password 'abc' ] ");
    Ref<TSLArchive> again = Open("C.sla");
    EXPECT_EQ(again->GetEntryAt(0)->GetFormat(), kFormatEASCII);
    EXPECT_EQ(Encode(again->GetEntryAt(0)->GetData()), "[D /Password 'abc' ] ");
}

TEST_F(ArchiveTest, ARewriteKeepsUnreadEntriesAndLeavesABackup) {
    // The extra spaces and trailing comment show that an unread entry is copied byte for byte, not
    // decoded and encoded again.
    const std::string plain = "[A 1   2 ] % kept as written\r\n";
    const std::string secret = Encipher("[D /K 7 ]", "wxyz");
    const std::string old = EntryBytes("first.stx", "1") + EntryBytes("plain.stx", plain) + EntryBytes("secret.stx", secret);
    program_.Write("Old.sla", old);
    {
        Ref<TSLArchive> archive = Open("Old.sla");
        EXPECT_TRUE(archive->Existed());
        EXPECT_EQ(Encode(archive->GetEntry("first.stx")->GetData()), "1 ");
        // Only first.stx gets new data; plain.stx and secret.stx are never read before Write.
        archive->GetEntry("first.stx")->SetData(New<TSLLongint>(22).get());
        archive->Write();
        // The old file is kept as Old.bak beside the rewritten Old.sla, and no .tmp remains.
        EXPECT_EQ(Listing(program_.Path()), "Old.bak Old.sla ");
        // Entries are read from the new file after the rewrite.
        EXPECT_EQ(Encode(archive->GetEntry("secret.stx")->GetData()), "[D /K 7 ] ");
    }
    EXPECT_EQ(program_.Read("Old.bak"), old);
    // Only the changed entry is re-encoded as "22 "; the others keep their old bytes, comment and
    // cipher included.
    EXPECT_EQ(program_.Read("Old.sla"),
              EntryBytes("first.stx", "22 ") + EntryBytes("plain.stx", plain) + EntryBytes("secret.stx", secret));
}

TEST_F(ArchiveTest, AnEmptyEntryNeverReadsIntoTheNextOne) {
    program_.Write("E.sla", EntryBytes("empty.stx", "") + EntryBytes("next.stx", "[A 5 ]"));
    Ref<TSLArchive> archive = Open("E.sla");
    // An entry with no data answers nullptr instead of decoding the following entry's bytes.
    EXPECT_EQ(archive->GetEntry("empty.stx")->GetData(), nullptr);
    EXPECT_EQ(Encode(archive->GetEntry("next.stx")->GetData()), "[A 5 ] ");
    // The script sees the empty entry as nil.
    EXPECT_EQ(Eval(R"('archive://E\empty.stx' loadobj 'archive://E\next.stx' loadobj)"), "[S @0 [A 5 ] ] ");
}

TEST_F(ArchiveTest, BadArchivesFailClearlyAndWriteNothing) {
    const std::string good = EntryBytes("a.stx", "1 ");
    struct Case {
        std::string bytes;
        std::string message;
    } cases[] = {
        {good.substr(0, 10), "TSLArchive.ReadHeader: Invalid file header in archive"},
        {good.substr(0, 24), "TSLArchive.ReadHeader: Invalid file header in archive"},
        {"XLA" + good.substr(3), "TSLArchive.ReadHeader: Invalid file header in archive"},
        {EntryBytes("a.stx", "1 ", 11), "TSLArchive.ReadHeader: Invalid file header in archive"},
        {good.substr(0, 10) + LE(1000, 8) + good.substr(18),
         "TSLArchive.ReadHeader: data of entry 'a.stx' extends past the end of the archive"},
        {good + good, "TSLDictionary.AddObject: object with name 'a.stx' already exists"},
    };
    // Each bad archive must fail when opened, leave its file's bytes as they were, and leave the
    // manager holding no archive.
    for (const Case& c : cases) {
        program_.Write("Bad.sla", c.bytes);
        EXPECT_EQ(Message([&] { Open("Bad.sla"); }), c.message);
        EXPECT_EQ(program_.Read("Bad.sla"), c.bytes);
        EXPECT_EQ(TArchiveManager::Instance().GetCount(), 0u);
    }
    // Entries whose data is broken fail when they are read, naming the entry and its line.
    program_.Write("Bad.sla", EntryBytes("short.stx", "%SLE12") + EntryBytes(R"(Dir\syntax.stx)", "[A 1\r\n\r\n#7 ]") +
                                  EntryBytes("odd\x01\xFF.stx", "2"));
    Ref<TSLArchive> archive = Open("Bad.sla");
    EXPECT_EQ(Message([&] { archive->GetEntryAt(0)->GetData(); }), "wrong crypt header in stream");
    EXPECT_EQ(Message([&] { archive->GetEntryAt(1)->GetData(); }), "[syntax.stx, 3] Syntax error: invalid boolean '#7'");
    // Control and high bytes in an entry name do not stop its data from being read.
    EXPECT_EQ(Encode(archive->GetEntryAt(2)->GetData()), "2 ");
}

TEST_F(ArchiveTest, AFailedWriteLeavesTheArchiveAndRemovesTheTemporaryFile) {
    const std::string old = EntryBytes("a.stx", "1 ") + EntryBytes("b.stx", "2 ");
    program_.Write("F.sla", old);
    Ref<TSLArchive> archive = Open("F.sla");
    // A NaN in the enciphered format makes Write throw. The original file must stay intact and no
    // .tmp file may remain.
    archive->GetEntry("a.stx")->SetData(New<TSLDouble>(std::nan("")).get());
    archive->GetEntry("a.stx")->SetFormat(kFormatEASCII);
    EXPECT_THROW(archive->Write(), Exception);
    EXPECT_EQ(program_.Read("F.sla"), old);
    EXPECT_EQ(Listing(program_.Path()), "F.sla ");
    EXPECT_EQ(Encode(archive->GetEntry("b.stx")->GetData()), "2 ");
    // An entry name longer than its 16-bit length field is refused before anything is written.
    archive->GetEntry("a.stx")->SetData(nullptr);
    Add(*archive, std::string(70000, 'n'), "1");
    EXPECT_THROW(archive->Write(), Exception);
    EXPECT_EQ(program_.Read("F.sla"), old);
    EXPECT_EQ(Listing(program_.Path()), "F.sla ");
}

TEST_F(ArchiveTest, AReplacementThatFailsKeepsTheOldArchive) {
    const std::string old = EntryBytes("a.stx", "1 ");
    program_.Write("R.sla", old);
    // A ".bak" that cannot be deleted stops the replacement before the archive is touched.
    fs::create_directories(program_.Path() / "R.bak/full");
    Ref<TSLArchive> archive = Open("R.sla");
    archive->GetEntry("a.stx")->SetData(New<TSLLongint>(2).get());
    const std::string path = archive->GetPath();
    // The message names the archive and the .tmp file that would have replaced it: the path minus
    // ".sla" plus ".tmp".
    EXPECT_EQ(Message([&] { archive->Write(); }),
              "TSLArchive.Write: error while writing into archive;could not replace file '" + path + "' with '" +
                  path.substr(0, path.size() - 4) + ".tmp'");
    EXPECT_EQ(program_.Read("R.sla"), old);
    // The temporary file is gone; only the blocking R.bak folder and the untouched archive remain.
    EXPECT_EQ(Listing(program_.Path()), "R.bak R.sla ");
    fs::remove_all(program_.Path() / "R.bak");
    // With the folder removed, the same archive writes its new data, and the old bytes move to
    // R.bak.
    archive->Write();
    EXPECT_EQ(program_.Read("R.sla"), EntryBytes("a.stx", "2 "));
    EXPECT_EQ(program_.Read("R.bak"), old);
}

TEST_F(ArchiveTest, LinkEntriesCopyTheirFileAndRefuseParentFolders) {
    fs::create_directories(program_.Path() / "Pack/Sub");
    // A link entry's file is looked up in a folder named after the archive, here Pack/ for
    // Pack.sla.
    program_.Write("Pack/Sub/x.stx", "[A 'linked' ] % comment");
    {
        Ref<TSLArchive> archive = Open("Pack.sla");
        Ref<TSLArchiveEntry> e = New<TSLArchiveEntry>(R"(Sub\x.stx)");
        e->SetLink(true);
        archive->AddEntry(e.get());
        archive->Write();
        // Read back through the archive, the linked data is decoded, so its comment does not
        // appear.
        EXPECT_EQ(Encode(archive->GetEntryAt(0)->GetData()), "[A 'linked' ] ");
    }
    // The archive stores the linked file's bytes unchanged, comment included.
    EXPECT_EQ(program_.Read("Pack.sla"), EntryBytes(R"(Sub\x.stx)", "[A 'linked' ] % comment"));
    Ref<TSLArchiveEntry> bad = New<TSLArchiveEntry>(R"(..\secret.stx)");
    // SetLink refuses a name that begins with a parent-folder step.
    EXPECT_EQ(Message([&] { bad->SetLink(true); }),
              R"(TSLArchiveEntry.SetLink: a link entry may not name a parent folder: '..\secret.stx')");
}

TEST_F(ArchiveTest, TwoSpellingsOfOneFileAreOneArchive) {
    fs::create_directories(program_.Path() / "d");
    // An empty file opens as an archive with no entries.
    program_.Write("One.sla", "");
    Ref<TSLArchive> a = Open("One.sla");
    // "d/../One.sla" names the same file, so the manager answers the same archive and still holds
    // only one.
    Ref<TSLArchive> b = Open("d/../One.sla");
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(TArchiveManager::Instance().GetCount(), 1u);
}

TEST_F(ArchiveTest, NamesResolveFromTheDeepestArchiveBelowTheProgramDirectory) {
    fs::create_directories(program_.Path() / "Archives");
    {
        Ref<TSLArchive> config = Open("Archives/Config.sla");
        Add(*config, "VendorInfo.stx", "'deep'");
        config->Write();
        Ref<TSLArchive> top = Open("Archives.sla");
        Add(*top, R"(Config\VendorInfo.stx)", "'shallow'");
        Add(*top, R"(Config\Other.stx)", "'other'");
        top->Write();
    }
    // The deepest archive wins: Archives/Config.sla holds VendorInfo.stx and hides the
    // Config\VendorInfo.stx entry in Archives.sla.
    EXPECT_EQ(Load(R"(archive://Archives\Config\VendorInfo.stx)"), "'deep' ");
    // Matching ignores case. Other.stx exists only in Archives.sla, so the name resolves there.
    EXPECT_EQ(Load(R"(archive://archives\config\other.stx)"), "'other' ");
    // The same name without the scheme also resolves to the deepest archive's entry.
    EXPECT_EQ(Load(R"(Archives\Config\VendorInfo.stx)"), "'deep' ");
    // The program directory is never split: a name without a folder has no archive.
    program_.Write(".sla", EntryBytes("x.stx", "1"));
    EXPECT_FALSE(manager_.ObjectExists("archive://x.stx"));
    EXPECT_FALSE(manager_.ObjectExists(R"(archive://\x.stx)"));
    EXPECT_EQ(Message([&] { manager_.GetObject("archive://x.stx"); }), "object 'x.stx' not found");

    // A plain name takes a new entry only in an archive that exists.
    EXPECT_EQ(Eval(R"('Archives\Config\New.stx' 5 saveobj 'archive://Archives\Config\New.stx' loadobj)"), "[S 5 ] ");
    fs::create_directories(program_.Path() / "Other");
    EXPECT_EQ(Eval(R"('Other\Fresh\New.stx' 5 saveobj)"),
              R"(error: TStorageManager.CreateObject: could not create object 'Other\Fresh\New.stx')");
    // The failed plain-name save created no archive.
    EXPECT_FALSE(fs::exists(program_.Path() / "Other/Fresh.sla"));
    // The archive scheme creates an archive beside the deepest folder that exists.
    EXPECT_EQ(Eval(R"('archive://Other\Fresh\New.stx' 6 saveobj 'archive://Other\Fresh\New.stx' loadobj)"),
              "[S 6 ] ");
    // The archive scheme created Other/Fresh.sla, because Other exists but Other/Fresh does not.
    EXPECT_EQ(program_.Read("Other/Fresh.sla"), EntryBytes("New.stx", "6 "));
    // A name that starts with a backslash has no existing folder to place an archive beside.
    EXPECT_EQ(Eval(R"('archive://\nowhere\at\all.stx' 6 saveobj)"),
              R"(error: object '\nowhere\at\all.stx' can not be created)");
}

TEST(CharFileTest, BufferedReadsSeeksAndReadWriteStayConsistent) {
    tarvik::testing::TempDir dir;
    std::string content;
    // The 3000 bytes cycle through a to z, e.g. content[1500] is 'a' + 1500 % 26 = 'a' + 18 = 's'.
    for (int i = 0; i < 3000; ++i) content.push_back(static_cast<char>('a' + i % 26));
    dir.Write("f.txt", content);
    Ref<TSLCharFile> f = New<TSLCharFile>(dir / "f.txt");
    // Reading before Reset opens the file fails.
    EXPECT_EQ(Message([&] { f->ReadChar(); }), "File not opened");
    f->Reset(TSLCharStream::kModeReadWrite);
    EXPECT_EQ(f->ReadChar(), 'a');
    f->Seek(1500);
    EXPECT_EQ(f->ReadChar(), content[1500]);
    // A write at the logical position shows in later reads of the buffered bytes.
    f->Seek(1);
    f->WriteChar('#');
    // The write leaves the position at 2, so the next read answers the unchanged content[2];
    // seeking back to 1 shows the '#'.
    EXPECT_EQ(f->ReadChar(), content[2]);
    f->Seek(1);
    EXPECT_EQ(f->ReadChar(), '#');
    // Seeking to exactly the file size is allowed and puts the file at its end; any position
    // beyond it fails.
    f->Seek(3000);
    EXPECT_TRUE(f->IsEof());
    EXPECT_EQ(Message([&] { f->Seek(3001); }), "Try to seek past the end of the file");
    EXPECT_EQ(Message([&] { f->Seek(-1); }), "Try to seek to a position less than zero");
    EXPECT_EQ(Message([&] { f->ReadChar(); }), "Try to read past the end of the file");
    f->Close();
    content[1] = '#';
    // After Close, the file on disk differs from the original only at index 1.
    EXPECT_EQ(dir.Read("f.txt"), content);
    Ref<TSLCharFile> missing = New<TSLCharFile>(dir / "none.txt");
    EXPECT_EQ(Message([&] { missing->Reset(TSLCharStream::kModeRead); }),
              "TSLCharFile error: File '" + (dir / "none.txt") + "' couldn't be opened");
}

}  // namespace
}  // namespace tarvik::script::testing
