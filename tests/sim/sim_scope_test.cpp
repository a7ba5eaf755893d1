// The simulated controller's oscilloscope over an in-process byte pipe: the protocol as the
// oscilloscope service speaks it, samples of the motor model, triggers, the ring buffer, events
// in simulated time, and the oscilloscope's faults.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <random>

#include <string>
#include <utility>
#include <vector>

#include "platform/exception.h"
#include "sim/controller/parameter_store.h"
#include "sim/scope/scope_engine.h"
#include "sim/scope/scope_trigger.h"
#include "sim/wire/faults.h"
#include "sim/wire/session.h"
#include "sim_process.h"

namespace tarvik::sim {
namespace {

constexpr uint16_t kActualPosition = 6007, kStatusWord = 6005, kActualVelocity = 6009, kDemoMotion = 6030;

Bytes Lo(uint32_t value, size_t size) {
    Bytes out;
    for (size_t i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Sent {
    Bytes telegram;
    int64_t due;
};

// A controller and its session; every telegram it sends is kept with its due time.
struct ScopePipe {
    explicit ScopePipe(FaultPlan faults = {}, Model model = DefaultModel(TARVIK_FIRMWARE_DIR))
        : controller(std::move(model)),
          session(controller, Session::Options{.faults = std::move(faults)}, [this](const Bytes& write, int64_t due) {
              size_t i = 0;
              while (i + 3 <= write.size()) {
                  const size_t length = write[i + 1];
                  sent.push_back({Bytes(write.begin() + i + 3, write.begin() + i + 3 + length), due});
                  i += 3 + length;
              }
              EXPECT_EQ(i, write.size());
          }) {}
    // The telegrams sent in answer to `request` at `now` (answer and events, in order).
    std::vector<Bytes> Ask(const Bytes& request, int64_t now) {
        sent.clear();
        const Bytes frame = EncodeFrame(request);
        session.Feed(frame.data(), frame.size(), now);
        return Telegrams();
    }
    Bytes AskOne(const Bytes& request, int64_t now) {
        std::vector<Bytes> answers = Ask(request, now);
        EXPECT_EQ(answers.size(), 1u) << "request " << static_cast<int>(request[0]);
        return answers.empty() ? Bytes{} : answers.front();
    }
    std::vector<Bytes> Tick(int64_t now) {
        sent.clear();
        session.Tick(now);
        return Telegrams();
    }
    std::vector<Bytes> Telegrams() const {
        std::vector<Bytes> out;
        for (const Sent& s : sent) out.push_back(s.telegram);
        return out;
    }
    // The raw value of a motor variable at `time_us`, as the controller reports it.
    int64_t MotorRaw(uint16_t upid, int64_t time_us) {
        Bytes raw;
        EXPECT_TRUE(controller.Motor().Raw(upid, time_us, raw));
        uint64_t value = 0;
        for (size_t i = 0; i < raw.size(); ++i) value |= uint64_t{raw[i]} << (8 * i);
        return SignExtend(value, static_cast<unsigned>(raw.size()));
    }
    // A query's little-endian number of `size` bytes (at most 4).
    uint32_t Query(uint8_t sub, size_t size, int64_t now) {
        const Bytes answer = AskOne({0x84, sub}, now);
        EXPECT_EQ(answer.size(), 2 + size);
        EXPECT_EQ(answer[1], 0);
        uint32_t value = 0;
        for (size_t i = 0; i < size && 2 + i < answer.size(); ++i) value |= uint32_t{answer[2 + i]} << (8 * i);
        return value;
    }
    // Channel `channel`'s samples as the oscilloscope service reads them: block reads of
    // size x samples bytes from its buffer, then the ring rotated so that BufferStart comes first.
    std::vector<int64_t> Upload(unsigned channel, unsigned size, int64_t now) {
        const Model& m = controller.GetModel();
        const Bytes address_answer = AskOne({0x84, 0x60, static_cast<uint8_t>(channel)}, now);
        EXPECT_EQ(address_answer.size(), 2u + m.addr_size);
        uint32_t address = 0;
        for (size_t i = 0; i < m.addr_size; ++i) address |= uint32_t{address_answer.at(2 + i)} << (8 * i);
        const uint32_t start = Query(0x23, 2, now), count = Query(0x25, 2, now);
        // Whole words, in telegrams the controller takes.
        const uint32_t word = m.data_size, most = (m.max_telegram - 2u) / word * word;
        Bytes bytes;
        for (uint32_t left = (count * size + word - 1) / word * word; left > 0;) {
            const uint32_t chunk = std::min(left, most);
            const Bytes answer = AskOne(Cat(Cat({0x30}, Lo(address, m.addr_size)), {static_cast<uint8_t>(chunk)}), now);
            EXPECT_EQ(answer.size(), 2 + chunk);
            bytes.insert(bytes.end(), answer.begin() + 2, answer.end());
            address += chunk / word * m.addr_increment;
            left -= chunk;
        }
        std::vector<int64_t> samples(count);
        for (uint32_t i = 0; i < count; ++i) {
            uint64_t raw = 0;
            for (unsigned b = 0; b < size; ++b) raw |= uint64_t{bytes[i * size + b]} << (8 * b);
            samples[(i + count - start) % count] = SignExtend(raw, size);
        }
        return samples;
    }

    Controller controller;
    Session session;
    std::vector<Sent> sent;
};

const Bytes kOk85{0x85, 0}, kOk86{0x86, 0};
const Bytes kStarted{0x87, 0x00}, kEnded{0x87, 0x02};

// The set-up of one recording as the oscilloscope service sends it, with channel 0 on a motor
// variable by UPID (4 bytes) and the other channels off; triggers as given.
void Configure(ScopePipe& pipe, uint16_t divider, int16_t offset, uint16_t samples, uint8_t mode,
           const std::vector<Bytes>& triggers, uint16_t upid, int64_t now) {
    const std::vector<Bytes> commands = [&] {
        std::vector<Bytes> c{{0x86, 0x01}, {0x85, 0x00, 0x0F},
                             Cat(Cat({0x85, 0x02}, Lo(divider, 2)), Lo(static_cast<uint16_t>(offset), 2)),
                             Cat({0x85, 0x03}, Lo(samples, 2)), {0x85, 0x01, mode}};
        c.insert(c.end(), triggers.begin(), triggers.end());
        c.push_back({0x85, 0x40, 0x01, 0x90});
        c.push_back(Cat({0x85, 0x42, 0x00}, Lo(upid, 2)));
        for (uint8_t mask : {0x02, 0x04, 0x08}) c.push_back({0x85, 0x40, mask, 0x00});
        return c;
    }();
    for (const Bytes& command : commands) ASSERT_EQ(pipe.AskOne(command, now), (Bytes{command[0], 0}));
}

void StartDemo(ScopePipe& pipe, int64_t now) {
    ASSERT_EQ(pipe.AskOne(Cat(Cat({0x89, 0x01}, Lo(kDemoMotion, 2)), Lo(1, 2)), now), (Bytes{0x89, 0}));
}

// The single-shot exchange of the oscilloscope service: 1.0 s, 100 samples, channel 0 on the
// actual position (6007) by UPID, no trigger. Every answer byte for byte; the samples are the
// motor's actual position at t0 + k x 40 x 250 us.
TEST(SimScope, SingleShotExchangeAnswersByteForByte) {
    ScopePipe pipe;
    // The description and the one-off set-up after it.
    EXPECT_EQ(pipe.AskOne({0x84, 0x21}, 0), (Bytes{0x84, 0, 0x90, 0xD0, 0x03, 0x00, 0x00, 0x20, 0x04, 0x02}));
    EXPECT_EQ(pipe.AskOne({0x85, 0x00, 0x08}, 0), kOk85);
    StartDemo(pipe, 1000);
    const std::vector<Bytes> setup{{0x86, 0x01},
                                   {0x85, 0x00, 0x0F},
                                   {0x85, 0x02, 0x28, 0x00, 0x00, 0x00},
                                   {0x85, 0x03, 0x64, 0x00},
                                   {0x85, 0x01, 0x05},
                                   {0x85, 0x40, 0x01, 0x90},
                                   {0x85, 0x42, 0x00, 0x77, 0x17},
                                   {0x85, 0x40, 0x02, 0x00},
                                   {0x85, 0x40, 0x04, 0x00},
                                   {0x85, 0x40, 0x08, 0x00}};
    int64_t now = 2000;
    for (const Bytes& command : setup) EXPECT_EQ(pipe.AskOne(command, now += 1000), (Bytes{command[0], 0}));
    const int64_t t0 = now += 1000;
    EXPECT_EQ(pipe.Ask({0x86, 0x00}, t0), (std::vector<Bytes>{kOk86, kStarted}));
    EXPECT_EQ(pipe.sent.back().due, t0);
    // Sampling: nothing complete half-way; the end event when 100 samples of 10 ms have passed.
    EXPECT_EQ(pipe.AskOne({0x84, 0x20}, t0 + 500000), (Bytes{0x84, 0, 0x00, 0x00}));
    EXPECT_EQ(pipe.session.NextWakeUs(), t0 + 1000000);
    EXPECT_TRUE(pipe.Tick(t0 + 999999).empty());
    EXPECT_EQ(pipe.Tick(t0 + 1000000 + 3000), (std::vector<Bytes>{kEnded}));
    EXPECT_EQ(pipe.sent.back().due, t0 + 1000000);
    EXPECT_EQ(pipe.session.NextWakeUs(), std::nullopt);
    // The upload: status, the four buffer addresses (right below the motor's mirror), ring start,
    // trigger index, sample count, then channel 0's bytes.
    now = t0 + 1100000;
    EXPECT_EQ(pipe.AskOne({0x84, 0x20}, now), (Bytes{0x84, 0, 0x01, 0x00}));
    EXPECT_EQ(pipe.AskOne({0x84, 0x60, 0x00}, now), (Bytes{0x84, 0, 0x00, 0xF8, 0x02, 0x00}));
    EXPECT_EQ(pipe.AskOne({0x84, 0x60, 0x01}, now), (Bytes{0x84, 0, 0x00, 0x38, 0x03, 0x00}));
    EXPECT_EQ(pipe.AskOne({0x84, 0x60, 0x02}, now), (Bytes{0x84, 0, 0x00, 0x78, 0x03, 0x00}));
    EXPECT_EQ(pipe.AskOne({0x84, 0x60, 0x03}, now), (Bytes{0x84, 0, 0x00, 0xB8, 0x03, 0x00}));
    EXPECT_EQ(pipe.AskOne({0x84, 0x23}, now), (Bytes{0x84, 0, 0x01, 0x00}));
    EXPECT_EQ(pipe.AskOne({0x84, 0x24}, now), (Bytes{0x84, 0, 0x00, 0x00}));
    EXPECT_EQ(pipe.AskOne({0x84, 0x25}, now), (Bytes{0x84, 0, 0x64, 0x00}));
    const std::vector<int64_t> samples = pipe.Upload(0, 4, now);
    ASSERT_EQ(samples.size(), 100u);
    // The recording is samples 1 to 100 after the arm (sample 0 is what an edge compares with).
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(samples[i], pipe.MotorRaw(kActualPosition, t0 + static_cast<int64_t>(i + 1) * 10000)) << i;
    EXPECT_NE(samples.front(), samples.back());  // the demo motion moved the motor
}

// Each event code against consecutive samples (previous, current) and the level.
TEST(SimScopeTrigger, EventCodesFireOnTheirConditions) {
    struct Case {
        uint8_t event;
        int64_t previous, current, level;
        bool fires;
    };
    const Case cases[] = {
        {16, -1, 0, 0, true},   {16, 0, 1, 0, false},   {16, -5, -1, 0, false}, {16, 1, -1, 0, false},  // rising
        {1, 0, -1, 0, true},    {1, -1, -2, 0, false},  {1, 1, 0, 0, false},                            // falling
        {17, -1, 0, 0, true},   {17, 0, -1, 0, true},   {17, 1, 2, 0, false},                           // any edge
        {8, 9, 1, 0, true},     {8, 9, 0, 0, false},                                                    // greater
        {2, 9, -1, 0, true},    {2, 9, 0, 0, false},                                                    // less
        {12, 9, 0, 0, true},    {12, 9, -1, 0, false},                                                  // greater or equal
        {6, 9, 0, 0, true},     {6, 9, 1, 0, false},                                                    // less or equal
        {4, 9, 5, 5, true},     {4, 5, 4, 5, false},                                                    // equal
        {64, 0, 1, 1, true},    {64, 1, 0, 1, false},                                                   // true
        {32, 1, 0, 1, true},    {32, 0, 1, 1, false},                                                   // false
        {16, -32768, -32767, -32767, true}, {1, -32767, -32768, -32767, true}, {8, 0, -32768, -32767, false},  // negative levels
    };
    for (const Case& c : cases)
        EXPECT_EQ(TriggerFires(c.event, c.previous, c.current, c.level), c.fires)
            << "event " << int{c.event} << " " << c.previous << " -> " << c.current << " level " << c.level;
}

TEST(SimScopeTrigger, LevelsAreTwosComplementOfTheirSize) {
    EXPECT_EQ(SignExtend(0xFFFF, 2), -1);
    EXPECT_EQ(SignExtend(0x8000, 2), -32768);
    EXPECT_EQ(SignExtend(0x7FFF, 2), 32767);
    EXPECT_EQ(SignExtend(0x1FF, 1), -1);  // bytes above the size do not count
    EXPECT_EQ(SignExtend(0x7F, 1), 127);
    EXPECT_EQ(SignExtend(0x800000000000, 6), -(int64_t{1} << 47));
    EXPECT_EQ(SignExtend(0x000005DC, 4), 1500);
}

// Velocity (6009) rising above 1.5 at a scale of 0.001: the trigger set-up of the oscilloscope
// service in its UPID and RAM forms, 10 samples of pretrigger; the motor starts its demo motion
// after the arm. The sample at the trigger index is the first at or above the level.
TEST(SimScope, TriggeredRecordingCrossesTheLevelAtTheTriggerIndex) {
    for (bool by_ram : {false, true}) {
        SCOPED_TRACE(by_ram ? "RAM" : "UPID");
        ScopePipe pipe;
        const uint32_t velocity = *pipe.controller.Motor().Address(kActualVelocity);
        const Bytes trigger_a = by_ram ? Cat(Cat({0x85, 0x80, 0x00, 0x90, 0x10}, Lo(velocity, 3)), {0xDC, 0x05, 0x00, 0x00})
                                       : Bytes{0x85, 0x81, 0x00, 0x90, 0x79, 0x17, 0xDC, 0x05, 0x00, 0x00};
        const Bytes trigger_b{0x85, static_cast<uint8_t>(by_ram ? 0x80 : 0x81), 0x01, 0, 0, 0, 0, 0, 0};
        Configure(pipe, 4, -10, 100, 4, {trigger_a, trigger_b}, kActualVelocity, 0);
        if (by_ram) {
            ASSERT_EQ(pipe.AskOne(Cat(Cat({0x85, 0x41, 0x00}, Lo(velocity, 3)), {0x00}), 0), kOk85);
        }
        EXPECT_EQ(pipe.Ask({0x86, 0x00}, 1000), (std::vector<Bytes>{kOk86, kStarted}));
        StartDemo(pipe, 50000);
        EXPECT_EQ(pipe.AskOne({0x84, 0x20}, 60000), (Bytes{0x84, 0, 0, 0}));
        EXPECT_EQ(pipe.Tick(3000000), (std::vector<Bytes>{kEnded}));
        EXPECT_EQ(pipe.Query(0x24, 2, 3000000), 10u);
        const std::vector<int64_t> samples = pipe.Upload(0, 4, 3000000);
        ASSERT_EQ(samples.size(), 100u);
        EXPECT_GE(samples[10], 1500);
        EXPECT_LT(samples[9], 1500);
        EXPECT_EQ(samples[0], 0);  // still at rest before the demo motion
    }
}

// Bool16 in RAM: a rising edge of bit 8 (in motion) of the status word (6005), recorded as a
// 2-byte channel by RAM address.
TEST(SimScope, BitTriggerFiresOnTheBitsEdge) {
    ScopePipe pipe;
    const uint32_t status = *pipe.controller.Motor().Address(kStatusWord);
    Configure(pipe, 4, -5, 50, 4, {Cat(Cat({0x85, 0x80, 0x00, 0x90, 0x01}, Lo(status, 3)), {8}), {0x85, 0x80, 0x01, 0, 0, 0, 0, 0, 0}},
          kStatusWord, 0);
    ASSERT_EQ(pipe.AskOne({0x85, 0x40, 0x01, 0x84}, 0), kOk85);
    ASSERT_EQ(pipe.AskOne(Cat(Cat({0x85, 0x41, 0x00}, Lo(status, 3)), {0x00}), 0), kOk85);
    pipe.Ask({0x86, 0x00}, 0);
    StartDemo(pipe, 30000);
    EXPECT_EQ(pipe.Tick(2000000), (std::vector<Bytes>{kEnded}));
    const std::vector<int64_t> samples = pipe.Upload(0, 2, 2000000);
    ASSERT_EQ(samples.size(), 50u);
    EXPECT_TRUE(samples[5] & 0x100);
    EXPECT_FALSE(samples[4] & 0x100);
}

// Mode 0 fires on any trigger that is on, mode 4 only when all of them fire at one sample: the
// velocity rises above 1.5 but the position never exceeds 2^30.
TEST(SimScope, TriggerModesAnyAndAll) {
    for (uint8_t mode : {0, 4}) {
        SCOPED_TRACE(int{mode});
        ScopePipe pipe;
        Configure(pipe, 4, 0, 20, mode,
              {{0x85, 0x81, 0x00, 0x90, 0x79, 0x17, 0xDC, 0x05, 0x00, 0x00}, {0x85, 0x81, 0x01, 0x88, 0x77, 0x17, 0x00, 0x00, 0x00, 0x40}},
              kActualPosition, 0);
        pipe.Ask({0x86, 0x00}, 0);
        StartDemo(pipe, 30000);
        const std::vector<Bytes> events = pipe.Tick(3000000);
        EXPECT_EQ(events, mode == 0 ? std::vector<Bytes>{kEnded} : std::vector<Bytes>{});
        EXPECT_EQ(pipe.Query(0x20, 2, 3000000), mode == 0 ? 1u : 0u);
        EXPECT_EQ(pipe.session.NextWakeUs().has_value(), mode == 4);  // still waiting
    }
}

// Pretrigger and delay from the signed offset, without a trigger condition (mode 5): the
// recording starts at sample 0 with a pretrigger, at sample 1 + delay with a delay; the trigger
// index is the offset negated.
TEST(SimScope, OffsetGivesPretriggerOrDelay) {
    struct Case {
        int16_t offset;
        Bytes trigger_index;
        int64_t first_sample;
    };
    for (const Case& c : {Case{-10, {0x0A, 0x00}, 0}, Case{20, {0xEC, 0xFF}, 21}, Case{-30, {0x1E, 0x00}, 0}}) {
        SCOPED_TRACE(c.offset);
        ScopePipe pipe;
        StartDemo(pipe, 0);
        Configure(pipe, 4, c.offset, 30, 5, {}, kActualPosition, 1000);
        pipe.Ask({0x86, 0x00}, 2000);
        EXPECT_EQ(pipe.Tick(1000000), (std::vector<Bytes>{kEnded}));
        EXPECT_EQ(pipe.AskOne({0x84, 0x24}, 1000000), Cat({0x84, 0}, c.trigger_index));
        const std::vector<int64_t> samples = pipe.Upload(0, 4, 1000000);
        ASSERT_EQ(samples.size(), 30u);
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(samples[i], pipe.MotorRaw(kActualPosition, 2000 + (c.first_sample + static_cast<int64_t>(i)) * 1000)) << i;
    }
}

// The ring goes on where the last recording stopped, so BufferStart moves from one recording to
// the next, also across another sample count, and the rotated upload is in time order.
TEST(SimScope, RingStartCarriesOnBetweenRecordings) {
    ScopePipe pipe;
    StartDemo(pipe, 0);
    int64_t now = 1000;
    std::vector<uint32_t> starts;
    for (uint16_t samples : {100, 100, 100, 50}) {
        Configure(pipe, 1, 0, samples, 5, {}, kActualPosition, now);
        const int64_t t0 = now;
        pipe.Ask({0x86, 0x00}, t0);
        now += 100000;
        EXPECT_EQ(pipe.Tick(now), (std::vector<Bytes>{kEnded}));
        starts.push_back(pipe.Query(0x23, 2, now));
        const std::vector<int64_t> values = pipe.Upload(0, 4, now);
        ASSERT_EQ(values.size(), samples);
        for (size_t i = 0; i < values.size(); i += 7)
            EXPECT_EQ(values[i], pipe.MotorRaw(kActualPosition, t0 + static_cast<int64_t>(i + 1) * 250)) << i;
    }
    EXPECT_EQ(starts, (std::vector<uint32_t>{1, 2, 3, 4}));
}

// Samples x size beyond a channel's buffer answer 164, a pretrigger beyond the samples 165, at
// the command that makes it so or at the arm; the next recording works.
TEST(SimScope, OversizedSetUpsAnswer164And165) {
    ScopePipe pipe;
    const std::vector<std::pair<Bytes, Bytes>> exchange{
        {{0x85, 0x00, 0x0F}, kOk85},
        {{0x85, 0x03, 0x00, 0x20}, kOk85},          // 8192 samples
        {{0x85, 0x40, 0x01, 0xC0}, {0x85, 0xA4}},   // of 6 bytes: too large
        {{0x85, 0x40, 0x01, 0x90}, kOk85},          // of 4 bytes: the buffer exactly
        {{0x85, 0x03, 0x01, 0x20}, {0x85, 0xA4}},   // 8193 of 4 bytes
        {{0x85, 0x02, 0x01, 0x00, 0x9C, 0xFF}, kOk85},  // 100 samples of pretrigger
        {{0x85, 0x03, 0x63, 0x00}, {0x85, 0xA5}},   // of 99 samples
        {{0x85, 0x02, 0x01, 0x00, 0x00, 0x00}, kOk85},
        {{0x85, 0x03, 0x0A, 0x00}, kOk85},          // the samples first, then ...
        {{0x85, 0x02, 0x01, 0x00, 0x9C, 0xFF}, kOk85},  // ... the pretrigger: the arm refuses
        {{0x85, 0x42, 0x00, 0x77, 0x17}, kOk85},
        {{0x86, 0x00}, {0x86, 0xA5}},
        {{0x84, 0x20}, {0x84, 0x00, 0x00, 0x00}},
    };
    for (const auto& [request, answer] : exchange) EXPECT_EQ(pipe.AskOne(request, 0), answer) << int{request[1]};
    Configure(pipe, 1, -100, 100, 5, {}, kActualPosition, 1000);  // pretrigger as large as the samples
    EXPECT_EQ(pipe.Ask({0x86, 0x00}, 1000), (std::vector<Bytes>{kOk86, kStarted}));
    EXPECT_EQ(pipe.Tick(200000), (std::vector<Bytes>{kEnded}));
    EXPECT_EQ(pipe.sent.back().due, 1000 + 100 * 250);  // at the trigger, after the last sample before it
    EXPECT_EQ(pipe.Query(0x20, 2, 200000), 1u);
    EXPECT_EQ(pipe.Query(0x24, 2, 200000), 100u);
}

// Requests the oscilloscope cannot take answer the controller's statuses and change nothing.
TEST(SimScope, BadRequestsAreRefused) {
    ScopePipe pipe;
    const std::vector<std::pair<Bytes, uint8_t>> cases{
        {{0x84}, 0x04},
        {{0x84, 0x21, 0x00}, 0x04},
        {{0x84, 0x60}, 0x04},
        {{0x84, 0x60, 0x04}, 0x09},              // channel 4 of 4
        {{0x84, 0x55}, 0x02},
        {{0x85, 0x01, 0x03}, 0x09},              // trigger mode 3
        {{0x85, 0x02, 0x00, 0x00, 0x00, 0x00}, 0x09},  // divider 0
        {{0x85, 0x03, 0x01, 0x00}, 0x09},        // one sample
        {{0x85, 0x03, 0x64}, 0x04},
        {{0x85, 0x40, 0x10, 0x90}, 0x09},        // channel 4
        {{0x85, 0x40, 0x01, 0x83}, 0x09},        // size code not a power of two
        {{0x85, 0x40, 0x01, 0x10}, 0x09},        // size code without bit 7
        {{0x85, 0x40, 0x01, 0x81}, 0x09},        // 0 bytes
        {{0x85, 0x42, 0x00, 0x0F, 0x27}, 0x06},  // UPID 9999
        {{0x85, 0x41, 0x00, 0x00, 0x00, 0x7F, 0x00}, 0x05},  // beyond RAM
        {{0x85, 0x42, 0x04, 0x77, 0x17}, 0x09},
        {{0x85, 0x81, 0x02, 0, 0, 0, 0, 0, 0}, 0x09},  // trigger 2 of 2
        {{0x85, 0x81, 0x00, 0, 0, 0}, 0x04},
        {{0x85, 0x81, 0x00, 0x80, 0x79, 0x17}, 0x09},  // no event bit
        {{0x85, 0x80, 0x00, 0x90, 0x10, 0, 0, 0, 1, 2}, 0x04},  // 2 level bytes for size 4
        {{0x85, 0x80, 0x00, 0x90, 0x01, 0, 0, 0, 40}, 0x09},    // bit 40
        {{0x85, 0x77}, 0x02},
        {{0x86, 0x07}, 0x02},
        {{0x86, 0x00, 0x00}, 0x04},
    };
    for (const auto& [request, status] : cases) EXPECT_EQ(pipe.AskOne(request, 0), (Bytes{request[0], status})) << testing::PrintToString(request);
    // A channel that is on without a source cannot be armed.
    EXPECT_EQ(pipe.AskOne({0x85, 0x00, 0x0F}, 0), kOk85);
    EXPECT_EQ(pipe.AskOne({0x85, 0x40, 0x01, 0x90}, 0), kOk85);
    EXPECT_EQ(pipe.Ask({0x86, 0x00}, 0), (std::vector<Bytes>{{0x86, 0x09}}));
}

// Stop ends the sampling: no recording, no end event.
TEST(SimScope, StopEndsSamplingWithoutARecording) {
    ScopePipe pipe;
    Configure(pipe, 40, 0, 100, 5, {}, kActualPosition, 0);
    pipe.Ask({0x86, 0x00}, 0);
    EXPECT_EQ(pipe.Ask({0x86, 0x03}, 300000), (std::vector<Bytes>{kOk86}));
    EXPECT_TRUE(pipe.Tick(2000000).empty());
    EXPECT_EQ(pipe.Query(0x20, 2, 2000000), 0u);
}

TEST(SimScopeFaults, NoStartEventLeavesEvent0Out) {
    FaultPlan faults = ParseFaults("scope=no-start-event:1");
    ScopePipe pipe(faults);
    for (int recording = 0; recording < 2; ++recording) {
        const int64_t t0 = recording * 1000000;
        Configure(pipe, 1, 0, 10, 5, {}, kActualPosition, t0);
        const std::vector<Bytes> expected = recording == 0 ? std::vector<Bytes>{kOk86} : std::vector<Bytes>{kOk86, kStarted};
        EXPECT_EQ(pipe.Ask({0x86, 0x00}, t0), expected);
        EXPECT_EQ(pipe.Tick(t0 + 10000), (std::vector<Bytes>{kEnded}));
    }
}

TEST(SimScopeFaults, EndBeforeArmSendsBothEventsAheadOfTheArmAnswer) {
    ScopePipe pipe(ParseFaults("scope=end-before-arm"));
    Configure(pipe, 40, 0, 100, 5, {}, kActualPosition, 0);
    EXPECT_EQ(pipe.Ask({0x86, 0x00}, 5000), (std::vector<Bytes>{kStarted, kEnded, kOk86}));
    EXPECT_EQ(pipe.Query(0x20, 2, 6000), 1u);
    EXPECT_EQ(pipe.Query(0x25, 2, 6000), 100u);
    EXPECT_TRUE(pipe.Tick(3000000).empty());
}

TEST(SimScopeFaults, StatusErrorSetsBit1ForTheGivenRecordings) {
    ScopePipe pipe(ParseFaults("scope=status-error:1"));
    for (int recording = 0; recording < 2; ++recording) {
        const int64_t t0 = recording * 1000000;
        Configure(pipe, 1, 0, 10, 5, {}, kActualPosition, t0);
        pipe.Ask({0x86, 0x00}, t0);
        pipe.Tick(t0 + 10000);
        EXPECT_EQ(pipe.Query(0x20, 2, t0 + 10000), recording == 0 ? 3u : 1u);
    }
}

// Event 3 carries the new base period in bytes 3 to 6; the description and later recordings
// use it.
TEST(SimScopeFaults, PeriodChangeIsReportedWithEvent3) {
    ScopePipe pipe(ParseFaults("scope=period:312400"));
    EXPECT_EQ(pipe.Ask({0x85, 0x00, 0x08}, 0), (std::vector<Bytes>{kOk85, {0x87, 0x03, 0x00, 0x50, 0xC4, 0x04, 0x00}}));
    EXPECT_EQ(pipe.AskOne({0x84, 0x21}, 0), (Bytes{0x84, 0, 0x50, 0xC4, 0x04, 0x00, 0x00, 0x20, 0x04, 0x02}));
    Configure(pipe, 1, 0, 10, 5, {}, kActualPosition, 1000);
    pipe.Ask({0x86, 0x00}, 1000);
    EXPECT_EQ(pipe.session.NextWakeUs(), std::optional<int64_t>(1000 + 1000));  // waiting: at most every ms
    pipe.Tick(1000 + 3123);
    EXPECT_EQ(pipe.Tick(1000 + 3124), (std::vector<Bytes>{kEnded}));  // 10 x 312.4 us
    // And on demand in-process.
    pipe.controller.Scope().ChangeBasePeriod(250000, pipe.controller.Clock());
    EXPECT_EQ(pipe.Tick(10000), (std::vector<Bytes>{{0x87, 0x03, 0x00, 0x90, 0xD0, 0x03, 0x00}}));
}

TEST(SimScopeFaults, ParsesTheScopeItems) {
    const FaultPlan plan = ParseFaults("scope=no-start-event,scope=end-before-arm:2,scope=status-error:3,scope=period:100000");
    EXPECT_EQ(plan.scope.noStartEvent, ScopeFaults::kEveryRecording);
    EXPECT_EQ(plan.scope.endBeforeArm, 2u);
    EXPECT_EQ(plan.scope.statusError, 3u);
    EXPECT_EQ(plan.scope.periodNs, 100000u);
    for (const char* bad : {"scope=", "scope=period", "scope=period:0", "scope=status-error:0", "scope=status-error:x", "scope=nothing"})
        EXPECT_THROW(ParseFaults(bad), Exception) << bad;
}

// The next telegram from the port, or nothing after `timeout_ms`.
std::optional<Bytes> ReadTelegram(int fd, int timeout_ms) {
    Bytes raw;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (raw.size() < 3 || raw.size() < 3u + raw[1]) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
        uint8_t byte;
        if (read(fd, &byte, 1) != 1) return std::nullopt;
        if (!raw.empty() || byte == kFrameStart) raw.push_back(byte);
    }
    return Bytes(raw.begin() + 3, raw.end());
}

// The program keeps real time: event 2 of a 100 ms recording arrives when the recording time
// has passed, not before and not much later, without a request to carry it.
TEST(SimScopeProgram, EndEventComesInRealTime) {
    SimProcess sim({});
    const int fd = open(sim.Path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    const std::vector<Bytes> setup{{0x85, 0x00, 0x0F}, {0x85, 0x02, 0x04, 0x00, 0x00, 0x00}, {0x85, 0x03, 0x64, 0x00},
                                   {0x85, 0x01, 0x05}, {0x85, 0x40, 0x01, 0x90}, {0x85, 0x42, 0x00, 0x77, 0x17}};
    for (const Bytes& command : setup) {
        const Bytes frame = EncodeFrame(command);
        ASSERT_EQ(write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
        EXPECT_EQ(ReadTelegram(fd, 5000), kOk85);
    }
    const Bytes arm = EncodeFrame({0x86, 0x00});
    const auto armed = std::chrono::steady_clock::now();
    ASSERT_EQ(write(fd, arm.data(), arm.size()), static_cast<ssize_t>(arm.size()));
    EXPECT_EQ(ReadTelegram(fd, 5000), kOk86);
    EXPECT_EQ(ReadTelegram(fd, 5000), kStarted);
    // 100 samples of 1 ms after sample 0.
    EXPECT_EQ(ReadTelegram(fd, 5000), kEnded);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - armed).count();
    EXPECT_GE(took, 99);
    EXPECT_LT(took, 2000);
    close(fd);
    EXPECT_EQ(sim.Stop(), 0);
}

// Other geometries: 4-byte words on 16-bit address units with short telegrams, and byte
// addresses. One-byte samples (the position's low byte) share words; an odd count is read up to
// a whole word.
TEST(SimScope, NarrowSamplesInOtherGeometries) {
    for (const char* file : {"long_words.ini", "byte_addressed.ini"}) {
        SCOPED_TRACE(file);
        ScopePipe pipe({}, LoadModel(std::string(TARVIK_SIM_MODELS_DIR) + "/" + file, TARVIK_FIRMWARE_DIR));
        StartDemo(pipe, 0);
        Configure(pipe, 2, 0, 101, 5, {}, kActualPosition, 1000);
        ASSERT_EQ(pipe.AskOne({0x85, 0x40, 0x01, 0x82}, 1000), kOk85);
        pipe.Ask({0x86, 0x00}, 1000);
        EXPECT_EQ(pipe.Tick(200000), (std::vector<Bytes>{kEnded}));
        const std::vector<int64_t> samples = pipe.Upload(0, 1, 200000);
        ASSERT_EQ(samples.size(), 101u);
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(samples[i], SignExtend(static_cast<uint64_t>(pipe.MotorRaw(kActualPosition, 1000 + static_cast<int64_t>(i + 1) * 500)), 1)) << i;
    }
}

// Without the motor, samples come from the parameter store (RAM values by UPID) and RAM; the
// engine's source can be switched.
TEST(SimScope, StoreSourceSamplesParametersAndRam) {
    SimParameter number, text;
    number.upid = 4711, number.size = 2, number.ram = LittleEndian(-1234, 2), number.access = 15, number.is_signed = true;
    text.upid = 4712, text.size = 0, text.ram = "abc", text.access = 15;
    ParameterStore parameters({number, text});
    Memory memory(2, 1);
    const Bytes ram{0x34, 0x12};
    ASSERT_EQ(memory.Write(0x100, ram.data(), 2), 0);
    StoreScopeSource store(parameters, memory);
    EXPECT_EQ(SignExtend(store.Sample({true, 4711, 2}, 0), 2), -1234);
    EXPECT_EQ(SignExtend(store.Sample({true, 4711, 2}, 0), 4), -1234);  // sign-extended beyond its size
    EXPECT_EQ(store.Sample({false, 0x100, 2}, 0), 0x1234u);
    EXPECT_EQ(store.Check({true, 4711, 2}), 0);
    EXPECT_EQ(store.Check({true, 4712, 2}), 0x07);
    EXPECT_EQ(store.Check({true, 4713, 2}), 0x06);
    EXPECT_EQ(store.Check({false, 0x7FFFFFFF, 2}), 0x05);

    // An engine over the store: 10 samples of the parameter, then of the RAM word.
    ScopeEngine scope(memory, 4, store);
    auto run = [&](const Bytes& source, int64_t t0) {
        for (const Bytes& command : {Bytes{0x85, 0x00, 0x0F}, Bytes{0x85, 0x03, 0x0A, 0x00}, Bytes{0x85, 0x40, 0x01, 0x84}, source})
            EXPECT_EQ(scope.Answer(command, t0), (Bytes{0x85, 0}));
        EXPECT_EQ(scope.Answer({0x86, 0x00}, t0), (Bytes{0x86, 0}));
        scope.Advance(t0 + 10 * 250);
        EXPECT_EQ(scope.TakeEvents().size(), 2u);
        Bytes values;
        EXPECT_EQ(memory.Read(scope.BufferAddress(0), 20, values), 0);
        return values;
    };
    const Bytes by_upid = run({0x85, 0x42, 0x00, 0x67, 0x12}, 0);
    for (size_t i = 0; i < 20; i += 2) EXPECT_EQ(SignExtend(by_upid[i] | by_upid[i + 1] << 8, 2), -1234);
    const Bytes by_address = run({0x85, 0x41, 0x00, 0x00, 0x01, 0x00, 0x00}, 100000);
    for (size_t i = 0; i < 20; i += 2) EXPECT_EQ(by_address[i] | by_address[i + 1] << 8, 0x1234);
}

// Whatever arrives, the oscilloscope answers with its command byte and a status, and sampling
// goes on: random set-up, query and control telegrams between steps of the clock.
TEST(SimScope, RandomRequestsAreAnsweredWithoutHarm) {
    ScopePipe pipe;
    StartDemo(pipe, 0);
    std::mt19937 random(7);
    const uint8_t commands[] = {0x84, 0x85, 0x86};
    const uint8_t subs[] = {0x00, 0x01, 0x02, 0x03, 0x20, 0x21, 0x23, 0x24, 0x25, 0x40, 0x41, 0x42, 0x60, 0x80, 0x81, 0xFF};
    int64_t now = 1000;
    for (int i = 0; i < 3000; ++i) {
        Bytes request{commands[random() % 3], subs[random() % std::size(subs)]};
        const size_t extra = random() % 11;
        for (size_t b = 0; b < extra; ++b) request.push_back(static_cast<uint8_t>(random() % 4 == 0 ? 0 : random()));
        now += static_cast<int64_t>(random() % 20000);
        const std::vector<Bytes> sent = pipe.Ask(request, now);
        ASSERT_FALSE(sent.empty());
        bool answered = false;
        for (const Bytes& t : sent) {
            ASSERT_GE(t.size(), 2u);
            if (t[0] == request[0]) answered = true;
            else ASSERT_EQ(t[0], kScopeEventCommand);
        }
        EXPECT_TRUE(answered) << testing::PrintToString(request);
    }
}

}  // namespace
}  // namespace tarvik::sim
