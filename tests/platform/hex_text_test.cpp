// The hexadecimal fields shared by the Talk server's lines, the Talk library and traces.
#include <gtest/gtest.h>

#include "platform/text_format.h"

namespace tarvik {
namespace {

// HexText writes upper case without leading zeros, and 0 is "0". HexByte always writes two digits.
TEST(HexText, WritesUpperCaseWithoutLeadingZeros) {
    EXPECT_EQ(HexText(0), "0");
    EXPECT_EQ(HexText(0xAB), "AB");
    EXPECT_EQ(HexText(0xFFFFFFFF), "FFFFFFFF");
    EXPECT_EQ(HexByte(0x0A), "0A");
    EXPECT_EQ(HexByte(0xFF), "FF");
}

// ParseHexText accepts 1 to 8 hex digits of either case, with a value no larger than max. Leading
// zeros count toward the 8, so "000000001" fails. A prefix, sign, space or non-digit also fails.
TEST(HexText, ReadsOneToEightDigitsAndNothingElse) {
    struct Case {
        const char* text;
        uint32_t max;
        bool ok;
        uint32_t value;
    };
    const Case cases[] = {
        {"0", 0xFFFFFFFF, true, 0},           {"ff", 0xFF, true, 0xFF},
        {"00000001", 0xFFFFFFFF, true, 1},    {"FFFFFFFF", 0xFFFFFFFF, true, 0xFFFFFFFF},
        {"100", 0xFF, false, 0},              {"000000001", 0xFFFFFFFF, false, 0},
        {"100000000", 0xFFFFFFFF, false, 0},  {"", 0xFF, false, 0},
        {"0x1", 0xFF, false, 0},              {"-1", 0xFF, false, 0},
        {"+1", 0xFF, false, 0},               {" 1", 0xFF, false, 0},
        {"1G", 0xFF, false, 0},
    };
    for (const Case& c : cases) {
        // 77 is a sentinel: a failed parse must leave value untouched.
        uint32_t value = 77;
        EXPECT_EQ(ParseHexText(c.text, value, c.max), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 77u) << c.text;
    }
}

}  // namespace
}  // namespace tarvik
