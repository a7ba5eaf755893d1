// The oscilloscope protocol without a controller: request bytes (the trigger set-up as a table),
// the settings a recording refuses, upload sizes, the ring rotation and unique names.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "scope/chan_data.h"
#include "scope/osci_protocol.h"
#include "scope/recording_timing.h"

namespace tarvik::scope {
namespace {

// Formats each byte with HexByte and puts one space between them, so an empty input gives an empty
// string and the expectations below read as spaced byte lists.
std::string Hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += HexByte(c);
    }
    return out;
}

// Fixes RAM address 0x012345, UPID 6009 and bit value 3 so that the cases differ only in the
// arguments; in the expected bytes the address appears as 45 23 01 and the UPID as 79 17 (6009 is
// 0x1779), low byte first.
TTriggerSettings Trigger(bool on, bool ram, int32_t type, int32_t size, int32_t event, double level, double scale) {
    TTriggerSettings t;
    t.TriggerOn = on;
    t.UseRamAddr = ram ? 1 : 0;
    t.VarRamAddr = 0x012345;
    t.VarUPID = 6009;
    t.VarType = type;
    t.VarSize = size;
    t.TrigEvent = event;
    t.Level = level;
    t.VarScale = scale;
    t.BitValue = 3;
    return t;
}

TEST(OsciProtocol, TriggerSetupBytes) {
    struct Case {
        const char* what;
        int index;
        TTriggerSettings trigger;
        const char* bytes;
    };
    // Each row is one request for trigger index 0 or 1. Worked numbers from the expectations:
    // level 1.5 at scale 0.001 ends in DC 05 00 00, which is 1500; -2 in 16 bits is FE FF; 300 is
    // 2C 01; 1000 does not fit a signed byte and is expected as 7F. The Bool cases carry no level
    // bytes, and a trigger that is off keeps its first two bytes and zeros the rest.
    const Case cases[] = {
        {"velocity by UPID rising above 1.5", 0, Trigger(true, false, kVarSInt32, 4, 16, 1.5, 0.001),
         "81 00 90 79 17 DC 05 00 00"},
        {"UPID 16-bit below -2 (two's complement)", 1, Trigger(true, false, kVarSInt16, 2, 2, -2.0, 1.0), "81 01 82 79 17 FE FF"},
        {"UPID Bool: no level", 0, Trigger(true, false, kVarBool, 2, 64, 0.0, 0.0), "81 00 C0 79 17"},
        {"RAM 16-bit greater than 300", 0, Trigger(true, true, kVarUInt16, 2, 8, 300.0, 1.0), "80 00 88 04 45 23 01 2C 01"},
        {"RAM Bool16: the bit", 1, Trigger(true, true, kVarBool16, 2, 32, 0.0, 0.0), "80 01 A0 01 45 23 01 03"},
        {"RAM 8-bit level clamped to its byte", 0, Trigger(true, true, kVarSInt8, 1, 4, 1000.0, 1.0), "80 00 84 02 45 23 01 7F"},
        {"off by UPID", 1, Trigger(false, false, kVarSInt32, 4, 16, 1.5, 0.001), "81 01 00 00 00 00 00 00"},
        {"off by RAM", 0, Trigger(false, true, kVarSInt32, 4, 16, 1.5, 0.001), "80 00 00 00 00 00 00 00"},
    };
    // The description streams out with each failure, so a broken row names itself instead of the
    // loop.
    for (const Case& c : cases) EXPECT_EQ(Hex(osci_request::TriggerSetup(c.index, c.trigger)), c.bytes) << c.what;
}

TEST(OsciProtocol, SetupCommandBytes) {
    // Values go out low byte first: divider 40 is 28 00, the second argument -10 is F6 FF, and 100
    // samples are 64 00.
    EXPECT_EQ(Hex(osci_request::Timing(40, 0)), "02 28 00 00 00");
    EXPECT_EQ(Hex(osci_request::Timing(1, -10)), "02 01 00 F6 FF");
    EXPECT_EQ(Hex(osci_request::Samples(100)), "03 64 00");
    // TrigA and TrigAAndB expect the same mode byte 04, TrigAOrB expects 00 and None expects 05.
    EXPECT_EQ(Hex(osci_request::TriggerMode(TTrigCond::None)), "01 05");
    EXPECT_EQ(Hex(osci_request::TriggerMode(TTrigCond::TrigAOrB)), "01 00");
    EXPECT_EQ(Hex(osci_request::TriggerMode(TTrigCond::TrigA)), "01 04");
    EXPECT_EQ(Hex(osci_request::TriggerMode(TTrigCond::TrigAAndB)), "01 04");
    TChannelSettings on;
    on.ChannelOn = true;
    on.VarSize = 4;
    on.VarUPID = 6007;
    EXPECT_EQ(Hex(osci_request::ChannelSize(0, on)), "40 01 90");
    EXPECT_EQ(Hex(osci_request::ChannelSource(0, on)), "42 00 77 17");
    // After switching to RAM the source request carries the 24-bit address as EF CD AB plus a
    // fourth byte 00, and the size request for channel 2 changes with the smaller VarSize.
    on.UseRamAddr = 1;
    on.VarRamAddr = 0xABCDEF;
    on.VarSize = 2;
    EXPECT_EQ(Hex(osci_request::ChannelSize(2, on)), "40 04 84");
    EXPECT_EQ(Hex(osci_request::ChannelSource(2, on)), "41 02 EF CD AB 00");
    // A channel left at its defaults expects 00 as the last byte of its size request.
    TChannelSettings off;
    EXPECT_EQ(Hex(osci_request::ChannelSize(3, off)), "40 08 00");
    EXPECT_EQ(Hex(osci_request::ChannelAddress(3)), "60 03");
}

TEST(OsciProtocol, DescriptionAnswer) {
    // The explicit length 8 keeps the embedded zero bytes; the constructor without a length would
    // stop at the first zero.
    const std::string answer("\x90\xD0\x03\x00\x00\x20\x04\x02", 8);
    const TOsciDescription d = ParseDescription(answer, 3);
    EXPECT_DOUBLE_EQ(d.IncrTime, 250000e-9);
    EXPECT_EQ(d.MaxBufSize, 8192);
    EXPECT_EQ(d.ChanCount, 4);
    EXPECT_EQ(d.TrigChanCount, 2);
    // Dropping the last byte must make ParseDescription throw, and the catch pins the exact
    // message text.
    try {
        ParseDescription(answer.substr(0, 7), 3);
        FAIL() << "a short answer was read";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Actor Result = 177");
    }
}

TEST(OsciProtocol, UploadByteCountRoundsToDataUnits) {
    // The count is the product of the first two arguments rounded up to a multiple of the third: 1
    // × 101 = 101 becomes 102 for unit 2 and 104 for unit 4, while 202 and 400 are already
    // multiples.
    EXPECT_EQ(UploadByteCount(2, 101, 2), 202u);
    EXPECT_EQ(UploadByteCount(1, 101, 2), 102u);
    EXPECT_EQ(UploadByteCount(1, 101, 4), 104u);
    EXPECT_EQ(UploadByteCount(4, 100, 2), 400u);
}

// 100 two-byte samples whose raw values are their own indices.
std::string IndexedSamples(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        // Low byte first, then high byte, so index 258 is stored as 02 01.
        bytes.push_back(static_cast<char>(i & 0xFF));
        bytes.push_back(static_cast<char>(i >> 8));
    }
    return bytes;
}

TEST(OsciProtocol, RotationPutsTheOldestSampleFirst) {
    TChanData c;
    c.VarType = kVarUInt16;
    // In a full ring of 100 with start 30, position p reads sample (30 + p) mod 100: position 69
    // is sample 99 and position 70 wraps to sample 0.
    StoreSamples(c, IndexedSamples(100), 2, 100, 30, 100);
    ASSERT_EQ(c.ValueCount(), 100);
    EXPECT_EQ(c.Raw(0), 30);
    EXPECT_EQ(c.Raw(69), 99);
    EXPECT_EQ(c.Raw(70), 0);
    EXPECT_EQ(c.Raw(99), 29);
}

TEST(OsciProtocol, PartialBufferStoresOnlyTheRecordedSamples) {
    TChanData c;
    // A recorded count of 60 from start 30 needs no wrap, so positions 0 to 59 hold samples 30 to
    // 89.
    StoreSamples(c, IndexedSamples(100), 2, 100, 30, 60);
    ASSERT_EQ(c.ValueCount(), 60);
    for (int p = 0; p < 60; ++p) EXPECT_EQ(c.Raw(p), 30 + p) << p;
    // A start beyond the recorded count never writes before the first value.
    StoreSamples(c, IndexedSamples(100), 2, 100, 80, 60);
    ASSERT_EQ(c.ValueCount(), 60);
    // From start 80 the first 20 positions read samples 80 to 99.
    EXPECT_EQ(c.Raw(0), 80);
    EXPECT_EQ(c.Raw(19), 99);
    // Start and count above the sample count are clamped.
    StoreSamples(c, IndexedSamples(100), 2, 100, 5000, 5000);
    ASSERT_EQ(c.ValueCount(), 100);
    // The result matches an unrotated full ring, where position p holds sample p.
    EXPECT_EQ(c.Raw(0), 0);
    EXPECT_EQ(c.Raw(99), 99);
}

TEST(OsciProtocol, Bool16SampleReadsItsBit) {
    TChanData c;
    c.VarType = kVarBool16;
    // The single sample is raw 4; BitMask is set after storing, so Value uses the mask at call
    // time: 1 << 2 selects a set bit and gives 1.0, 1 << 1 a clear bit and gives 0.0.
    StoreSamples(c, std::string("\x04\x00", 2), 2, 1, 0, 1);
    c.BitMask = 1 << 2;
    EXPECT_EQ(c.Value(0), 1.0);
    c.BitMask = 1 << 1;
    EXPECT_EQ(c.Value(0), 0.0);
}

TEST(OsciProtocol, UniqueNames) {
    // With "Default" and "Default (2)" taken, both resolve to the lowest free number 3; trailing
    // spaces are dropped before the check; an empty name becomes "Untitled"; and "New (7)" loses
    // its suffix because "New" itself is free.
    std::set<std::string> used = {"Default", "Default (2)", "Axis"};
    auto in_use = [&](const std::string& n) { return used.count(n) > 0; };
    EXPECT_EQ(UniqueOsciName("Default", in_use), "Default (3)");
    EXPECT_EQ(UniqueOsciName("Default (2)", in_use), "Default (3)");
    EXPECT_EQ(UniqueOsciName("Axis  ", in_use), "Axis (2)");
    EXPECT_EQ(UniqueOsciName("", in_use), "Untitled");
    EXPECT_EQ(UniqueOsciName("New (7)", in_use), "New");
    // Freeing "Default (2)" makes 2 the lowest free number again, so numbering fills gaps rather
    // than counting upward.
    used.erase("Default (2)");
    EXPECT_EQ(UniqueOsciName("Default", in_use), "Default (2)");
}

// Settings with channel 0 on "6007" by UPID, four channels and two triggers.
TGeneralSettings Recordable() {
    TGeneralSettings s;
    // 0.00025 s matches the 250000e-9 increment parsed in DescriptionAnswer.
    s.IncrTime = 0.00025;
    for (int i = 0; i < 4; ++i) s.AddChannel();
    for (int i = 0; i < 2; ++i) s.AddTrigger();
    s.Channel(0).ChannelOn = true;
    s.Channel(0).VarUPID = 6007;
    s.Channel(0).VarSize = 4;
    return s;
}

TEST(OsciProtocol, SettingsRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        std::function<void(TGeneralSettings&)> change;
        // Controller channel count passed to CheckRecordable; only the last case overrides the
        // default 4.
        int channels = 4;
    };
    const Case cases[] = {
        {"divider beyond 16 bits", [](TGeneralSettings& s) { s.RecTime = 100000.0; }},
        {"samples beyond 16 bits", [](TGeneralSettings& s) { s.NrOfSamples = 70000; }},
        {"offset beyond 16 bits",
         [](TGeneralSettings& s) {
             s.Delay = true;
             s.DelValue = 1000.0;
         }},
        {"channel on without source", [](TGeneralSettings& s) { s.Channel(0).VarUPID = -1; }},
        {"trigger on without scale",
         [](TGeneralSettings& s) {
             s.TrigCond = TTrigCond::TrigA;
             s.Trigger(0).TriggerOn = true;
             s.Trigger(0).VarUPID = 6009;
             s.Trigger(0).VarType = kVarSInt32;
             s.Trigger(0).VarSize = 4;
         }},
        {"nine channels", [](TGeneralSettings&) {}, 9},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh settings and recomputes the timing after its change, so a
        // refusal can come only from that change or from timing derived from it.
        TGeneralSettings s = Recordable();
        c.change(s);
        EXPECT_THROW(CheckRecordable(s, ComputeRecordingTiming(s), c.channels, 2), Exception) << c.what;
    }
    // The unchanged settings must pass, which shows that each refusal above is caused by its own
    // change.
    TGeneralSettings fine = Recordable();
    EXPECT_NO_THROW(CheckRecordable(fine, ComputeRecordingTiming(fine), 4, 2));
}

}  // namespace
}  // namespace tarvik::scope
