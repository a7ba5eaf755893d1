// The storage manager with real folders: the search order, names written for a case-insensitive
// system, schemes, creating and saving, enciphered files, import, storage IDs and the clipboard.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "platform/clipboard.h"
#include "platform/paths.h"
#include "script/builtins/builtin_table.h"
#include "script/interp/context_impl.h"
#include "script/storage/archive.h"
#include "script/storage/archive_manager.h"
#include "script/script_test_support.h"
#include "storage_fixture.h"
#include "support/test_support.h"

namespace tarvik::script::testing {
namespace {

namespace fs = std::filesystem;

// An archive with one entry written the way the program writes it.
void WriteArchive(TStorageManager& manager, const std::string& path, const std::string& entry, const std::string& text) {
    // The archive is written through the program's own archive classes rather than EntryBytes, so
    // these tests check lookup, not the byte format.
    Ref<TSLArchive> archive = TArchiveManager::Instance().GetArchive(manager.Notation(), path, kAccessReadWrite, false);
    Ref<TSLArchiveEntry> e = New<TSLArchiveEntry>(entry);
    // The text is decoded into an object first, so the entry holds the manager's own encoding of
    // it.
    e->SetData(manager.DecodeString(text).get());
    archive->AddEntry(e.get());
    archive->Write();
}

TEST_F(StorageTest, BareNamesSearchCurrentDirProgramDirSearchPathsThenArchives) {
    fs::create_directories(cwd_.Path() / "Data");
    fs::create_directories(program_.Path() / "Data");
    tarvik::testing::TempDir extra;
    fs::create_directories(extra.Path() / "Data");
    manager_.AddSearchPath(extra.Path().string());
    cwd_.Write("Data/x.stx", "1");
    program_.Write("Data/x.stx", "2");
    extra.Write("Data/x.stx", "3");
    // An archive Data.sla in the program folder stands in for the folder Data, with x.stx as its
    // entry.
    WriteArchive(manager_, program_ / "Data.sla", "x.stx", "4");

    const std::string name = R"(Data\x.stx)";
    // Each removal uncovers the next place in the search: the current folder gives "1", the
    // program folder "2", the added search path "3" and the archive "4".
    EXPECT_EQ(Load(name), "1 ");
    fs::remove(cwd_.Path() / "Data/x.stx");
    EXPECT_EQ(Load(name), "2 ");
    fs::remove(program_.Path() / "Data/x.stx");
    EXPECT_EQ(Load(name), "3 ");
    fs::remove(extra.Path() / "Data/x.stx");
    EXPECT_EQ(Load(name), "4 ");
    EXPECT_EQ(Load("archive://" + name), "4 ");
    // With the three files gone, only the archive still holds the name.
    EXPECT_FALSE(manager_.ObjectExists("file://" + name));  // the file scheme never looks into archives

    program_.Write("Data/y.stx", "5");
    EXPECT_TRUE(manager_.ObjectExists(R"(Data\y.stx)"));
    EXPECT_FALSE(manager_.ObjectExists(R"(archive://Data\y.stx)"));  // nor the archive scheme for files
}

TEST_F(StorageTest, NamesMatchExactlyFirstThenIgnoringCase) {
    fs::create_directories(cwd_.Path() / "Config");
    cwd_.Write("Config/VendorInfo.STX", "[D /A 1 ]");
    cwd_.Write("Config/a.stx", "'lower'");
    cwd_.Write("Config/A.stx", "'upper'");
    EXPECT_EQ(Load(R"(config\vendorinfo.stx)"), "[D /A 1 ] ");
    // With both A.stx and a.stx present, the exact spelling picks the file, so a match that
    // ignores case never hides one with the right case.
    EXPECT_EQ(Load(R"(Config\A.stx)"), "'upper' ");
    EXPECT_EQ(Load(R"(Config\a.stx)"), "'lower' ");
    // Saving under another spelling replaces the file that is there instead of adding one.
    manager_.CreateObject(R"(CONFIG\vendorINFO.stx)")->Write();
    // An object created and written without SetData is encoded as "@0 ", and it lands in the file
    // that matched ignoring case.
    EXPECT_EQ(cwd_.Read("Config/VendorInfo.STX"), "@0 ");
    // Still three files, and VendorInfo.STX keeps its spelling.
    EXPECT_EQ(Listing(cwd_.Path() / "Config"), "A.stx VendorInfo.STX a.stx ");
}

TEST_F(StorageTest, CreatingNeedsAnExistingFolderAndWritesOnlyOnWrite) {
    EXPECT_THROW(
        {
            try {
                // CreateObject fails at once when the folder is missing, and the message gives the
                // name as passed in.
                manager_.CreateObject(R"(nodir\o.stx)");
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), R"(TStorageManager.CreateObject: could not create object 'nodir\o.stx')");
                throw;
            }
        },
        Exception);
    EXPECT_THROW(manager_.CreateObject(R"(file://nodir\o.stx)"), Exception);
    fs::create_directories(cwd_.Path() / "dir");
    Ref<TSLStorageObject> obj = manager_.CreateObject(R"(dir\o.stx)");
    // Creating alone writes nothing; the file appears only at Write.
    EXPECT_EQ(Listing(cwd_.Path() / "dir"), "");
    obj->SetData(New<TSLLongint>(5).get());
    obj->Write();
    EXPECT_EQ(cwd_.Read("dir/o.stx"), "5 ");
    // A write-only object refuses to read and a read-only one to write.
    Ref<TSLStorageObject> ro = manager_.GetObject(R"(dir\o.stx)", kAccessRead);
    EXPECT_THROW(ro->Write(), Exception);
    EXPECT_THROW(manager_.GetObject(R"(dir\o.stx)", kAccessWrite)->Read(), Exception);
}

TEST_F(StorageTest, AFailedSaveLeavesTheOldFileAsItWas) {
    cwd_.Write("keep.stx", "[A 1 2 3 ] % the user's text");
    Ref<TSLStorageObject> obj = manager_.CreateObject("keep.stx");
    // A NaN written in EASCII makes Write throw, which makes the save fail after it has started.
    obj->SetData(New<TSLDouble>(std::nan("")).get());
    obj->SetFormat(kFormatEASCII);
    EXPECT_THROW(obj->Write(), Exception);
    EXPECT_EQ(cwd_.Read("keep.stx"), "[A 1 2 3 ] % the user's text");
    // No temporary file is left behind next to the file that was kept.
    EXPECT_EQ(Listing(cwd_.Path()), "keep.stx ");
}

TEST_F(StorageTest, EncipheredFilesReadAndAreWrittenBackPlainUnlessAsked) {
    // A file enciphered by hand: the reader must follow the key stream exactly.
    cwd_.Write("hand.stx", Encipher("[D /Speed 100 /Name 'X' ]", "\x12\x34\x56\x78"));
    // The header bytes 12 34 56 78 are dropped; only the text reaches the decoder.
    EXPECT_EQ(Load("hand.stx"), "[D /Speed 100 /Name 'X' ] ");
    // Another start key gives other text: an error or another object, never the right one.
    cwd_.Write("wrongkey.stx", Encipher("[D /Speed 100 /Name 'X' ]", "abcd", 12345));
    std::string wrong;
    try {
        wrong = Load("wrongkey.stx");
    } catch (const Exception& e) {
        wrong = e.what();
    }
    // Either outcome is accepted, an exception message or a different object, as long as it is not
    // the correct encoding.
    EXPECT_NE(wrong, "[D /Speed 100 /Name 'X' ] ");

    Ref<TSLStorageObject> obj = manager_.GetObject("hand.stx", kAccessReadWrite);
    // The object reports ASCII although the file was enciphered, so a plain Write stores the text
    // unenciphered.
    EXPECT_EQ(obj->GetFormat(), kFormatASCII);
    obj->Write();
    EXPECT_EQ(cwd_.Read("hand.stx"), "[D /Speed 100 /Name 'X' ] ");
    obj->SetFormat(kFormatEASCII);
    obj->Write();
    // After SetFormat(kFormatEASCII) the file starts with "%SLE" and deciphers from start key
    // 20517 to the same text, and Load reads it back.
    EXPECT_EQ(Decipher(cwd_.Read("hand.stx")), "[D /Speed 100 /Name 'X' ] ");
    EXPECT_EQ(Load("hand.stx"), "[D /Speed 100 /Name 'X' ] ");
}

TEST_F(StorageTest, ImportRegistersNamespacesFromFilesArchivesAndTheImportDictionary) {
    program_.Write("Units.stx", "[D /Meter 1 ]");
    WriteArchive(manager_, program_ / "Lib.sla", "Tools.stx", "[D /Version 3 ]");
    Ref<TSLDictionary> known = New<TSLDictionary>();
    known->AddObject("Pi", New<TSLLongint>(3).get());
    manager_.GetImportDictionary().AddObject("Consts", known.get());
    // Three sources in one script: a file in the program folder, the entry Tools.stx of Lib.sla
    // named "Lib\Tools" without extension, and a dictionary registered as Consts; each import
    // makes a namespace whose members are reached as Name:Member.
    EXPECT_EQ(Eval(R"('Units' import Units:Meter 'Lib\Tools' import Tools:Version 'Consts' import Consts:Pi)"),
              "[S 1 3 3 ] ");
    // A second import of the same name fails because the namespace name is already registered.
    EXPECT_EQ(Eval("'Units' import 'Units' import"),
              "error: TSLDictionary.AddObject: object with name 'Units' already exists");
    // A name found nowhere gives an error with the name.
    EXPECT_EQ(Eval("'Nothing' import"), "error: TStorageManager.ImportIntoContext: No storage object with name:Nothing found");
}

TEST_F(StorageTest, StorageIDsNameTheirSourceAndNeverWrap) {
    TStorageIDManager ids;
    // IDs start at 1, and a name seen before gets its old ID back.
    EXPECT_EQ(ids.GetID("a"), 1);
    EXPECT_EQ(ids.GetID("b"), 2);
    EXPECT_EQ(ids.GetID("a"), 1);
    EXPECT_EQ(ids.GetIDInfo(2).name, "b");
    try {
        ids.GetIDInfo(3);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TStorageIDManager.GetIDInfo: ID 3 does not exist");
    }
    // Filling IDs 3 through kMaxID gives a count of 65535, so IDs 1 to 65535 are all used and 0 is
    // never handed out.
    for (uint32_t i = 3; i <= TStorageIDManager::kMaxID; ++i) ids.GetID("n" + std::to_string(i));
    EXPECT_EQ(ids.GetCount(), 65535u);
    // When the table is full, a known name still gets its ID, while a new name throws instead of
    // wrapping or reusing an ID.
    EXPECT_EQ(ids.GetID("b"), 2);
    try {
        ids.GetID("one more");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TStorageIDManager.GetID: no storage ID left for 'one more'");
    }
}

TEST_F(StorageTest, AFileWrittenAndReadAgainTakesOneStorageID) {
    fs::create_directories(cwd_.Path() / "dir");
    const size_t before = manager_.GetIDManager().GetCount();
    // Backslash, upper case and forward slash all name the same file, since names also match
    // ignoring case.
    for (const char* name : {R"(dir\new.stx)", R"(DIR\NEW.STX)", "dir/new.stx"}) {
        Ref<TSLStorageObject> obj = manager_.CreateObject(name);
        obj->SetData(New<TSLLongint>(5).get());
        obj->Write();
        EXPECT_EQ(Load(name), "5 ");
    }
    // One new ID and one file for all three spellings.
    EXPECT_EQ(manager_.GetIDManager().GetCount(), before + 1);
    EXPECT_EQ(Listing(cwd_.Path() / "dir"), "new.stx ");
}

TEST_F(StorageTest, AFifoOrDeviceIsRefusedNotWaitedOn) {
    // A named pipe with no writer would block a reader, so the load must be refused rather than
    // wait.
    ASSERT_EQ(mkfifo((cwd_.Path() / "pipe.stx").c_str(), 0600), 0);
    const std::string message = tarvik::testing::MessageOf([&] { Load("pipe.stx"); });
    EXPECT_NE(message.find("pipe.stx' is not a regular file"), std::string::npos) << message;
    // /dev/null is a character device, refused the same way.
    const std::string device = tarvik::testing::MessageOf([&] { Load("/dev/null"); });
    EXPECT_NE(device.find("'/dev/null' is not a regular file"), std::string::npos) << device;
}

TEST_F(StorageTest, ClipboardExchangesArraysInThePrivateFormat) {
    platform::TMemoryClipboard board;
    // The board is a local, so the current clipboard is set back to null at the end before it
    // goes.
    platform::SetCurrentClipboard(&board);
    EXPECT_FALSE(manager_.ObjectExists("clipboard://cb.data"));
    // Without the clipboard scheme, the name is never looked up in the clipboard.
    EXPECT_FALSE(manager_.ObjectExists("cb.data"));  // only by its scheme
    EXPECT_EQ(Eval("'clipboard://cb.data' [A 1 'two' ] saveobj 'clipboard://cb.data' loadobj"), "[S [A [A 1 'two' ] ] ] ");
    // The private format holds the 13 characters of "[A 1 'two' ] " plus a terminating zero, 14
    // bytes.
    EXPECT_EQ(board.GetFormatData("ZizadozEvu QVR"), std::optional<std::string>(std::string("[A 1 'two' ] \0", 14)));
    EXPECT_EQ(board.GetText(), std::nullopt);
    // Data without its terminating zero is read up to its length.
    board.SetFormatData("ZizadozEvu QVR", "7 8");
    // "7 8" has no terminating zero and is read whole as the array [A 7 8].
    EXPECT_EQ(Load("clipboard://cb.data"), "[A 7 8 ] ");
    board.SetText("plain text");
    // After SetText, the private data is no longer found.
    EXPECT_EQ(Eval("'clipboard://cb.data' loadobj"),
              "error: TClipboardStoragePlugin error: no object named cb.data found");
    // Only the name cb.data can be created on the clipboard.
    EXPECT_EQ(Eval("'clipboard://other' 1 saveobj"),
              "error: TClipboardStoragePlugin.CreateObject: can not create object with name 'other'");
    platform::SetCurrentClipboard(nullptr);
}

TEST_F(StorageTest, FormatAndAccessNames) {
    EXPECT_EQ(ParseStorageFormat("eascii"), kFormatEASCII);
    EXPECT_EQ(ParseStorageFormat("Ascii"), kFormatASCII);
    EXPECT_EQ(ParseStorageFormat("UNKNOWN"), kFormatUnknown);
    EXPECT_EQ(ParseStorageAccess("rW"), kAccessReadWrite);
    // The script built-in rejects an unknown access letter with its own message.
    EXPECT_EQ(Eval("'x' 'Q' loadstoobj"), "error: illegal access attribute 'Q'");
    try {
        ParseStorageFormat("EBCDIC");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "unknown storage object format 'EBCDIC'");
    }
}

}  // namespace
}  // namespace tarvik::script::testing
