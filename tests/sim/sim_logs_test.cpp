// The simulated controller's message and error logs: the 0x04 answers, the entries in RAM, what
// the controller logs itself, the operating time variables, the model keys and the race fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exception.h"
#include "sim/controller/controller.h"
#include "sim/wire/faults.h"

namespace tarvik::sim {
namespace {

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Addr(uint32_t address) { return {uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16), uint8_t(address >> 24)}; }

uint32_t Le(const Bytes& b, size_t at, size_t size) { return static_cast<uint32_t>(LittleEndianValue(b.data() + at, size)); }

Model WithLogs(const std::string& keys) { return ModelFromText("[D " + keys + " ]", TARVIK_FIRMWARE_DIR); }

// The ring's bytes through block reads, as the host reads them.
Bytes ReadRing(Controller& c, uint32_t address) {
    Bytes all;
    for (uint32_t done = 0; done < kLogRingBytes; done += 128) {
        const Bytes part = c.Answer(Cat({0x30}, Cat(Addr(c.GetMemory().Advance(address, done)), {128})));
        EXPECT_EQ(part.size(), 130u);
        all.insert(all.end(), part.begin() + 2, part.end());
    }
    return all;
}

Bytes Slot(const Bytes& ring, uint32_t slot) {
    const auto at = static_cast<std::ptrdiff_t>(slot * kLogEntryBytes);
    return Bytes(ring.begin() + at, ring.begin() + at + kLogEntryBytes);
}

TEST(SimLogs, CommandsAnswerGeometryPointersAndCounts) {
    Controller c(WithLogs("/ErrorLog [A [D /ID 4097 /Code 33 /Hours 70000 /Ms 131072 /Ext [A 5 6 ] ] ] "
                          "/OperatingHours 12"));
    EXPECT_EQ(c.Answer({0x04, 0x01}), (Bytes{0x04, 0, 0x01, 0x10}));
    const Bytes geometry = c.Answer({0x04, 0x02});
    ASSERT_EQ(geometry.size(), 12u);
    EXPECT_EQ(Le(geometry, 2, 3), c.Logs().Address(LogRing::Messages));
    EXPECT_EQ(Le(geometry, 5, 2), 1024u);
    EXPECT_EQ(Le(geometry, 7, 3), c.Logs().Address(LogRing::Errors));
    EXPECT_EQ(Le(geometry, 10, 2), 1024u);
    // Right below the oscilloscope's buffers, side by side.
    EXPECT_EQ(c.Logs().Address(LogRing::Errors) + 512, c.Scope().BufferAddress(0));
    EXPECT_EQ(c.Logs().Address(LogRing::Messages) + 512, c.Logs().Address(LogRing::Errors));
    // The firmware's start message, then the model's error.
    EXPECT_EQ(c.Answer({0x04, 0x03}), (Bytes{0x04, 0, 16, 0, 1, 0, 16, 0, 1, 0}));
    EXPECT_EQ(Slot(ReadRing(c, c.Logs().Address(LogRing::Errors)), 0),
              (Bytes{0x01, 0x10, 0x21, 0, 0x00, 0x00, 0x02, 0x00, 0x70, 0x11, 0x01, 0x00, 5, 0, 6, 0}));
    EXPECT_EQ(Slot(ReadRing(c, c.Logs().Address(LogRing::Messages)), 0),
              (Bytes{1, 0, 0x01, 0x01, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0}));
    for (const Bytes& bad : std::vector<Bytes>{{0x04}, {0x04, 0x03, 0x00}})
        EXPECT_EQ(c.Answer(bad), (Bytes{0x04, kBadLength}));
    EXPECT_EQ(c.Answer({0x04, 0x09}), (Bytes{0x04, kUnknownCommand}));
}

// A full ring: the pointer wraps, the count stays at the slots, the newest overwrites the oldest.
TEST(SimLogs, AFullRingOverwritesItsOldest) {
    Controller c(WithLogs(""));
    for (uint16_t i = 0; i < 70; ++i) c.Logs().Log(LogRing::Errors, LogEntry{4097, i, {0, i}, {}});
    EXPECT_EQ(c.Logs().Pointer(LogRing::Errors), 6 * 16);
    EXPECT_EQ(c.Logs().Count(LogRing::Errors), 64);
    const Bytes ring = ReadRing(c, c.Logs().Address(LogRing::Errors));
    EXPECT_EQ(Le(Slot(ring, 5), 2, 2), 69u);  // the newest just before the pointer
    EXPECT_EQ(Le(Slot(ring, 6), 2, 2), 6u);   // the oldest at it
}

// The firmware's start logs 0x101 of source 1 each time; a refused target position error 0x31 of
// the motion module; 6080 and 6081 run with the clock from the model's hours.
TEST(SimLogs, TheControllerLogsStartsAndRefusedTargets) {
    Controller c(WithLogs("/OperatingHours 5"));
    ASSERT_EQ(c.Logs().Count(LogRing::Messages), 1);
    c.SetClock(3'600'000'000LL + 61'234'000);  // one hour, 61.234 s
    EXPECT_EQ(c.Answer({0x20}), (Bytes{0x20, 0}));
    EXPECT_EQ(c.Logs().Count(LogRing::Messages), 2);
    const Bytes messages = ReadRing(c, c.Logs().Address(LogRing::Messages));
    EXPECT_EQ(Slot(messages, 1), (Bytes{1, 0, 0x01, 0x01, 0x32, 0xEF, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(c.Answer({0x88, 1, 0xC0, 0x17}), (Bytes{0x88, 0, 6, 0, 0, 0}));           // 6080
    EXPECT_EQ(c.Answer({0x88, 1, 0xC1, 0x17}), (Bytes{0x88, 0, 0x32, 0xEF, 0, 0}));     // 6081: 61234
    EXPECT_EQ(c.Answer({0x89, 1, 0xC1, 0x17, 0, 0, 0, 0}), (Bytes{0x89, kAccessRefused}));

    EXPECT_EQ(c.Answer({0x89, 1, 0x8F, 0x17, 0x10, 0x27, 0, 0}), (Bytes{0x89, 0}));  // 10000: taken
    EXPECT_EQ(c.Logs().Count(LogRing::Errors), 0);
    EXPECT_EQ(c.Answer({0x89, 1, 0x8F, 0x17, 0xFF, 0xFF, 0xFF, 0x7F}), (Bytes{0x89, kOutsideLimits}));
    ASSERT_EQ(c.Logs().Count(LogRing::Errors), 1);
    EXPECT_EQ(Le(Slot(ReadRing(c, c.Logs().Address(LogRing::Errors)), 0), 0, 4), 0x00311001u);
}

// The fault logs its entries once, at the first block read inside a ring after a 04 03.
TEST(SimLogs, TheRaceFaultLogsWhileTheHostReads) {
    EXPECT_EQ(ParseFaults("lograce=3").lograce, 3u);
    for (const char* bad : {"lograce=0", "lograce=65", "lograce=x"}) EXPECT_THROW(ParseFaults(bad), Exception) << bad;

    Controller c(WithLogs(""));
    c.Logs().SetRace(3);
    const uint32_t errors = c.Logs().Address(LogRing::Errors);
    c.Answer(Cat({0x30}, Cat(Addr(errors), {16})));  // before any 04 03: nothing
    EXPECT_EQ(c.Logs().Count(LogRing::Errors), 0);
    c.Answer({0x04, 0x03});
    c.Answer(Cat({0x30}, Cat(Addr(0), {16})));  // outside the rings: nothing
    EXPECT_EQ(c.Logs().Count(LogRing::Errors), 0);
    c.Answer(Cat({0x30}, Cat(Addr(errors + 8), {16})));
    EXPECT_EQ(c.Logs().Count(LogRing::Errors), 3);
    EXPECT_EQ(c.Logs().Count(LogRing::Messages), 1);
    c.Answer({0x04, 0x03});
    c.Answer(Cat({0x30}, Cat(Addr(errors), {16})));  // once per run
    EXPECT_EQ(c.Logs().Count(LogRing::Errors), 3);
    // Each entry its own millisecond, so none repeats another.
    const Bytes ring = ReadRing(c, errors);
    EXPECT_NE(Slot(ring, 0), Slot(ring, 1));
    EXPECT_NE(Slot(ring, 1), Slot(ring, 2));
}

TEST(SimLogs, TheFailFaultRefusesOnePointerRead) {
    EXPECT_EQ(ParseFaults("logfail=2").logfail, 2u);
    EXPECT_THROW(ParseFaults("logfail=0"), Exception);
    Controller c(WithLogs(""));
    c.Logs().SetFailingPointerRead(2);
    EXPECT_EQ(c.Answer({0x04, 0x03}).size(), 10u);
    EXPECT_EQ(c.Answer({0x04, 0x03}), (Bytes{0x04, kBadAddress}));
    EXPECT_EQ(c.Answer({0x04, 0x03}).size(), 10u);
}

TEST(SimLogs, TheModelRefusesBadEntries) {
    for (const char* bad : {"/ErrorLog [A [D /ID 70000 ] ]", "/MessageLog [A [D /Ms 3600000 ] ]",
                            "/MessageLog [A [D /Ext [A 1 2 3 ] ] ]", "/ErrorLog [A [D /Hour 1 ] ]",
                            "/ErrorLog [D ]", "/OperatingHours -1"})
        EXPECT_THROW(WithLogs(bad), Exception) << bad;
    std::string many = "/ErrorLog [A";
    for (int i = 0; i < 65; ++i) many += " [D /ID 1 ]";
    EXPECT_THROW(WithLogs(many + " ]"), Exception);
}

}  // namespace
}  // namespace tarvik::sim
