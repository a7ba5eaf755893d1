// Read and write requests as the controller receives them, and the answers taken back: sign
// extension, short answers, strings, the device's name, and when a write commits.
#include "params_fixture.h"

#include "params/int_parameters.h"

namespace tarvik::params::testing {
namespace {

using units::TUnitSystem;
using Bytes_ = std::vector<uint8_t>;

// Each request starts with one byte set by the address usage, followed by UPID 0x1234 low byte
// first (34 12). A write then adds the new value in the type's width, low byte first, so SInt16 -2
// becomes FE FF. Usage 0x100 alone sends nothing, while 0x102 writes with a leading 1.
TEST_F(ParamsTest, RequestBytesFollowTheAddressUsage) {
    struct Case {
        const char* type;
        int addr_usage;
        int64_t value;
        Bytes_ read;   // empty: nothing sent
        Bytes_ write;  // empty: nothing sent
    } cases[] = {
        {"UInt16", 0x5, 0x1234, {0, 0x34, 0x12}, {}},  // both read bits: from ROM
        {"UInt16", 0x1, 0x1234, {1, 0x34, 0x12}, {}},
        {"UInt16", 0x4, 0x1234, {0, 0x34, 0x12}, {}},
        {"UInt16", 0xA, 0xBEEF, {}, {2, 0x34, 0x12, 0xEF, 0xBE}},  // both write bits
        {"UInt16", 0x8, 0xBEEF, {}, {0, 0x34, 0x12, 0xEF, 0xBE}},
        {"UInt16", 0x102, 0xBEEF, {}, {1, 0x34, 0x12, 0xEF, 0xBE}},
        {"UInt16", 0x100, 1, {}, {}},
        {"UInt8", 0xF, 0xAB, {0, 0x34, 0x12}, {2, 0x34, 0x12, 0xAB}},
        {"SInt8", 0x3, -2, {1, 0x34, 0x12}, {1, 0x34, 0x12, 0xFE}},
        {"SInt16", 0x3, -2, {1, 0x34, 0x12}, {1, 0x34, 0x12, 0xFE, 0xFF}},
        {"UInt32", 0x3, 0x89ABCDEF, {1, 0x34, 0x12}, {1, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89}},
        {"SInt32", 0x3, -1, {1, 0x34, 0x12}, {1, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        // Empties the owner's lists before each case, so each case makes its own parameter with
        // UPID 0x1234 and sees only its own requests.
        owner_.list.clear();
        owner_.reads.clear();
        owner_.writes.clear();
        TParameter& p = MakeFull(c.type, 0x1234, c.addr_usage);
        p.SetNewValue(TUnitSystem::SI, c.value);
        // The return value tells whether a request was queued. It must be true exactly when the
        // case expects bytes.
        EXPECT_EQ(p.RequestRead(), !c.read.empty()) << c.type << " " << c.addr_usage;
        EXPECT_EQ(p.RequestWrite(), !c.write.empty()) << c.type << " " << c.addr_usage;
        EXPECT_EQ(owner_.reads, c.read.empty() ? std::vector<Bytes_>{} : std::vector<Bytes_>{c.read}) << c.type;
        EXPECT_EQ(owner_.writes, c.write.empty() ? std::vector<Bytes_>{} : std::vector<Bytes_>{c.write}) << c.type;
    }
    // Booleans and groups travel in 2 bytes, strings as their characters.
    owner_.writes.clear();
    const std::string common = " /Level 1 /Caption 'x' /Permission 3 /AddrUsage 2 ";
    TParameter& flag = Make("Bool", "/UPID 258" + common + "/DefValue 0");
    flag.SetNewBool(true);
    flag.RequestWrite();
    TParameter& group = Make("RadioDirBit", "/UPID 259" + common + "/DefValue 1");
    group.SetValueText("1", TUnitSystem::SI, values::TValueFormat::Bin);
    group.RequestWrite();
    TParameter& text = Make("String", "/UPID 260" + common + "/DefValue '' /MaxSize 8");
    text.SetNewString("AB");
    text.RequestWrite();
    // After the leading 1 of AddrUsage 2, UPIDs 258, 259 and 260 appear as 02 01, 03 01 and 04 01.
    // The Bool true and the group bit each go as 01 00, and "AB" goes as its two characters with
    // no terminator.
    EXPECT_EQ(owner_.writes, (std::vector<Bytes_>{{1, 2, 1, 1, 0}, {1, 3, 1, 1, 0}, {1, 4, 1, 'A', 'B'}}));
}

TEST_F(ParamsTest, AnswersAreReadInTheTypesWidthAndShortOnesLeaveTheParameterInvalid) {
    struct Case {
        const char* type;
        Bytes_ data;
        bool valid;
        int64_t value;
    } cases[] = {
        {"SInt8", {0xFF}, true, -1},
        {"UInt8", {0xFF, 0x7F}, true, 255},  // extra bytes are ignored
        {"SInt16", {0x00, 0x80}, true, -32768},
        {"UInt16", {0x00, 0x80}, true, 32768},
        {"SInt32", {0xFE, 0xFF, 0xFF, 0xFF}, true, -2},
        {"UInt32", {0xFE, 0xFF, 0xFF, 0xFF}, true, 4294967294},
        {"UInt16", {0x01}, false, 0},
        {"SInt32", {1, 2, 3}, false, 0},
        {"UInt8", {}, false, 0},
    };
    int upid = 10;
    for (const Case& c : cases) {
        TParameter& p = MakeFull(c.type, upid++);
        // A successful answer is read in the type's width. For example, 00 80 gives -32768 as
        // SInt16 and 32768 as UInt16, while fewer bytes than the width leave the parameter
        // invalid.
        p.ReadDone(false, c.data);
        EXPECT_EQ(p.IsValid(), c.valid) << c.type << " " << c.data.size();
        if (c.valid) {
            EXPECT_EQ(p.GetValue(), c.value) << c.type;
        }
    }
    // A failed request takes nothing.
    TParameter& p = MakeFull("UInt16", upid++);
    // true marks the request as failed, so the bytes that would read as 1 are not taken.
    p.ReadDone(true, Bytes_{1, 0});
    EXPECT_FALSE(p.IsValid());
}

// Both parameters get new value 7 and are answered with the same calls in swapped order. The
// writable one (usage 0x2) commits on (false, 1) but not on (true, 1). The read-only one (usage
// 0x1) commits only on (true, 2).
TEST_F(ParamsTest, AWriteCommitsWhenAnsweredWithAWriteBitOrWhenTakenOffline) {
    TParameter& writable = MakeFull("UInt16", 1, 0x2);
    TParameter& read_only = MakeFull("UInt16", 2, 0x1);
    for (TParameter* p : {&writable, &read_only}) p->SetNewValue(TUnitSystem::SI, 7);
    writable.WriteDone(true, 1);
    read_only.WriteDone(false, 1);
    EXPECT_FALSE(writable.IsValid());
    EXPECT_FALSE(read_only.IsValid());
    writable.WriteDone(false, 1);
    read_only.WriteDone(true, 2);
    EXPECT_EQ(writable.GetValue(), 7);
    EXPECT_EQ(read_only.GetValue(), 7);
}

TEST_F(ParamsTest, StringAnswersStopAtTheFirstZeroByteAndTheDevicesNameFollowsItsString) {
    const std::string common = " /Level 1 /Caption 'x' /Permission 3 /AddrUsage 3 /MaxSize 64 ";
    TParameter& text = Make("String", "/UPID 1001" + common + "/DefValue ''");
    // The answer stops at the first zero byte, so 'A' 'B' 0 'C' stores "AB". The 80-byte answer
    // below is cut to MaxSize 64.
    text.ReadDone(false, Bytes_{'A', 'B', 0, 'C'});
    EXPECT_EQ(text.GetString(), "AB");
    Bytes_ long_answer(80, 'z');
    text.ReadDone(false, long_answer);
    EXPECT_EQ(text.GetString(), std::string(64, 'z'));
    // UPID 1001 is not the device's name, so its answers rename nothing.
    EXPECT_TRUE(owner_.renames.empty());

    TParameter& name = Make("String", "/UPID 1000" + common + "/DefValue 'Axis'");
    name.ReadDone(false, Bytes_{'X', '1'});
    name.SetNewString("Y2");
    name.WriteDone(false, 1);
    name.SetToDefault(TUnitSystem::SI);
    // UPID 1000 follows its string into the device's name: the read answer renames the device to
    // X1 and the committed write to Y2. Returning to the default "Axis" renames nothing.
    EXPECT_EQ(owner_.renames, (std::vector<std::string>{"X1", "Y2"}));
    EXPECT_EQ(name.GetString(), "Axis");
}

}  // namespace
}  // namespace tarvik::params::testing
