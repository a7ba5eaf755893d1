// Display and entry of variable items: one table of class x display mode, the TvkFloat vectors,
// the range, limit and unit messages, and the address text form.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/exception.h"
#include "support/test_support.h"
#include "variables/tvk_float.h"
#include "variables/var_address.h"
#include "variables/variable_manager.h"

namespace tarvik::variables {
namespace {

using values::TValueFormat;

// Owner for items addressed by UPID: it offers one device unit, UUID 7, and the current unit
// system, which tests switch through the public field.
class FakeOwner : public TVarItemOwner {
public:
    // As the tests below use them, the first column is SI, 'm' at scale 0.001, so "1.5 m" is 1500
    // raw, and the second is Metric, 'mm' at scale 1.0, which shows that raw as 1500.
    FakeOwner() : unit_(7, "Position", {"m", 0.0, 0.001}, {"mm", 0.0, 1.0}, {"in", 0.0, 0.0254}) {}
    // Every other UUID gives no unit, which an item reports as "Unit not found!".
    const units::TDeviceUnit* FindDeviceUnit(int32_t uuid) const override { return uuid == 7 ? &unit_ : nullptr; }
    units::TUnitSystem UnitSystem() const override { return system; }
    units::TUnitSystem system = units::TUnitSystem::Metric;

private:
    units::TDeviceUnit unit_;
};

// Registers the variable classes so CreateItem knows names such as "UInt8" and "TvkFloat"; Make
// names each item "v" and gives it owner_ so UPID items can find their unit.
class VarItemTest : public ::testing::Test {
protected:
    VarItemTest() { RegisterVariableClasses(manager_); }
    std::unique_ptr<TVarItem> Make(const char* cls, TAddressing a = TAddressing::ByAddress) {
        auto item = manager_.CreateItem(cls, "v", a);
        item->SetOwner(&owner_);
        return item;
    }
    // Copies the item's data into a vector so gtest can compare and print it.
    static std::vector<uint8_t> Bytes(const TVarItem& item) { return {item.Data().begin(), item.Data().end()}; }

    TVariableManager manager_;
    FakeOwner owner_;
};

// Multi-byte values are stored lowest byte first, 1234h as 34 12. Hex texts come out in upper
// case, two digits per byte, with an 'h'; entries may carry blanks, lower case and their own 'h'.
// Bin pads to the full width, 5 becoming 00000101. Bool shows TRUE or FALSE even in Hex, and
// TvkFloat's Hex, Dec and Bin show its four bytes as one integer, 0009FA00h being 653824.
TEST_F(VarItemTest, EveryClassShowsAndTakesItsDataInEveryMode) {
    struct Case {
        const char* cls;
        TValueFormat mode;
        const char* entered;
        std::vector<uint8_t> data;
        const char* shown;
    };
    const Case cases[] = {
        {"UInt8", TValueFormat::Dec, "200", {0xC8}, "200"},
        {"UInt8", TValueFormat::Hex, " c8h ", {0xC8}, "C8h"},
        {"UInt8", TValueFormat::Bin, "101", {0x05}, "00000101"},
        {"UInt8", TValueFormat::Scaled, "17", {0x11}, "17"},
        {"SInt8", TValueFormat::Dec, "-2", {0xFE}, "-2"},
        {"SInt8", TValueFormat::Hex, "FE", {0xFE}, "FEh"},
        {"UInt16", TValueFormat::Hex, "1234H", {0x34, 0x12}, "1234h"},
        {"UInt16", TValueFormat::Bin, "1000000000000001", {0x01, 0x80}, "1000000000000001"},
        {"SInt16", TValueFormat::Dec, "-1", {0xFF, 0xFF}, "-1"},
        {"SInt16", TValueFormat::Hex, "ffff", {0xFF, 0xFF}, "FFFFh"},
        {"UInt32", TValueFormat::Dec, "4294967295", {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
        {"SInt32", TValueFormat::Dec, "-100000", {0x60, 0x79, 0xFE, 0xFF}, "-100000"},
        {"SInt32", TValueFormat::Scaled, "-3", {0xFD, 0xFF, 0xFF, 0xFF}, "-3"},
        {"UInt48", TValueFormat::Hex, "123456789ABC", {0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12}, "123456789ABCh"},
        {"SInt48", TValueFormat::Dec, "-2", {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "-2"},
        {"Bool", TValueFormat::Scaled, "true", {0x01, 0x00}, "TRUE"},
        {"Bool", TValueFormat::Hex, "FALSE", {0x00, 0x00}, "FALSE"},
        {"TvkFloat", TValueFormat::Scaled, "1.5", {0x00, 0xC0, 0x00, 0x00}, "1.5"},
        {"TvkFloat", TValueFormat::Scaled, "-1.5", {0x00, 0xC0, 0x00, 0x80}, "-1.5"},
        {"TvkFloat", TValueFormat::Scaled, "1000", {0x00, 0xFA, 0x09, 0x00}, "1000.0"},
        {"TvkFloat", TValueFormat::Scaled, "0", {0x00, 0x00, 0x00, 0x00}, "0.0"},
        {"TvkFloat", TValueFormat::Hex, "0009FA00", {0x00, 0xFA, 0x09, 0x00}, "0009FA00h"},
        {"TvkFloat", TValueFormat::Dec, "653824", {0x00, 0xFA, 0x09, 0x00}, "653824"},
        {"TvkFloat", TValueFormat::Bin, "11", {0x03, 0x00, 0x00, 0x00}, "00000000000000000000000000000011"},
        {"String", TValueFormat::Scaled, "Motor A", {}, "Motor A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + values::ValueFormatName(c.mode) + " '" + c.entered + "'");
        auto item = Make(c.cls);
        item->SetDisplayMode(c.mode);
        ASSERT_NO_THROW(item->SetDisplayString(c.entered));
        // The String case has no bytes to compare, only the shown text.
        if (!c.data.empty()) {
            EXPECT_EQ(Bytes(*item), c.data);
        }
        EXPECT_EQ(item->GetDisplayString(), c.shown);
        // The String class holds 64 bytes and the 48-bit classes 6, while every other class is as
        // long as its case's bytes.
        EXPECT_EQ(item->DataSize(), std::string(c.cls) == "String" ? 64u : std::string(c.cls).ends_with("48") ? 6u
                                                                   : c.data.size());
    }
}

TEST_F(VarItemTest, TvkFloatVectors) {
    EXPECT_EQ(DoubleToTvkFloat(0.1), (TTvkFloatBytes{0xCC, 0xCC, 0xFC, 0x00}));  // truncated, not rounded
    EXPECT_EQ(DoubleToTvkFloat(1.5), (TTvkFloatBytes{0x00, 0xC0, 0x00, 0x00}));
    EXPECT_EQ(TvkFloatToDouble({0x00, 0xC0, 0x00, 0x80}), -1.5);
    EXPECT_EQ(TvkFloatToDouble({0x00, 0xFA, 0x09, 0x00}), 1000.0);
    EXPECT_EQ(TvkFloatToDouble({0xFF, 0x7F, 0x55, 0x80}), 0.0);  // mantissa bit 15 clear
    EXPECT_EQ(TvkFloatToDouble(DoubleToTvkFloat(std::ldexp(1.0, 127))), std::ldexp(1.0, 127));
    EXPECT_EQ(TvkFloatToDouble(DoubleToTvkFloat(std::ldexp(1.0, -128))), std::ldexp(1.0, -128));
    // 2^127 and 2^-128 round trip above, while 2^128, -2^130, 2^-129 and 1e300 all throw the range
    // message.
    for (double v : {std::ldexp(1.0, 128), -std::ldexp(1.0, 130), std::ldexp(1.0, -129), 1e300})
        EXPECT_EQ(testing::MessageOf([&] { DoubleToTvkFloat(v); }), "Value out of TvkFloat range!") << v;

    // Stored bytes need not be valid: these show as 0.0, and a refused entry leaves them exactly
    // as stored.
    auto item = Make("TvkFloat", TAddressing::ByUPID);
    item->SetDisplayMode(TValueFormat::Scaled);
    const uint8_t junk[] = {0x34, 0x12, 0x05, 0x80};
    item->StoreData(junk);
    EXPECT_EQ(item->GetDisplayString(), "0.0");
    EXPECT_EQ(testing::MessageOf([&] { item->SetDisplayString("1e60"); }), "Value out of TvkFloat range!");
    EXPECT_EQ(Bytes(*item), std::vector<uint8_t>(junk, junk + 4));
}

TEST_F(VarItemTest, RefusedEntriesNameTheirProblemAndLeaveTheItem) {
    struct Case {
        const char* cls;
        TValueFormat mode;
        const char* entered;
        const char* message;
    };
    // Blank and empty hex texts get the hex message, a bad digit the integer one. 281474976710656
    // is 2^48, one above UInt48's top, -140737488355329 is one below -2^47, and 4294967296 is
    // 2^32, so each fails its own class's check, while too many hex digits fail on the data
    // length.
    const Case cases[] = {
        {"UInt16", TValueFormat::Hex, "  h", "Invalid Hexadecimal Value!"},
        {"UInt16", TValueFormat::Hex, "", "Invalid Hexadecimal Value!"},
        {"UInt16", TValueFormat::Hex, "12G", "'12G' is not a valid integer value"},
        {"UInt8", TValueFormat::Hex, "100", "Value out of 8 bit integer range!"},
        {"UInt8", TValueFormat::Dec, "256", "Value out of 8 bit integer range!"},
        {"SInt8", TValueFormat::Dec, "-129", "Value out of 8 bit integer range!"},
        {"UInt16", TValueFormat::Dec, "-1", "Value out of 16 bit integer range!"},
        {"UInt16", TValueFormat::Bin, "10000000000000000", "Value out of 16 bit integer range!"},
        {"SInt32", TValueFormat::Dec, "2147483648", "Value out of 32 bit integer range!"},
        {"UInt32", TValueFormat::Hex, "1FFFFFFFF", "Value out of 32 bit integer range!"},
        {"UInt48", TValueFormat::Hex, "1000000000000", "Data length to big for this data type"},
        {"UInt48", TValueFormat::Dec, "281474976710656", "TUInt48VarItem.DefaultDispStrToInt: value too big"},
        {"UInt48", TValueFormat::Dec, "-1", "TUInt48VarItem.DefaultDispStrToInt: value too small"},
        {"SInt48", TValueFormat::Dec, "-140737488355329", "TSInt48VarItem.DefaultDispStrToInt: value too small"},
        {"TvkFloat", TValueFormat::Hex, "123456789", "Data length to big for this data type"},
        {"TvkFloat", TValueFormat::Dec, "4294967296", "TFloat32VarItem.DefaultDispStrToInt: value too big"},
        {"TvkFloat", TValueFormat::Dec, "-1", "TFloat32VarItem.DefaultDispStrToInt: value too small"},
        {"TvkFloat", TValueFormat::Scaled, "fast", "'fast' is not a valid floating point value"},
        {"UInt16", TValueFormat::Dec, "12a", "'12a' is not a valid integer value"},
        {"UInt16", TValueFormat::Scaled, "1e30", "Value out of 16 bit integer range!"},
        {"Bool", TValueFormat::Scaled, "yes", "'yes' is not a valid boolean value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " '" + c.entered + "'");
        auto item = Make(c.cls);
        // Each item is first filled with 0x5A bytes, so a refused entry can be seen to leave its
        // data untouched.
        const std::vector<uint8_t> before(item->DataSize(), 0x5A);
        item->StoreData(before);
        item->SetDisplayMode(c.mode);
        EXPECT_EQ(testing::MessageOf([&] { item->SetDisplayString(c.entered); }), c.message);
        EXPECT_EQ(Bytes(*item), before);
    }
}

// Limits are raw values, 10 and 300. In Hex "200" means 512, over 300, and the maximum is shown as
// 012Ch, 300 in four hex digits; with scale 0.5 it is shown as 300 * 0.5 = 150 with the unit, and
// "150 V" is accepted as raw 300.
TEST_F(VarItemTest, LimitsAreShownInTheDisplayMode) {
    auto item = Make("UInt16");
    item->MinValue = 10;
    item->MaxValue = 300;
    item->SetDisplayMode(TValueFormat::Hex);
    EXPECT_EQ(testing::MessageOf([&] { item->SetDisplayString("200"); }), "Value is too big! The maximum is 012Ch");
    item->SetDisplayMode(TValueFormat::Dec);
    EXPECT_EQ(testing::MessageOf([&] { item->SetDisplayString("9"); }), "Value is too small The minimum is 10");
    auto& scaled = static_cast<TIntVarItem&>(*item);
    scaled.Scale = 0.5;
    scaled.UnitStr = "V";
    item->SetDisplayMode(TValueFormat::Scaled);
    EXPECT_EQ(testing::MessageOf([&] { item->SetDisplayString("151"); }), "Value is too big! The maximum is 150 V");
    EXPECT_NO_THROW(item->SetDisplayString("150 V"));
    EXPECT_EQ(static_cast<TIntVarItem&>(*item).Value(), 300);
}

TEST_F(VarItemTest, ScaledTextsOfAddressAndUpidItems) {
    auto address = Make("SInt16");
    auto& a = static_cast<TIntVarItem&>(*address);
    a.Scale = 0.25;
    a.Offset = 10.0;
    a.UnitStr = "mV";
    address->SetDisplayMode(TValueFormat::Scaled);
    address->SetDisplayString("9.375");  // (9.375 - 10) / 0.25 = -2.5: halves to even
    EXPECT_EQ(a.Value(), -2);
    // Scaled text is raw * Scale + Offset: raw -2 shows as -2 * 0.25 + 10 = 9.5, not the 9.375
    // entered.
    EXPECT_EQ(address->GetDisplayString(), "9.5");
    EXPECT_EQ(address->UnitText(), "mV");
    // A unit after the number must be the item's UnitStr.
    EXPECT_EQ(testing::MessageOf([&] { address->SetDisplayString("1 V"); }),
              "Wrong Unit! Unit 'mV' expected, but 'V' found!");
    // Reals are shown in the general format: no exponent from 1E-5 to 1E14.
    a.Offset = 0.0;
    a.Scale = 1e-7;
    // Raw -2 at scale 1e-7 is -2E-7; entering 0.00001 gives raw 100, shown again without an
    // exponent.
    EXPECT_EQ(address->GetDisplayString(), "-2E-7");
    address->SetDisplayString("0.00001");
    EXPECT_EQ(address->GetDisplayString(), "0.00001");
    // A zero scale is refused and the raw stays 100.
    a.Scale = 0.0;
    EXPECT_EQ(testing::MessageOf([&] { address->SetDisplayString("1"); }), "Scale must not be zero!");
    EXPECT_EQ(a.Value(), 100);

    auto upid = Make("SInt32", TAddressing::ByUPID);
    upid->SetDisplayMode(TValueFormat::Scaled);
    upid->UUID = 7;
    owner_.system = units::TUnitSystem::SI;
    upid->SetDisplayString("1.5 m");
    EXPECT_EQ(static_cast<TIntVarItem&>(*upid).Value(), 1500);
    EXPECT_EQ(upid->GetDisplayString(), "1.5");
    EXPECT_EQ(upid->UnitText(), "m");
    EXPECT_EQ(testing::MessageOf([&] { upid->SetDisplayString("1.5 mm"); }),
              "Wrong Unit! Unit 'm' expected, but 'mm' found!");
    owner_.system = units::TUnitSystem::Metric;
    EXPECT_EQ(upid->GetDisplayString(), "1500");
    // UUID 8 is unknown to the owner, so the entry fails.
    upid->UUID = 8;
    EXPECT_EQ(testing::MessageOf([&] { upid->SetDisplayString("1"); }), "Unit not found!");
}

// Bool16 at bit 7: the word 0x0001 has bit 7 clear, so FALSE; TRUE sets bit 7 and keeps bit 0,
// giving 81 00.
TEST_F(VarItemTest, BitsEnumeratorsAndStrings) {
    auto bit = Make("Bool16");
    bit->Address = ParseAddressText("0012:0340.7", true);
    const uint8_t word[] = {0x01, 0x00};
    bit->StoreData(word);
    EXPECT_EQ(bit->GetDisplayString(), "FALSE");
    bit->SetDisplayString("TRUE");
    EXPECT_EQ(Bytes(*bit), (std::vector<uint8_t>{0x81, 0x00}));
    EXPECT_EQ(bit->GetDisplayString(), "TRUE");
    // By UPID the item is bit 0 of the parameter's word.
    auto by_upid = manager_.CreateItem("Bool16", "b", TAddressing::ByUPID);
    by_upid->StoreData(word);
    EXPECT_EQ(by_upid->GetDisplayString(), "TRUE");
    by_upid->SetDisplayString("FALSE");
    EXPECT_EQ(Bytes(*by_upid), (std::vector<uint8_t>{0x00, 0x00}));

    // With no children the item says so; with children but a value that matches none it says 'No
    // Valid Child Found!'. Entry matches captions without regard to case ('velocity') and stores
    // the child's value, 3; an unknown caption is refused.
    auto enumerator = Make("EnumDir8", TAddressing::ByUPID);
    auto& e = static_cast<TEnumDirVarItem&>(*enumerator);
    enumerator->SetDisplayMode(TValueFormat::Scaled);
    EXPECT_EQ(enumerator->GetDisplayString(), "No Child Found!");
    e.AddChild({"Position", 1});
    e.AddChild({"Velocity", 3});
    EXPECT_EQ(enumerator->GetDisplayString(), "No Valid Child Found!");
    enumerator->SetDisplayString("velocity");
    EXPECT_EQ(Bytes(*enumerator), std::vector<uint8_t>{3});
    EXPECT_EQ(enumerator->GetDisplayString(), "Velocity");
    EXPECT_EQ(testing::MessageOf([&] { enumerator->SetDisplayString("Torque"); }), "No Valid Child Found!");
    enumerator->SetDisplayMode(TValueFormat::Hex);
    EXPECT_EQ(enumerator->GetDisplayString(), "03h");
    // EnumDir16 holds two bytes where EnumDir8 holds one.
    EXPECT_EQ(manager_.CreateItem("EnumDir16", "e", TAddressing::ByUPID)->DataSize(), 2u);

    // With a maximum of 4, a longer entry is cut to 4 characters; stored data is shown up to its
    // first zero byte, and data longer than the maximum is refused, leaving the previous text.
    auto text = Make("String");
    static_cast<TStringVarItem&>(*text).SetMaxSize(4);
    text->SetDisplayString("ABCDEF");
    EXPECT_EQ(text->GetDisplayString(), "ABCD");
    const uint8_t answer[] = {'A', 'B', 0, 'C'};
    text->StoreData(answer);
    EXPECT_EQ(text->GetDisplayString(), "AB");
    const uint8_t longer[] = {'A', 'B', 'C', 'D', 'E'};
    EXPECT_EQ(testing::MessageOf([&] { text->StoreData(longer); }), "internal error: data size error");
    EXPECT_EQ(text->GetDisplayString(), "AB");
}

// The text form is 'segment:offset', each part up to four hex digits, together making the 32-bit
// address; when bits are allowed, a '.' and one hex digit follow.
TEST(VarAddressTest, TextFormRoundTripsAndIsParsedStrictly) {
    const TVarAddress a = ParseAddressText("0012:0340.7", true);
    // The segment fills the upper 16 bits and the offset the lower.
    EXPECT_EQ(a.address, 0x00120340u);
    EXPECT_EQ(a.bit, 7);
    EXPECT_EQ(AddressText(a, true), "0012:0340.7");
    EXPECT_EQ(AddressText({0x0340, 0}, false), "0340");
    EXPECT_EQ(AddressText({0xABCD1234, 15}, true), "ABCD:1234.F");
    EXPECT_EQ(ParseAddressText("abcd:12", false).address, 0xABCD0012u);
    EXPECT_EQ(ParseAddressText("0000:0340", false).address, 0x0340u);
    EXPECT_EQ(ParseAddressText("340", true).bit, 0);
    // Without the colon the digits hold segment and offset together.
    EXPECT_EQ(ParseAddressText("120340", false).address, 0x00120340u);
    // Eight digits without a colon, then bit F, which is 15.
    EXPECT_EQ(ParseAddressText("ABCD1234.F", true), (TVarAddress{0xABCD1234u, 15}));
    // Refused with bits off: empty parts, more than eight digits or a five-digit segment, a bit
    // part, a second colon, a prefix, a sign, a trailing blank and a non-hex digit.
    for (const char* bad : {"", ":", "123456789", "12345:0000", "0012:", ":0340", "0340.7", "12:34:56", "0x12", "-1",
                            "0340 ", "00G0"})
        EXPECT_EQ(testing::MessageOf([&] { ParseAddressText(bad, false); }), std::string("Invalid address '") + bad + "'!")
            << bad;
    // With bits on, the bit part must be one hex digit: empty, two digits, a non-hex digit or a
    // second dot are refused.
    for (const char* bad : {"0340.", "0340.10", "0340.G", "0340.7.1"})
        EXPECT_EQ(testing::MessageOf([&] { ParseAddressText(bad, true); }), std::string("Invalid address '") + bad + "'!")
            << bad;
}

}  // namespace
}  // namespace tarvik::variables
