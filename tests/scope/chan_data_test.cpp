// TDataArray shapes and capacity steps; TChanData scaling, minimum and maximum, loading values.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/app_context.h"
#include "platform/exception.h"
#include "platform/headless_ui.h"
#include "scope/chan_data.h"
#include "scope/data_array.h"
#include "scope/general_settings.h"

namespace tarvik::scope {
namespace {

// Reads row r cell by cell across ColumnCount columns, so a whole row can be compared in one
// expectation.
std::vector<int32_t> Row(const TDataArray& a, int r) {
    std::vector<int32_t> out;
    for (int c = 0; c < a.ColumnCount(); ++c) out.push_back(a.Cell(r, c));
    return out;
}

// Capacity grows in 1024-byte steps of 4-byte cells, as bytes div 1024 plus one step. 255 columns
// are 1020 bytes, so 0 + 1 gives 1024. 256 columns are 1024 bytes, so 1 + 1 gives 2048. Three such
// rows are 3072 bytes, so 3 + 1 gives 4096.
TEST(DataArrayTest, CapacityGrowsAndShrinksInStepsOf1024Bytes) {
    TDataArray a;
    EXPECT_EQ(a.RowCount(), 0);
    // Even with no rows the array holds one step, the same as after shrinking back to zero rows at
    // the end of this test.
    EXPECT_EQ(a.CapacityBytes(), 1024u);
    a.SetRowCount(1);
    a.SetColumnCount(255);  // 1020 bytes
    EXPECT_EQ(a.CapacityBytes(), 1024u);
    a.SetColumnCount(256);  // 1024 bytes: div 1024 + 1 steps
    EXPECT_EQ(a.CapacityBytes(), 2048u);
    a.SetRowCount(3);  // 3072 bytes
    EXPECT_EQ(a.CapacityBytes(), 4096u);
    a.SetRowCount(0);
    EXPECT_EQ(a.CapacityBytes(), 1024u);
}

// Cells are filled as 10 * r + c + 1, so row 0 is 1, 2, 3 and row 1 is 11, 12, 13. Zero is never a
// filled value, which lets the expectations tell inserted zeros from moved cells.
TEST(DataArrayTest, InsertAndDeleteKeepTheOtherCellsInPlace) {
    TDataArray a;
    a.SetRowCount(2);
    a.SetColumnCount(3);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) a.SetCell(r, c, 10 * r + c + 1);
    // Inserting at column 1 shifts the old columns 1 and 2 right in every row and leaves a zero in
    // the gap.
    a.InsertColumn(1);
    EXPECT_EQ(Row(a, 0), (std::vector<int32_t>{1, 0, 2, 3}));
    EXPECT_EQ(Row(a, 1), (std::vector<int32_t>{11, 0, 12, 13}));
    // A new row 0 is all zeros and pushes the old rows down, so the old row 1 is now found at row
    // 2.
    a.InsertRow(0);
    EXPECT_EQ(Row(a, 0), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(Row(a, 2), (std::vector<int32_t>{11, 0, 12, 13}));
    a.DeleteRow(0);
    // Deleting row 0 removes the zero row again. Deleting column 3 drops the last original column
    // (3 and 13), while the inserted zero column stays.
    a.DeleteColumn(3);
    EXPECT_EQ(Row(a, 0), (std::vector<int32_t>{1, 0, 2}));
    EXPECT_EQ(Row(a, 1), (std::vector<int32_t>{11, 0, 12}));
    // An index equal to ColumnCount is accepted and appends. One past it throws, as
    // InsertColumn(3) on two columns shows in the next test.
    a.InsertColumn(3);  // at the end
    EXPECT_EQ(Row(a, 1), (std::vector<int32_t>{11, 0, 12, 0}));
    // Shrinking drops the last, growing again brings zeros, not the old cells.
    a.SetColumnCount(1);
    a.SetColumnCount(3);
    // Row 0 was 1, 0, 2. Shrinking to one column keeps only the 1, and the two regrown columns are
    // zeros rather than the dropped 0 and 2.
    EXPECT_EQ(Row(a, 0), (std::vector<int32_t>{1, 0, 0}));
    a.SetRowCount(1);
    a.SetRowCount(2);
    EXPECT_EQ(Row(a, 1), (std::vector<int32_t>{0, 0, 0}));
    // The copy must own its cells: writing 99 into the original afterwards leaves the copy's cell
    // (0, 0) at 1.
    TDataArray copy(a);
    a.SetCell(0, 0, 99);
    EXPECT_EQ(copy.Cell(0, 0), 1);
}

// Each bad call throws Exception and the array stays one row by two columns. The bad calls are: a
// row index equal to RowCount, a column equal to ColumnCount, a negative column, an insert two
// past the end, deleting a missing row and a negative count.
TEST(DataArrayTest, BadIndicesAndSizesRaiseAndLeaveTheArray) {
    TDataArray a;
    a.SetRowCount(1);
    a.SetColumnCount(2);
    EXPECT_THROW(a.Cell(1, 0), Exception);
    EXPECT_THROW(a.SetCell(0, 2, 1), Exception);
    EXPECT_THROW(a.Cell(0, -1), Exception);
    EXPECT_THROW(a.InsertColumn(3), Exception);
    EXPECT_THROW(a.DeleteRow(1), Exception);
    EXPECT_THROW(a.SetColumnCount(-1), Exception);
    // 1 << 30 rows of two 4-byte cells would be 8 GiB; the count is refused and the sizes checked
    // below stay as they were.
    EXPECT_THROW(a.SetRowCount(1 << 30), Exception);
    EXPECT_EQ(a.RowCount(), 1);
    EXPECT_EQ(a.ColumnCount(), 2);
}

class ChanDataTest : public ::testing::Test {
protected:
    // SetValueCount runs before the SetRaw calls so each index exists. An empty list gives a
    // channel with no values, unlike a new channel's single zero.
    TChanData Channel(int32_t type, std::vector<int32_t> raw, double scale = 1.0, double offset = 0.0) {
        TChanData d;
        d.VarType = type;
        d.Scale = scale;
        d.Offset = offset;
        d.SetValueCount(static_cast<int>(raw.size()));
        for (size_t i = 0; i < raw.size(); ++i) d.SetRaw(static_cast<int>(i), raw[i]);
        return d;
    }
    // Must stay declared before ui_entry_. Members are destroyed in reverse order, so the entry
    // leaves the context while ui_ still exists.
    platform::THeadlessUI ui_;
    // Taken out of the application context before what it names goes.
    platform::TContextEntry ui_entry_ = platform::Provide<platform::TUserInterface>(ui_);
};

TEST_F(ChanDataTest, ANewChannelHoldsOneZeroAndTheDefaults) {
    TChanData d;
    EXPECT_EQ(d.ValueCount(), 1);
    EXPECT_EQ(d.Raw(0), 0);
    EXPECT_EQ(d.Scale, 1.0);
    EXPECT_EQ(d.VarType, 2);
    EXPECT_EQ(d.SampleTime, 1.0);
}

// Each case uses scale 0.5 and offset 10, so expected is the raw as its type reads it, times 0.5,
// plus 10. For type 11, raw 0x80 read as a signed byte is -128, giving -64 + 10 = -54. Both type
// 10 cases expect 0 and 1, untouched by scale and offset.
TEST_F(ChanDataTest, SamplesScaleByTheirType) {
    struct Case {
        int32_t type;
        int32_t raw;
        double expected;
    };
    const Case cases[] = {
        {1, 0xFFFF, -1 * 0.5 + 10},           // SInt16 from two bytes
        {1, -3, -3 * 0.5 + 10},               // SInt16 loaded negative stays negative
        {1, 0x7FFF, 32767 * 0.5 + 10},
        {11, 0x80, -128 * 0.5 + 10},          // SInt8
        {11, 0x7F, 127 * 0.5 + 10},
        {3, -5, -5 * 0.5 + 10},               // SInt32
        {5, -5, -5 * 0.5 + 10},               // SInt48, kept as 32 bits
        {2, 0xFFFF, 65535 * 0.5 + 10},        // UInt16
        {12, 0xFF, 255 * 0.5 + 10},           // UInt8
        {4, -1, 4294967295.0 * 0.5 + 10},     // UInt32 above 2^31 stays positive
        {6, INT32_MIN, 2147483648.0 * 0.5 + 10},  // UInt48 cut to 32 bits, unsigned
        {10, 0, 0.0},
        {10, 0x100, 1.0},
    };
    // Value and ScaledValues must agree, so single reads and the whole-array conversion go through
    // the same type handling.
    for (const Case& c : cases) {
        TChanData d = Channel(c.type, {c.raw}, 0.5, 10);
        EXPECT_DOUBLE_EQ(d.Value(0), c.expected) << "type " << c.type << " raw " << c.raw;
        EXPECT_DOUBLE_EQ(d.ScaledValues()[0], c.expected) << "type " << c.type;
    }
    // No case may show a message box; an unknown type would, as the test below shows.
    EXPECT_TRUE(ui_.MessageBoxCalls().empty());
}

// Raw 0x0004 has only bit 2 set: mask 1 << 2 reads 1, and mask 1 << 1 reads 0.
TEST_F(ChanDataTest, Bool16ReadsTheBitOfItsMask) {
    TChanData d = Channel(7, {0x0004});
    d.BitMask = 1 << 2;
    EXPECT_EQ(d.Value(0), 1.0);
    d.BitMask = 1 << 1;
    EXPECT_EQ(d.Value(0), 0.0);
}

// Bytes are read low byte first and only the low 32 bits are kept. FE FF FF FF FF FF gives
// 0xFFFFFFFE, which as int32 is -2. Bytes 34 12 sit only above bit 31, so they vanish and give 0.
// The count limits the bytes read: one byte of FE FF gives 0xFE.
TEST_F(ChanDataTest, FortyEightBitSamplesAreAssembledAndCutTo32Bits) {
    const uint8_t sint48_minus2[] = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(TChanData::AssembleRaw(sint48_minus2, 6), -2);
    const uint8_t high_word_only[] = {0x00, 0x00, 0x00, 0x00, 0x34, 0x12};
    EXPECT_EQ(TChanData::AssembleRaw(high_word_only, 6), 0);
    const uint8_t u32[] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(TChanData::AssembleRaw(u32, 4), 0x12345678);
    const uint8_t u16[] = {0xFE, 0xFF};
    EXPECT_EQ(TChanData::AssembleRaw(u16, 2), 0xFFFE);
    EXPECT_EQ(TChanData::AssembleRaw(u16, 1), 0xFE);
}

// Minimum and maximum are of scaled values. Type 1 reads 0xFFFE as -2, so -2, 5, 16 times scale 2
// give -4 and 32. Type 4 reads raw -1 as 4294967295. An empty channel and a type 10 channel with
// raws 5 and 7 both report 0 and 1.
TEST_F(ChanDataTest, MaxMinScalesLikeTheValuesAndDefaultsToZeroAndOne) {
    double max = 0, min = 0;
    Channel(1, {0xFFFE, 5, 0x10}, 2.0).GetMaxMin(max, min);
    EXPECT_EQ(min, -4.0);
    EXPECT_EQ(max, 32.0);
    Channel(4, {1, -1}).GetMaxMin(max, min);
    EXPECT_EQ(min, 1.0);
    EXPECT_EQ(max, 4294967295.0);
    Channel(3, {}).GetMaxMin(max, min);
    EXPECT_EQ(min, 0.0);
    EXPECT_EQ(max, 1.0);
    Channel(10, {5, 7}).GetMaxMin(max, min);
    EXPECT_EQ(min, 0.0);
    EXPECT_EQ(max, 1.0);
    EXPECT_TRUE(ui_.MessageBoxCalls().empty());
}

// Type 9 is not handled. Value gives 0, ScaledValues gives zeros and GetMaxMin gives 0 and 1. Each
// of the three calls shows one message naming its method, however many samples the channel has.
TEST_F(ChanDataTest, AnUnknownTypeShowsItsMessageAndGivesZero) {
    TChanData d = Channel(9, {1, 2, 3});
    EXPECT_EQ(d.Value(1), 0.0);
    EXPECT_EQ(d.ScaledValues(), (std::vector<double>{0, 0, 0}));
    double max = 0, min = 0;
    d.GetMaxMin(max, min);
    EXPECT_EQ(min, 0.0);
    EXPECT_EQ(max, 1.0);
    ASSERT_EQ(ui_.MessageBoxCalls().size(), 3u);  // once per call, not per sample
    EXPECT_EQ(ui_.MessageBoxCalls()[0].text, "TChanData.GetData: unknown variable type.");
    EXPECT_EQ(ui_.MessageBoxCalls()[2].text, "TChanData.GetMaxMin: unknown variable type.");
}

TEST_F(ChanDataTest, LoadingValuesInvertsTheScaling) {
    TChanData d = Channel(1, {}, 0.001, 1.0);
    const std::vector<double> values = {1.0, 0.5, -31.767, 33.767};
    d.LoadValues(values);
    ASSERT_EQ(d.ValueCount(), 4);
    EXPECT_EQ(d.Raw(1), -500);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(d.Value(i), values[static_cast<size_t>(i)], 1e-9);
    // An unsigned 32-bit channel keeps 4294967295, a value a signed 32-bit raw would refuse.
    TChanData u = Channel(4, {});
    u.LoadValues(std::vector<double>{4294967295.0, 0.0});
    EXPECT_EQ(u.Value(0), 4294967295.0);
}

// For type 7 a value of zero stores 0 and a non-zero value stores the mask (8), so 0.3 reads back
// as 1. Type 10 ignores Scale, so a scale of 0 is not refused and 2.0 reads back as 1.
TEST_F(ChanDataTest, LoadingBitChannelsStoresTheirMaskOrOne) {
    TChanData b16 = Channel(7, {});
    b16.BitMask = 8;
    b16.LoadValues(std::vector<double>{1.0, 0.0, 0.3});
    EXPECT_EQ(b16.Raw(0), 8);
    EXPECT_EQ(b16.Raw(1), 0);
    EXPECT_EQ(b16.ScaledValues(), (std::vector<double>{1, 0, 1}));
    TChanData b = Channel(10, {});
    b.Scale = 0;  // not used by bit types
    b.LoadValues(std::vector<double>{0.0, 2.0});
    EXPECT_EQ(b.ScaledValues(), (std::vector<double>{0, 1}));
}

// Each case puts a bad value second, after a good 1.0. The throw must leave both old samples 7 and
// 8, so not even the good first value is stored. Type 3 keeps -2^31 to 2^31 - 1 and type 4 keeps 0
// to 2^32 - 1. Scale 0, NaN and type 8 are refused for any value.
TEST_F(ChanDataTest, LoadingRefusesValuesItCannotKeepAndLeavesTheSamples) {
    struct Case {
        int32_t type;
        double scale;
        double value;
    };
    const Case cases[] = {
        {1, 0.0, 1.0},             // scale 0
        {3, 1.0, 2147483648.0},    // beyond signed 32 bits
        {3, 1.0, -2147483649.0},
        {4, 1.0, 4294967296.0},    // beyond unsigned 32 bits
        {4, 1.0, -1.0},
        {3, 1.0, std::numeric_limits<double>::quiet_NaN()},
        {8, 1.0, 1.0},             // String cannot be recorded
    };
    for (const Case& c : cases) {
        TChanData d = Channel(c.type, {7, 8}, c.scale);
        EXPECT_THROW(d.LoadValues(std::vector<double>{1.0, c.value}), Exception) << c.type << " " << c.value;
        EXPECT_EQ(d.ValueCount(), 2);
        EXPECT_EQ(d.Raw(0), 7);
    }
}

// Without a variable caption the caption is "dir: name". BitMask is 1 << BitValue, so 3 gives 8.
// The 40-character unit is cut to 31, and SampleTime is the argument. An empty directory gives the
// variable name alone.
TEST_F(ChanDataTest, TakingAChannelBuildsCaptionMaskAndCutsTheUnit) {
    TChannelSettings ch;
    ch.ChannelOn = true;
    ch.DirName = "6090";
    ch.VarName = "6007";
    ch.VarScale = 0.5;
    ch.VarUnit = std::string(40, 'u');
    ch.VarType = 7;
    ch.BitValue = 3;
    TChanData d;
    d.TakeChannel(ch, 0.01);
    EXPECT_EQ(d.Caption, "6090: 6007");
    EXPECT_EQ(d.ChannelOn, 1);
    EXPECT_EQ(d.BitMask, 8);
    EXPECT_EQ(d.Unit().size(), 31u);
    EXPECT_EQ(d.SampleTime, 0.01);
    EXPECT_EQ(TChanData::MakeCaption("", "6007"), "6007");
    // A variable the service resolved shows its caption.
    ch.VarCaption = "Actual Position";
    d.TakeChannel(ch, 0.01);
    EXPECT_EQ(d.Caption, "Actual Position");
}

}  // namespace
}  // namespace tarvik::scope
