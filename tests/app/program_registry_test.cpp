// The program registry with real files: loading, path lookups and their errors, setters, and
// saving.
#include <gtest/gtest.h>
#include <optional>

#include "platform/app_context.h"
#include "support/temp_dir.h"
#include "platform/exception.h"
#include "app/program_registry.h"
#include "script/objects/object.h"
#include "script/storage/storage_manager.h"

namespace tarvik::app {
namespace {

using namespace tarvik::script;
using tarvik::Exception;
using tarvik::EInvalidCast;

// Each test starts from reg.ini in a fresh temporary directory, loaded while the storage manager
// is published in the application context.
class ProgramRegistryTest : public ::testing::Test {
protected:
    ProgramRegistryTest() : manager_(dir_.Path().string()) {
        manager_.AddStandardPlugins();
        storage_entry_.emplace(platform::Provide<script::TStorageManager>(manager_));
        // Deep holds #1, which is read back as a boolean; Flat is a top-level string beside the
        // Top dictionary.
        dir_.Write("reg.ini", "[D /Top [D /Name 'x' /Count 3 /Sub [D /Deep #1 ] /Text 't' ] /Flat 'f' ]");
        registry_.Load(dir_ / "reg.ini");
    }
    // Returns the message of whatever GetObject throws, or "no error" when the lookup succeeds.
    std::string Error(std::string_view path) {
        try {
            registry_.GetObject(path);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    }
    // dir_ must stay declared before manager_, whose constructor takes dir_'s path, because
    // members are initialized in declaration order.
    tarvik::testing::TempDir dir_;
    TStorageManager manager_;
    TProgramRegistry registry_;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> storage_entry_;
};

TEST_F(ProgramRegistryTest, PathLookups) {
    EXPECT_EQ(Cast<TSLString>(registry_.GetObject("Top\\Name"))->Text(), "x");
    // Each path segment matches regardless of case.
    EXPECT_EQ(Cast<TSLString>(registry_.GetObject("top\\NAME"))->Text(), "x");
    EXPECT_TRUE(Cast<TSLBoolean>(registry_.GetObject("Top\\Sub\\Deep"))->Value());
    EXPECT_EQ(Cast<TSLString>(registry_.GetObject("Flat"))->Text(), "f");
    EXPECT_EQ(registry_.GetDirKey("Top\\Sub")->GetCount(), 1);
}

TEST_F(ProgramRegistryTest, LookupErrors) {
    // Where a path fails decides the message. A missing first or middle segment is reported by the
    // registry with the whole path. A string on the way fails the cast. A missing last segment is
    // reported by the dictionary with just that name, which is empty after a trailing backslash.
    const std::pair<const char*, const char*> cases[] = {
        {"Missing\\Key", "TProgramRegistry: key Missing\\Key not found"},
        {"Top\\Missing\\Key", "TProgramRegistry: key Top\\Missing\\Key not found"},
        {"Flat\\Key", "Invalid class typecast"},
        {"Top\\Nothing", "TSLDictionary error: no object named Nothing"},
        {"Top\\Sub\\", "TSLDictionary error: no object named "},
    };
    for (const auto& [path, message] : cases) EXPECT_EQ(Error(path), message) << path;
    // GetDirKey gives the same not-found message whether the key is absent or, like Top\Name, is
    // not a dictionary.
    for (const char* path : {"Top\\Name", "Top\\Absent", "Absent"}) {
        try {
            registry_.GetDirKey(path);
            ADD_FAILURE() << path;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), std::string("TProgramRegistry.GetDirKey: key ") + path + " not found");
        }
    }
}

TEST_F(ProgramRegistryTest, SettersReplaceExistingValuesOnlyAndSaveRoundTrips) {
    registry_.SetInteger("Top\\Count", 42);
    registry_.SetString("Top\\Text", "new");
    // Setters only overwrite a value of the same type: a mismatch throws EInvalidCast, and an
    // absent key throws without being created.
    EXPECT_THROW(registry_.SetInteger("Top\\Text", 1), EInvalidCast);
    EXPECT_THROW(registry_.SetString("Top\\Count", "1"), EInvalidCast);
    EXPECT_THROW(registry_.SetString("Top\\Absent", "1"), Exception);
    EXPECT_FALSE(registry_.GetDirKey("Top")->HasName("Absent"));
    registry_.Save(dir_ / "out.ini");
    // A fresh registry reads the saved file, so both setters' values must have reached the saved
    // text.
    TProgramRegistry again;
    again.Load(dir_ / "out.ini");
    EXPECT_EQ(Cast<TSLLongint>(again.GetObject("Top\\Count"))->Value(), 42);
    EXPECT_EQ(Cast<TSLString>(again.GetObject("Top\\Text"))->Text(), "new");
}

TEST_F(ProgramRegistryTest, LoadReplacesContentAndNonDictionaryLeavesItEmpty) {
    dir_.Write("array.ini", "[A 1 2 ]");
    // A file whose top level is an array empties the root rather than keeping reg.ini's content; a
    // missing file then throws and leaves the root empty.
    registry_.Load(dir_ / "array.ini");
    EXPECT_EQ(registry_.Root().GetCount(), 0);
    EXPECT_THROW(registry_.Load(dir_ / "absent.ini"), Exception);
    EXPECT_EQ(registry_.Root().GetCount(), 0);
}

}  // namespace
}  // namespace tarvik::app
