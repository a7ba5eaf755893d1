// Information nodes: the fields by position, short nodes, and the parser and the configuration
// reader fed with random bytes.
#include <gtest/gtest.h>

#include <random>

#include "modules/configuration_file.h"
#include "modules/info_node.h"
#include "platform/exception.h"
#include "support/temp_dir.h"

namespace tarvik::modules {
namespace {

// Builds a node of 136 bytes with every field at its fixed place, then cuts or pads it to size so
// that short nodes can be tested.
std::string Node(uint16_t type, const std::string& short_name, uint32_t start, uint16_t version, uint16_t sub,
                 const std::string& tree, size_t size = 136) {
    std::string b(136, '\0');
    // Positions here count from 1 and values are written low byte first, while the replace calls
    // below use offsets from 0.
    auto put = [&](size_t pos, uint32_t value, size_t n) {
        for (size_t i = 0; i < n; ++i) b[pos - 1 + i] = static_cast<char>(value >> (8 * i));
    };
    put(5, type, 2);
    // The short name starts at offset 12 and may take up to 16 bytes, ending just before the start
    // address at position 29.
    b.replace(12, short_name.size(), short_name);
    put(29, start, 4);
    put(45, version, 2);
    put(47, sub, 2);
    // The tree name takes offset 74 up to the node's end, which is 62 bytes for a node of 136.
    b.replace(74, tree.size(), tree);
    b.resize(size);
    return b;
}

TEST(InfoNode, FieldsByPosition) {
    TInfoNodeItem n(Node(5, "MC", 0x00102000, 3, 2, "MC_TK40_V3S2"));
    EXPECT_EQ(n.NodeType(), 5);
    EXPECT_EQ(n.ShortName(), "MC");
    EXPECT_EQ(n.ProgramStartAddr(), 0x00102000u);
    EXPECT_EQ(n.Version(), 3);
    EXPECT_EQ(n.SubVersion(), 2);
    EXPECT_EQ(n.TreeName(), "MC_TK40_V3S2");
    // A tree name filling its field to the node's end has no zero byte: cut at the end.
    TInfoNodeItem full(Node(5, "", 0, 0, 0, std::string(62, 'T')));
    EXPECT_EQ(full.TreeName(), std::string(62, 'T'));
}

TEST(InfoNode, ShortNodesReadMissingFieldsAsZeroOrEmpty) {
    // With 46 bytes the node ends after the second byte of the version, so the sub-version and
    // tree name lie outside it.
    TInfoNodeItem n(Node(2, "PROGRAM", 0x00102000, 9, 9, "TREE", 46));  // ends inside the version
    EXPECT_EQ(n.ProgramStartAddr(), 0x00102000u);
    EXPECT_EQ(n.Version(), 9);   // byte 45 is there, byte 46 too
    EXPECT_EQ(n.SubVersion(), 0);
    EXPECT_EQ(n.TreeName(), "");
    TInfoNodeItem at_min(Node(5, "0123456789ABCDEF", 7, 0, 0, "", 34));
    EXPECT_EQ(at_min.ShortName(), "0123456789ABCDEF");
    // Only bytes 29 and 30 of the address remain, so only its low 16 bits, here 7, are read.
    EXPECT_EQ(at_min.ProgramStartAddr(), 7u & 0xFFFF);  // bytes 33, 34 cut off
    try {
        // One byte below the shortest accepted node must throw, so 34 bytes is the least that is
        // read.
        TInfoNodeItem too_short(std::string(33, 'x'));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TInfoNodeItem.Create: node data error");
    }
}

TEST(InfoNode, FuzzedNodesNeverReadPastTheirBytes) {
    std::mt19937 random(17);
    for (int round = 0; round < 5000; ++round) {
        // Random lengths from 0 to 299 give nodes below, at and above the full 136 bytes.
        std::string bytes(random() % 300, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        try {
            TInfoNodeItem n(bytes);
            EXPECT_LE(n.TreeName().size(), 62u);
            EXPECT_LE(n.ShortName().size(), 16u);
            (void)n.ProgramStartAddr();
            (void)n.NodeType();
        } catch (const Exception& e) {
            // Throwing is only allowed for nodes shorter than the minimum. Longer ones must give
            // fields within their limits.
            EXPECT_LT(bytes.size(), TInfoNodeItem::kMinSize);
        }
    }
}

TEST(ConfigurationReader, FuzzedFilesGiveContentOrAClearError) {
    tarvik::testing::TempDir dir;
    // The random edits start from this valid file, so most results are nearly valid and reach the
    // deeper checks.
    const std::string good =
        "[D /Info [D /Type 'Tarvik configuration' /Version 3 /Trees [A [D /TreeLevel 1 /TreeName 'OS_TK40_V2S4' ] ] "
        "/FirmwareRelease 'TK40 V3.2.0' ] /Items [A [D /Info [D /Type 'Parameters' /Name 'System' ] ] ] ]";
    std::mt19937 random(4);
    const std::string alphabet = "[]DA/'$#%0123456789 \r\nInfoVersionTreesItems";
    for (int round = 0; round < 600; ++round) {
        std::string text = good;
        // One to four edits each round, each an erase of up to 8 characters, an insert or a
        // replacement from the alphabet.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
                case 0: text.erase(at, 1 + random() % 8); break;
                case 1: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
                default: text[at] = alphabet[random() % alphabet.size()]; break;
            }
        }
        // The same file name is overwritten each round.
        dir.Write("c.tkc", text);
        try {
            const TConfigurationContent c = ReadConfiguration(dir / "c.tkc");
            // When reading succeeds, info and every item must be present. When it fails, the
            // message must not be empty.
            EXPECT_TRUE(c.info);
            for (const auto& item : c.items) EXPECT_TRUE(item);
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()), "");
        }
    }
}

TEST(ConfigurationReader, NamesTheFault) {
    tarvik::testing::TempDir dir;
    // The doubled backslash is the C escape for one backslash, which separates the key path in the
    // message.
    const std::pair<const char*, const char*> cases[] = {
        {"[A ]", "not a dictionary"},
        {"[D /Items [A ] ]", "no Info dictionary"},
        {"[D /Info [D /Version '3' ] ]", "Info\\Version is not an integer"},
        {"[D /Info [D /Version 3 /Trees [D ] ] ]", "Info\\Trees is not an array of dictionaries with a TreeName"},
        {"[D /Info [D /Version 3 /Trees [A [D /TreeName 5 ] ] ] ]", "Info\\Trees is not an array of dictionaries with a TreeName"},
        {"[D /Info [D /Version 3 ] /Items [A 5 ] ]", "Items is not an array of dictionaries"},
    };
    for (const auto& [text, fault] : cases) {
        dir.Write("c.tkc", text);
        try {
            ReadConfiguration(dir / "c.tkc");
            // ADD_FAILURE lets the loop go on with the remaining cases.
            ADD_FAILURE() << text;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), fault) << text;
        }
    }
}

}  // namespace
}  // namespace tarvik::modules
