// Finding files by names written for a case-insensitive system, in a real temporary folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/path_lookup.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace pf = tarvik::platform;
using tarvik::testing::TempDir;

TEST(PathLookupTest, ExactNamesFirstThenEachLevelIgnoringCase) {
    TempDir dir;
    fs::create_directories(dir.Path() / "Config/Sub");
    dir.Write("Config/Sub/Units.STX", "u");
    dir.Write("Config/b.stx", "lower");
    dir.Write("Config/B.stx", "upper");
    const std::string root = dir.Path().string();
    struct Case {
        std::string name;
        std::string found;  // below root; "" for none
    } cases[] = {
        {R"(\Config\Sub\Units.STX)", "/Config/Sub/Units.STX"},
        {R"(\config\SUB\units.stx)", "/Config/Sub/Units.STX"},
        {R"(\Config\B.stx)", "/Config/B.stx"},
        {R"(\Config\b.stx)", "/Config/b.stx"},
        // Two names that differ only in case: the first in byte order, whatever the directory order.
        {R"(\CONFIG\b.STX)", "/Config/B.stx"},
        {R"(\Config\none.stx)", ""},
        {R"(\Nowhere\Units.stx)", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf::FindExistingPath(root + c.name), c.found.empty() ? "" : root + c.found) << c.name;
    EXPECT_EQ(pf::FindExistingPath(""), "");
}

TEST(PathLookupTest, NewNamesGoIntoTheExistingFolder) {
    TempDir dir;
    fs::create_directories(dir.Path() / "Data");
    dir.Write("Data/Old.stx", "x");
    const std::string root = dir.Path().string();
    EXPECT_EQ(pf::PathForCreate(root + R"(\data\New.stx)"), root + "/Data/New.stx");
    EXPECT_EQ(pf::PathForCreate(root + R"(\DATA\old.STX)"), root + "/Data/Old.stx");
    EXPECT_EQ(pf::PathForCreate(root + R"(\missing\New.stx)"), "");
    EXPECT_EQ(pf::PathForCreate(root + R"(\Data\)"), "");
    EXPECT_EQ(pf::PathForCreate("bare.stx"), "bare.stx");
}

}  // namespace
