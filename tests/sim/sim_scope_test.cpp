// The simulated controller's oscilloscope over an in-process byte pipe: the protocol as the
// oscilloscope service speaks it, samples of the motor model, triggers, the ring buffer, events
// in simulated time, and the oscilloscope's faults.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "faults.h"
#include "platform/exception.h"
#include "scope_trigger.h"
#include "session.h"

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
    explicit ScopePipe(FaultPlan faults = {})
        : session(controller, Session::Options{.faults = std::move(faults)}, [this](const Bytes& write, int64_t due) {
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
        const Bytes address_answer = AskOne({0x84, 0x60, static_cast<uint8_t>(channel)}, now);
        uint32_t address = 0;
        for (size_t i = 0; i < 4; ++i) address |= uint32_t{address_answer.at(2 + i)} << (8 * i);
        const uint32_t start = Query(0x23, 2, now), count = Query(0x25, 2, now);
        Bytes bytes;
        for (uint32_t left = count * size; left > 0;) {
            const uint32_t chunk = std::min<uint32_t>(left, 200);
            const Bytes answer = AskOne(Cat(Cat({0x30}, Lo(address, 4)), {static_cast<uint8_t>(chunk)}), now);
            EXPECT_EQ(answer.size(), 2 + chunk);
            bytes.insert(bytes.end(), answer.begin() + 2, answer.end());
            address += chunk / 2;  // 2-byte words, one address each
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
void SetUp(ScopePipe& pipe, uint16_t divider, int16_t offset, uint16_t samples, uint8_t mode,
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

}  // namespace
}  // namespace tarvik::sim
