// The parameter block: values written at their offsets and read back by type, and the default
// values of commands, scaled ones included.
#include <gtest/gtest.h>

#include <stdexcept>

#include "motion/control_panel_manager.h"

namespace tarvik::motion {
namespace {

// The name is P followed by the offset, and warnings quote it, as in P14.
TMotionCmdPar Par(int offset, TMotionParType type, int32_t unit = 0, std::string def = "0") {
    TMotionCmdPar par;
    par.name = "P" + std::to_string(offset);
    par.offset = offset;
    par.type = type;
    par.unit = unit;
    par.default_value = std::move(def);
    return par;
}

// Offset 2 is block byte 0. The 32-bit value fills bytes 0 to 3 lowest first, offset 6 fills bytes
// 4 and 5, and offset 32 fills bytes 30 and 31, where -2 as 16 bits is FE FF.
TEST(ParameterBlockTest, EncodesLittleEndianAtTheOffsetAfterTheHeader) {
    const TMotionCmdPar at2 = Par(2, TMotionParType::SInt32);
    const TMotionCmdPar at6 = Par(6, TMotionParType::UInt16);
    const TMotionCmdPar last = Par(32, TMotionParType::SInt16);
    const TParameterBlock block = EncodeParameterBlock({{&at2, 0x11223344}, {&at6, 0x5566}, {&last, -2}});
    TParameterBlock expected{};
    expected[0] = 0x44, expected[1] = 0x33, expected[2] = 0x22, expected[3] = 0x11;
    expected[4] = 0x66, expected[5] = 0x55;
    expected[30] = 0xFE, expected[31] = 0xFF;
    EXPECT_EQ(block, expected);
    EXPECT_EQ(DecodeParameter(block, at2), 0x11223344);
    EXPECT_EQ(DecodeParameter(block, at6), 0x5566);
    EXPECT_EQ(DecodeParameter(block, last), -2);
}

// With every byte 0xFF, the same bytes read as -1 when signed and as 65535 or 4294967295 when
// unsigned.
TEST(ParameterBlockTest, DecodingExtendsBySignedness) {
    TParameterBlock block{};
    block.fill(0xFF);
    struct Case {
        TMotionParType type;
        int64_t value;
    };
    const Case cases[] = {{TMotionParType::SInt16, -1},
                          {TMotionParType::UInt16, 65535},
                          {TMotionParType::SInt32, -1},
                          {TMotionParType::UInt32, 4294967295}};
    // MotionParTypeName labels a failing case.
    for (const Case& c : cases) EXPECT_EQ(DecodeParameter(block, Par(10, c.type)), c.value) << MotionParTypeName(c.type);
}

// Word i becomes block bytes 4i to 4i+3, lowest byte first, which is offset 2+4i. So word 1 is
// read at offset 6 and word 7 at offset 30.
TEST(ParameterBlockTest, WordsFromTheControllerMakeTheBlockInOrder) {
    std::array<uint32_t, 8> words{};
    words[0] = 0xFFFFFFF6;  // -10
    words[1] = 0x0000ABCD;
    words[7] = 0x80000000;
    const TParameterBlock block = BlockFromWords(words);
    EXPECT_EQ(DecodeParameter(block, Par(2, TMotionParType::SInt32)), -10);
    EXPECT_EQ(DecodeParameter(block, Par(6, TMotionParType::UInt16)), 0xABCD);
    // The same bytes 0x80000000 read as INT32_MIN when signed and as 2147483648 when unsigned.
    EXPECT_EQ(DecodeParameter(block, Par(30, TMotionParType::SInt32)), INT32_MIN);
    EXPECT_EQ(DecodeParameter(block, Par(30, TMotionParType::UInt32)), 0x80000000);
}

// Unit 0 is parsed directly, with $ for hex, so $10 is 16. A positive unit goes to text_to_raw
// unchanged. A negative unit -n asks for unit 4+n and divides by parameter 5204+n. For example, -1
// turns -7 into -7000, then divides by parameter 5205, which is 10, giving -700.
TEST(DefaultValuesTest, PlainUnitAndScaledUnitsWithTheirDivisors) {
    TMotionCmd cmd;
    cmd.name = "Scaled";
    cmd.parameters = {Par(2, TMotionParType::SInt32, 0, "$10"),     Par(6, TMotionParType::SInt32, 2, "1.5"),
                      Par(10, TMotionParType::SInt32, -1, "-7"),    Par(14, TMotionParType::SInt32, -2, "7"),
                      Par(18, TMotionParType::SInt32, -3, "9"),     Par(22, TMotionParType::SInt32, 0, "words")};
    std::vector<int32_t> units_asked;
    // Records each unit asked for and converts text by multiplying its number by 1000.
    const TTextToRaw text_to_raw = [&](int32_t unit, std::string_view text) {
        units_asked.push_back(unit);
        return std::stod(std::string(text)) * 1000;
    };
    // Only UPIDs 5205 and 5206 exist here; any other returns nullopt.
    const TParameterValue parameter = [](int32_t upid) -> std::optional<int64_t> {
        if (upid == 5205) return 10;
        if (upid == 5206) return 0;
        return std::nullopt;
    };
    TControlPanelManager manager;
    const TDefaultValues defaults = manager.DefaultValues(cmd, text_to_raw, parameter);
    ASSERT_EQ(defaults.values.size(), 6u);
    EXPECT_EQ(defaults.values[0].raw, 16);
    EXPECT_EQ(defaults.values[1].raw, 1500);
    EXPECT_EQ(defaults.values[2].raw, -700);  // -7000 / 10, toward zero
    EXPECT_EQ(defaults.values[3].raw, 0);     // divisor 0
    EXPECT_EQ(defaults.values[4].raw, 0);     // no divisor parameter
    EXPECT_EQ(defaults.values[5].raw, 0);     // no number
    // Unit 0 never reaches text_to_raw, not even for the unparsable "words".
    EXPECT_EQ(units_asked, (std::vector<int32_t>{2, 5, 6, 7}));
    ASSERT_EQ(defaults.warnings.size(), 3u);
    EXPECT_EQ(defaults.warnings[0], "Default of Scaled, P14: parameter 5206 is 0; the value is 0");
    EXPECT_EQ(defaults.warnings[1], "Default of Scaled, P18: parameter 5207 does not exist; the value is 0");
    EXPECT_NE(defaults.warnings[2].find("P22"), std::string::npos);
}

TEST(DefaultValuesTest, AnUnknownUnitGivesZeroAndAWarning) {
    TMotionCmd cmd;
    cmd.name = "C";
    cmd.parameters = {Par(2, TMotionParType::UInt32, 99, "1")};
    // The thrown message is quoted in the warning, and the value becomes 0.
    const TTextToRaw no_unit = [](int32_t, std::string_view) -> double { throw std::runtime_error("unknown unit 99"); };
    TControlPanelManager manager;
    const TDefaultValues defaults = manager.DefaultValues(cmd, no_unit, [](int32_t) { return std::nullopt; });
    EXPECT_EQ(defaults.values.at(0).raw, 0);
    ASSERT_EQ(defaults.warnings.size(), 1u);
    EXPECT_EQ(defaults.warnings[0], "Default of C, P2: unknown unit 99; the value is 0");
}

}  // namespace
}  // namespace tarvik::motion
