// Tree names: the compatibility rule as a table, and the search for description files.
#include <gtest/gtest.h>

#include <filesystem>

#include "modules/tree_names.h"
#include "support/temp_dir.h"

namespace tarvik::modules {
namespace {

TEST(TreeNames, CompatibilityRule) {
    struct Case {
        const char* source;
        const char* destination;
        bool compatible, newer;
    };
    const Case cases[] = {
        {"MC_TK40_V3S2", "MC_TK40_V3S2", true, false},
        {"MC_TK40_V3S8", "MC_TK40_V3S2", true, true},     // greater minor: newer
        {"MC_TK40_V3S1", "MC_TK40_V3S2", true, false},
        {"MC_TK41_V3S2", "MC_TK40_V3S2", true, false},    // second fields are not compared
        {"MC_TK40_V4S2", "MC_TK40_V3S2", false, false},   // majors differ
        {"OS_TK40_V3S2", "MC_TK40_V3S2", false, false},   // first fields differ
        {"MC_TK40_V3S10", "MC_TK40_V3S9", true, true},    // numbers, not characters
        {"MC_TK40_X3s2", "MC_TK40_V3S2", true, false},    // any leading character, either case of S
        {"MC_TK40_V3S2_extra", "MC_TK40_V3S1", true, true},
        {"MC_TK40", "MC_TK40_V3S2", false, false},        // fewer than two "_"
        {"MC_TK40_VxS2", "MC_TK40_VxS2", true, false},    // malformed but equal
        {"MC_TK40_VxS2", "MC_TK40_V3S2", false, false},   // malformed third fields never raise
        {"MC_TK40_V3S", "MC_TK40_V3S2", false, false},
        {"MC_TK40_VS2", "MC_TK40_V3S2", false, false},
        {"MC_TK40_V99999999999S2", "MC_TK40_V3S2", false, false},
        {"MC_TK40_V3S-1", "MC_TK40_V3S2", false, false},
        {"", "", true, false},
    };
    for (const Case& c : cases) {
        const TTreeMatch m = CompareTreeNames(c.source, c.destination);
        EXPECT_EQ(m.compatible, c.compatible) << c.source << " / " << c.destination;
        EXPECT_EQ(m.newer, c.newer) << c.source << " / " << c.destination;
    }
}

TEST(TreeNames, SearchIgnoresCaseWalksSortedAndFallsBackToTheVariant) {
    tarvik::testing::TempDir dir;
    const auto root = dir.Path() / "Firmware";
    for (const char* folder : {"b", "a/deep", "C"}) std::filesystem::create_directories(root / folder);
    dir.Write("Firmware/b/MC_TK40_V3S2.IN2", "");
    dir.Write("Firmware/a/deep/mc_tk40_v3s2.in2", "");  // first in name order, found whatever its case
    dir.Write("Firmware/C/OS_TK40_V2S1.IN2", "");
    dir.Write("Firmware/C/OS_TK40_V2S0.IN2", "");
    dir.Write("Firmware/C/NOBAR.IN2", "");

    TDescriptionFile exact = FindDescriptionFile(root.string(), "MC_TK40_V3S2");
    EXPECT_TRUE(exact.exact);
    EXPECT_EQ(FileNameOf(exact.path), "mc_tk40_v3s2.in2");
    EXPECT_NE(exact.path.find("/a/deep/"), std::string::npos);

    TDescriptionFile substitute = FindDescriptionFile(root.string(), "OS_TK40_V2S4");
    EXPECT_FALSE(substitute.exact);
    EXPECT_EQ(FileNameOf(substitute.path), "OS_TK40_V2S0.IN2");  // the first in name order

    EXPECT_TRUE(FindDescriptionFile(root.string(), "NOBAR").exact);
    EXPECT_TRUE(FindDescriptionFile(root.string(), "NOBAR2").path.empty());  // no "_": no substitute
    EXPECT_TRUE(FindDescriptionFile(root.string(), "XY_TK40_V1S0").path.empty());
    EXPECT_TRUE(FindDescriptionFile(root.string(), "*").path.empty());
    EXPECT_TRUE(FindDescriptionFile((dir.Path() / "none").string(), "MC_TK40_V3S2").path.empty());
}

}  // namespace
}  // namespace tarvik::modules
