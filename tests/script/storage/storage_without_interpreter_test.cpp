// Storage as a program that only reads and writes notation files uses it: linked with the object,
// notation and storage libraries alone, without the interpreter or the built-ins.
#include <gtest/gtest.h>

#include "platform/exception.h"
#include "script/storage/storage_fixture.h"

namespace tarvik::script::testing {
namespace {

TEST_F(StorageTest, LoadsAndSavesNotationFilesWithoutTheInterpreter) {
    cwd_.Write("tree.stx", "[D /Axis [A 1 2.5 'x' ] /Run [B 1 2 add ] ]");
    EXPECT_EQ(Load("tree.stx"), "[D /Axis [A 1 2.5 'x' ] /Run [B 1 2 add ] ] ");
    Ref<TSLStorageObject> copy = manager_.CreateObject("copy.stx");
    copy->SetData(manager_.GetObject("tree.stx")->GetData());
    copy->Write();
    EXPECT_EQ(cwd_.Read("copy.stx"), "[D /Axis [A 1 2.5 'x' ] /Run [B 1 2 add ] ] ");
}

// Opening a bare name searches the file system once, found or not: the file plug-in neither asks
// whether the name exists before it opens it nor calls back into the manager.
TEST_F(StorageTest, OpeningANameSearchesTheFileSystemOnce) {
    cwd_.Write("once.stx", "[B 1 ]");
    const uint64_t before = manager_.Search().SearchCount();
    EXPECT_EQ(Load("once.stx"), "[B 1 ] ");
    EXPECT_EQ(manager_.Search().SearchCount(), before + 1);
    EXPECT_EQ(Load("file://once.stx"), "[B 1 ] ");
    EXPECT_EQ(manager_.Search().SearchCount(), before + 2);
    EXPECT_THROW(manager_.GetObject("missing.stx"), Exception);  // and then the archives
    EXPECT_EQ(manager_.Search().SearchCount(), before + 3);
}

}  // namespace
}  // namespace tarvik::script::testing
