// The simulated motor: its kinematics, demo motion and electrical values as tables over time,
// its variables by UPID and in the RAM mirror through the session, the faults aimed at them, and
// the module description that declares them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/files.h"
#include "script/notation/notation.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"
#include "script/objects/record.h"
#include "script/objects/typed_access.h"
#include "sim/wire/session.h"

namespace tarvik::sim {
namespace {

// --- the model ---------------------------------------------------------------------------------

struct Expected {
    int64_t at_us;
    double demand, actual, velocity;
    bool in_motion, at_target;
};

void ExpectStates(MotorModel& motor, const std::vector<Expected>& table) {
    for (const Expected& e : table) {
        const MotorState s = motor.At(e.at_us);
        EXPECT_NEAR(s.demand, e.demand, 0.01) << e.at_us;
        EXPECT_NEAR(s.actual, e.actual, 0.01) << e.at_us;
        EXPECT_NEAR(s.velocity, e.velocity, 0.01) << e.at_us;
        EXPECT_EQ(s.in_motion, e.in_motion) << e.at_us;
        EXPECT_EQ(s.at_target, e.at_target) << e.at_us;
    }
}

// 50 mm at 100 mm/s and 1 m/s2: 0.1 s up to speed, 0.4 s at speed, 0.1 s down; the actual
// position follows 2 ms late.
TEST(MotorModel, TrapezoidalMoveTable) {
    MotorModel motor;
    motor.MoveTo(500'000, 0);
    ExpectStates(motor, {
                            {0, 0, 0, 0, false, false},
                            {50'000, 12'500, 11'520, 480'000, true, false},
                            {100'000, 50'000, 48'020, 980'000, true, false},
                            {300'000, 250'000, 248'000, 1'000'000, true, false},
                            {550'000, 487'500, 486'480, 520'000, true, false},
                            {600'000, 500'000, 499'980, 20'000, true, false},
                            {602'000, 500'000, 500'000, 0, false, true},
                            {5'000'000, 500'000, 500'000, 0, false, true},
                        });
    EXPECT_EQ(motor.At(300'000).target, 500'000);
    // A short move never reaches the speed: a triangle, 2 x sqrt(d / a) long.
    MotorModel short_move;
    short_move.MoveTo(-10'000, 0);
    const double half_us = std::sqrt(10'000 / 1e7) * 1e6;
    EXPECT_NEAR(short_move.At(static_cast<int64_t>(half_us)).demand, -5'000, 1);
    EXPECT_NEAR(short_move.At(static_cast<int64_t>(half_us)).velocity, -(std::sqrt(1e7 * 10'000) - 1e7 * 0.002), 100);
    EXPECT_EQ(short_move.At(static_cast<int64_t>(2 * half_us) + 2'001).actual, -10'000);
}

// A new target while moving: the demand stays continuous, the speed and acceleration within the
// model's, the motor brakes and turns, and arrives.
TEST(MotorModel, ANewTargetWhileMovingBrakesAndTurns) {
    MotorModel motor;
    motor.MoveTo(500'000, 0);
    motor.MoveTo(0, 300'000);
    double previous = 0, highest = 0;
    for (int64_t t = 0; t <= 2'000'000; t += 250) {
        const MotorState s = motor.At(t);
        EXPECT_LE(std::fabs(s.velocity), 1'000'000 + 1e-6) << t;
        EXPECT_LE(std::fabs(s.acceleration), 10'000'000 + 1e-6) << t;
        EXPECT_LE(std::fabs(s.demand - previous), 1'000'000 * 250e-6 + 1e-6) << t;
        previous = s.demand;
        highest = std::max(highest, s.demand);
    }
    EXPECT_NEAR(highest, 300'000, 1);  // at 250000 with 100 mm/s: 5 mm to stop
    EXPECT_TRUE(motor.At(2'000'000).at_target);
    EXPECT_EQ(motor.At(2'000'000).actual, 0);
    // Targets outside the limits are held to them.
    motor.MoveTo(9e9, 2'000'000);
    EXPECT_EQ(motor.At(2'000'000).target, 1'500'000);
}

// Back and forth between 0 and 50 mm, 0.5 s at each end: a 2.2 s period.
TEST(MotorModel, DemoMotionTable) {
    MotorModel motor;
    motor.SetDemo(true, 0);
    struct Row {
        int64_t at_us;
        double demand, target;
        int direction;
    };
    for (const Row& r : std::vector<Row>{{250'000, 0, 0, 0},
                                         {800'000, 250'000, 500'000, 1},
                                         {1'350'000, 500'000, 500'000, 0},
                                         {1'900'000, 250'000, 0, -1},
                                         {2'450'000, 0, 0, 0},
                                         {3'000'000, 250'000, 500'000, 1},
                                         {2'200'000 * 100 + 1'900'000, 250'000, 0, -1}}) {
        const MotorState s = motor.At(r.at_us);
        EXPECT_NEAR(s.demand, r.demand, 0.01) << r.at_us;
        EXPECT_EQ(s.target, r.target) << r.at_us;
        EXPECT_EQ((s.velocity > 0) - (s.velocity < 0), r.direction) << r.at_us;
        EXPECT_TRUE(s.demo);
    }
    // Off in the middle of a leg: brakes to a standstill 5 mm further on.
    motor.SetDemo(false, 800'000);
    EXPECT_FALSE(motor.At(800'000).demo);
    EXPECT_NEAR(motor.At(2'000'000).demand, 300'000, 0.01);
    EXPECT_TRUE(motor.At(2'000'000).at_target);
    // On again away from the low end: it first goes there.
    motor.SetDemo(true, 2'000'000);
    EXPECT_NEAR(motor.At(2'000'000 + 700'000).demand, 0, 0.01);
}

// The current: acceleration, friction and viscous terms plus noise of +-15 mA; the temperature
// rises slowly under load; the supplies ripple at 100 Hz and drop a little under load.
TEST(MotorModel, ElectricalValues) {
    MotorModel motor;
    motor.MoveTo(500'000, 0);
    const double accelerating = 1500 + 250 + 0.0002 * 480'000;
    EXPECT_NEAR(motor.At(50'000).current_ma, accelerating, 15.01);
    EXPECT_NEAR(motor.At(550'000).current_ma, -1500 + 250 + 0.0002 * 520'000, 15.01);
    EXPECT_NEAR(motor.At(300'000).current_ma, 250 + 200, 15.01);
    EXPECT_LE(std::fabs(motor.At(900'000).current_ma), 15.01);
    EXPECT_NEAR(motor.At(0).temperature, 250, 1e-9);
    const MotorState a = motor.At(2'500), b = motor.At(7'500);  // half a ripple period apart
    EXPECT_NEAR(a.bus_mv - b.bus_mv, 500, 5);
    EXPECT_NEAR(a.logic_mv + b.logic_mv, 48'000, 1);
    EXPECT_LT(motor.At(50'000).bus_mv, 48'000 - 250 * std::sin(2 * 3.14159265 * 100 * 0.05) + 1e-6);

    MotorModel demo;
    demo.SetDemo(true, 0);
    const double after_a_minute = demo.At(60'000'000).temperature;
    EXPECT_GT(after_a_minute, 255);
    EXPECT_LT(after_a_minute, 250 + 150 * 1.9 * 1.9);
    EXPECT_LT(std::fabs(demo.At(60'010'000).temperature - after_a_minute), 0.5) << after_a_minute;  // slowly
}

// The same seed gives the same values whatever the order of the evaluations; another seed
// another noise.
TEST(MotorModel, DeterministicInAnyEvaluationOrder) {
    MotorModel forward, backward, other(MotorSettings{.seed = 2});
    for (MotorModel* m : {&forward, &backward, &other}) m->SetDemo(true, 1'000);
    std::vector<int64_t> times;
    for (int64_t t = 0; t < 3'000'000; t += 7'750) times.push_back(t);
    std::vector<MotorState> seen;
    for (int64_t t : times) seen.push_back(forward.At(t));
    backward.At(times.back());
    int differ = 0;
    for (size_t i = times.size(); i-- > 0;) {
        const MotorState s = backward.At(times[i]);
        EXPECT_EQ(s.demand, seen[i].demand);
        EXPECT_EQ(s.current_ma, seen[i].current_ma);
        EXPECT_EQ(s.temperature, seen[i].temperature);
        EXPECT_EQ(s.bus_mv, seen[i].bus_mv);
        differ += other.At(times[i]).current_ma != s.current_ma;
    }
    EXPECT_GT(differ, static_cast<int>(times.size()) / 2);
}

// --- the variables through the session -----------------------------------------------------------

Bytes Le(int64_t value, size_t size) {
    Bytes out;
    for (size_t i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
    return out;
}

int64_t Number(const Bytes& answer, size_t size) {  // the signed value after command and status
    int64_t v = 0;
    for (size_t i = 0; i < size; ++i) v |= static_cast<int64_t>(answer[2 + i]) << (8 * i);
    return size < 8 && (v >> (8 * size - 1)) & 1 ? v - (int64_t{1} << (8 * size)) : v;
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Line {
    explicit Line(Session::Options options = {}, Model model = DefaultModel())
        : controller(std::move(model)),
          session(controller, std::move(options), [this](const Bytes& b, int64_t) { out.insert(out.end(), b.begin(), b.end()); }) {}
    Bytes Ask(const Bytes& telegram, int64_t now_us) {
        out.clear();
        const Bytes frame = EncodeFrame(telegram);
        session.Feed(frame.data(), frame.size(), now_us);
        EXPECT_GE(out.size(), 3u);
        return out.size() >= 3 ? Bytes(out.begin() + 3, out.begin() + 3 + out[1]) : Bytes{};
    }
    Bytes Read(uint16_t upid, int64_t now_us) { return Ask({0x88, 1, static_cast<uint8_t>(upid), static_cast<uint8_t>(upid >> 8)}, now_us); }
    Bytes Write(uint16_t upid, const Bytes& value, int64_t now_us) {
        return Ask(Cat({0x89, 1, static_cast<uint8_t>(upid), static_cast<uint8_t>(upid >> 8)}, value), now_us);
    }
    uint32_t Address(uint16_t upid) { return *controller.Motor().Address(upid); }
    Controller controller;
    Session session;
    Bytes out;
};

TEST(MotorVariables, EveryVariableReadsInRamModeWithItsSize) {
    Line line;
    ASSERT_EQ(MotorVariables::Table().size(), 34u);
    for (const MotorVariable& v : MotorVariables::Table()) {
        const Bytes answer = line.Read(v.upid, 1'000);
        ASSERT_EQ(answer.size(), 2u + v.size) << v.upid;
        EXPECT_EQ(answer[0], 0x88);
        EXPECT_EQ(answer[1], 0x00) << v.upid;
    }
    EXPECT_EQ(line.Read(6007, 1'000), (Bytes{0x88, 0, 0, 0, 0, 0}));  // 88 01 77 17
    EXPECT_EQ(line.Read(6034, 1'000), Cat({0x88, 0, 'M', 'o', 't', 'o', 'r', '1'}, Bytes(10, 0)));
    EXPECT_EQ(line.Read(6005, 1'000), (Bytes{0x88, 0, 0x03, 0x04}));  // ready, enabled, at target
    EXPECT_EQ(line.Read(6032, 1'000), (Bytes{0x88, 0, 0x00, 0xFA, 0x07, 0x00}));  // 250.0 as TvkFloat
    EXPECT_EQ(line.Read(6033, 1'000), (Bytes{0x88, 0, 1}));
}

TEST(MotorVariables, RefusedRequestsAnswerTheirStatus) {
    Line line;
    struct Case {
        Bytes request;
        uint8_t status;
    };
    for (const Case& c : std::vector<Case>{
             {{0x88, 0, 0x77, 0x17}, 0x06},                     // not a parameter in ROM
             {{0x88, 2, 0x77, 0x17}, 0x04},                     // no such mode
             {{0x88, 1, 0x77, 0x17, 0}, 0x04},                  // a read with data
             {{0x89, 1, 0x77, 0x17, 0, 0, 0, 0}, 0x07},         // actual position: read only
             {{0x89, 2, 0x8F, 0x17, 0, 0, 0, 0}, 0x06},         // target: RAM only
             {{0x89, 0, 0x8F, 0x17, 0, 0, 0, 0}, 0x06},
             {{0x89, 1, 0x8F, 0x17, 0, 0}, 0x04},               // target: 4 bytes
             {Cat({0x89, 1, 0x8F, 0x17}, Le(1'500'001, 4)), 0x09},
             {Cat({0x89, 1, 0x8F, 0x17}, Le(-1'500'001, 4)), 0x09},
             {{0x89, 1, 0x8E, 0x17, 2, 0}, 0x09},               // demo: 0 or 1
             {{0x89, 1, 0x91, 0x17, 7}, 0x09},                  // operating mode: 1, 2 or 3
             {{0x89, 1, 0x91, 0x17, 1, 0}, 0x04},
             {Cat({0x89, 1, 0x92, 0x17}, Bytes(17, 'x')), 0x04},  // name: at most 16
         })
        EXPECT_EQ(line.Ask(c.request, 1'000), (Bytes{c.request[0], c.status})) << int(c.request[2]);
    EXPECT_EQ(line.Read(6031, 2'000), (Bytes{0x88, 0, 0, 0, 0, 0}));  // nothing moved
    EXPECT_EQ(line.Read(6033, 2'000), (Bytes{0x88, 0, 1}));
}

TEST(MotorVariables, WritesByUpidAct) {
    Line line;
    EXPECT_EQ(line.Write(6031, Le(100'000, 4), 1'000'000), (Bytes{0x89, 0}));
    EXPECT_EQ(Number(line.Read(6031, 1'000'001), 4), 100'000);
    EXPECT_GT(Number(line.Read(6008, 1'050'000), 4), 0);
    EXPECT_EQ(line.Read(6005, 1'050'000), (Bytes{0x88, 0, 0x03, 0x01}));  // in motion
    EXPECT_EQ(line.Read(6006, 1'050'000), (Bytes{0x88, 0, 2, 2}));        // positioning, ready to switch on
    EXPECT_GT(Number(line.Read(6009, 1'050'000), 4), 0);
    EXPECT_EQ(Number(line.Read(6007, 2'000'000), 4), 100'000);
    EXPECT_EQ(line.Read(6005, 2'000'000), (Bytes{0x88, 0, 0x03, 0x04}));

    EXPECT_EQ(line.Write(6030, {1, 0}, 2'000'000), (Bytes{0x89, 0}));
    EXPECT_EQ(line.Read(6030, 2'000'000), (Bytes{0x88, 0, 1, 0}));
    EXPECT_EQ(line.Read(6006, 2'000'000), (Bytes{0x88, 0, 3, 2}));
    EXPECT_EQ(Number(line.Read(6005, 2'000'000), 2) & 0x10, 0x10);
    EXPECT_EQ(line.Write(6034, {'A', 'x', 'i', 's'}, 2'000'000), (Bytes{0x89, 0}));
    EXPECT_EQ(line.Read(6034, 2'000'000), Cat({0x88, 0, 'A', 'x', 'i', 's'}, Bytes(12, 0)));
    EXPECT_EQ(line.Write(6000, {0x34, 0x12}, 2'000'000), (Bytes{0x89, 0}));
    EXPECT_EQ(line.Read(6000, 2'000'000), (Bytes{0x88, 0, 0x34, 0x12}));
    EXPECT_EQ(line.Write(6033, {3}, 2'000'000), (Bytes{0x89, 0}));
    EXPECT_EQ(line.Read(6033, 2'000'000), (Bytes{0x88, 0, 3}));
    // A move ends the demo motion.
    EXPECT_EQ(line.Write(6031, Le(-200'000, 4), 2'500'000), (Bytes{0x89, 0}));
    EXPECT_EQ(line.Read(6030, 2'500'000), (Bytes{0x88, 0, 0, 0}));
    EXPECT_EQ(Number(line.Read(6007, 5'000'000), 4), -200'000);
}

Bytes Addr(uint32_t address) { return Le(address, 4); }

TEST(MotorVariables, TheRamMirrorReadsAndWritesLikeTheUpids) {
    Line line;
    // Where docs/simulator.md says they are, with the default model.
    EXPECT_EQ(line.Address(6000), 0x3F800u);
    EXPECT_EQ(line.Address(6007), 0x3F806u);
    EXPECT_EQ(line.Address(6030), 0x3F814u);
    EXPECT_EQ(line.Address(6031), 0x3F816u);
    EXPECT_EQ(line.Address(6034), 0x3F81Cu);
    line.Write(6031, Le(300'000, 4), 0);
    // A block read of the whole mirror holds what the UPIDs answer at that moment.
    const Bytes block = line.Ask(Cat({0x30}, Cat(Addr(0x3F800), {176})), 250'000);
    ASSERT_EQ(block.size(), 178u);
    for (const MotorVariable& v : MotorVariables::Table()) {
        const Bytes by_upid = line.Read(v.upid, 250'000);
        EXPECT_EQ(Bytes(block.begin() + 2 + v.mirror_offset, block.begin() + 2 + v.mirror_offset + v.size),
                  Bytes(by_upid.begin() + 2, by_upid.end()))
            << v.upid;
    }

    // 0x31 on the target starts a move; 0x13 on the demo motion's bit starts the demo.
    EXPECT_EQ(line.Ask(Cat({0x31}, Cat(Addr(0x3F816), Le(-50'000, 4))), 1'000'000), (Bytes{0x31, 0}));
    EXPECT_EQ(Number(line.Read(6031, 1'000'000), 4), -50'000);
    EXPECT_EQ(Number(line.Read(6007, 2'000'000), 4), -50'000);
    EXPECT_EQ(line.Ask(Cat({0x13}, Cat(Addr(0x3F814), {0x01, 0x00, 0x01, 0x00})), 2'000'000), (Bytes{0x13, 0}));
    EXPECT_EQ(line.Read(6030, 2'000'000), (Bytes{0x88, 0, 1, 0}));
    EXPECT_EQ(line.Ask(Cat({0x10}, Addr(0x3F814)), 2'000'000), (Bytes{0x10, 0, 1, 0}));
    EXPECT_EQ(line.Ask(Cat({0x13}, Cat(Addr(0x3F814), {0x01, 0x00, 0x00, 0x00})), 2'100'000), (Bytes{0x13, 0}));
    EXPECT_EQ(line.Read(6030, 2'100'000), (Bytes{0x88, 0, 0, 0}));
    // A 0x11 word write on the control word; out-of-range values written in RAM are held to
    // the limits.
    EXPECT_EQ(line.Ask(Cat({0x11}, Cat(Addr(0x3F800), {0xCD, 0xAB})), 3'000'000), (Bytes{0x11, 0}));
    EXPECT_EQ(line.Read(6000, 3'000'000), (Bytes{0x88, 0, 0xCD, 0xAB}));
    line.Ask(Cat({0x31}, Cat(Addr(0x3F816), Le(2'000'000'000, 4))), 3'000'000);
    EXPECT_EQ(Number(line.Read(6031, 3'000'000), 4), 1'500'000);
    // A read-only variable written in RAM keeps its value.
    const Bytes demand = line.Read(6008, 3'100'000);
    line.Ask(Cat({0x31}, Cat(Addr(0x3F808), Le(77, 4))), 3'100'000);
    EXPECT_EQ(line.Read(6008, 3'100'000), demand);
    EXPECT_EQ(line.Ask(Cat({0x30}, Cat(Addr(0x3F808), {4})), 3'100'000), Cat({0x30, 0}, Bytes(demand.begin() + 2, demand.end())));
}

TEST(MotorVariables, RamBelowTheMirrorStaysFree) {
    Line line;
    line.Write(6030, {1, 0}, 0);
    EXPECT_EQ(line.Ask(Cat({0x31}, Cat(Addr(0x3F7FC), {1, 2, 3, 4, 5, 6, 7, 8})), 500'000), (Bytes{0x31, 0}));
    EXPECT_EQ(line.Ask(Cat({0x30}, Cat(Addr(0x3F7FC), {8})), 900'000), (Bytes{0x30, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(line.Ask(Cat({0x30}, Cat(Addr(0), {4})), 900'000), (Bytes{0x30, 0, 0, 0, 0, 0}));
}

// The mirror follows the geometry: byte offsets from 4 KiB below the end of RAM.
TEST(MotorVariables, MirrorAddressesFollowTheGeometry) {
    struct Case {
        const char* model;
        uint32_t target_address;
    };
    for (const Case& c : std::vector<Case>{{"[D /DataSize 2 /AddrIncrement 2 ]", 0x7F02C},
                                           {"[D /DataSize 4 /AddrIncrement 2 ]", 0x3F816},
                                           {"[D /DataSize 1 /AddrIncrement 1 ]", 0x7F02C}}) {
        Line line({}, ModelFromText(c.model, TARVIK_FIRMWARE_DIR));
        EXPECT_EQ(line.Address(6031), c.target_address) << c.model;
        line.Ask(Cat({0x31}, Cat(Addr(c.target_address), Le(20'000, 4))), 0);
        EXPECT_EQ(Number(line.Read(6031, 1), 4), 20'000) << c.model;
    }
    Line three({}, ModelFromText("[D /DataSize 3 ]", TARVIK_FIRMWARE_DIR));
    EXPECT_FALSE(three.controller.Motor().Address(6031));
    EXPECT_EQ(three.Read(6031, 0).size(), 6u);  // still there by UPID
}

// What the oscilloscope samples through: any time, by UPID or by address, the same bytes the
// telegrams would have answered then.
TEST(MotorVariables, SamplingSeamEvaluatesAtAnyTime) {
    Line line;
    line.Write(6030, {1, 0}, 0);
    MotorVariables& motor = line.controller.Motor();
    const std::vector<int64_t> times{900'250, 650'000, 700'000};
    std::vector<Bytes> sampled;
    for (int64_t t : times) {
        Bytes by_upid, by_address;
        ASSERT_TRUE(motor.Raw(6007, t, by_upid));
        ASSERT_EQ(motor.RawAt(line.Address(6007), 4, t, by_address), 0);
        EXPECT_EQ(by_upid, by_address);
        sampled.push_back(by_upid);
    }
    EXPECT_NE(sampled[1], sampled[2]);  // moving
    // The telegrams, in their own (rising) time order, answer the same.
    EXPECT_EQ(Cat({0x88, 0}, sampled[1]), line.Read(6007, 650'000));
    EXPECT_EQ(Cat({0x88, 0}, sampled[2]), line.Read(6007, 700'000));
    EXPECT_EQ(Cat({0x88, 0}, sampled[0]), line.Read(6007, 900'250));
    Bytes none;
    EXPECT_FALSE(motor.Raw(6002, 0, none));
    // Across the mirror's start: user RAM as it is, then the model's bytes; 2 bytes of a 4-byte
    // variable are its low half.
    line.Ask(Cat({0x11}, Cat(Addr(0x3F7FF), {0xAA, 0xBB})), 1'000'000);
    Bytes across, low_half;
    ASSERT_EQ(motor.RawAt(0x3F7FF, 4, 1'000'000, across), 0);
    EXPECT_EQ(across, (Bytes{0xAA, 0xBB, 0x00, 0x00}));
    ASSERT_EQ(motor.RawAt(line.Address(6008), 2, 800'000, low_half), 0);
    Bytes full;
    motor.Raw(6008, 800'000, full);
    EXPECT_EQ(low_half, Bytes(full.begin(), full.begin() + 2));
    Bytes user, outside;
    EXPECT_EQ(motor.RawAt(0x3F7FF, 2, 0, user), 0);
    EXPECT_EQ(user, (Bytes{0xAA, 0xBB}));
    EXPECT_EQ(motor.RawAt(0x40000, 2, 0, outside), kBadAddress);
}

// --- faults ------------------------------------------------------------------------------------

TEST(MotorFaults, ParsedAndRefused) {
    const FaultPlan f = ParseFaults("upidstatus=6007:05,upidstatus=6010:0x0C:2,upidsize=6005:3");
    EXPECT_EQ(f.upid_ram_status.at(6007), 0x05);
    EXPECT_EQ(f.upid_ram_status.at(6010), 0x0C);
    EXPECT_EQ(f.upid_ram_status_limit.at(6010), 2u);
    EXPECT_FALSE(f.upid_ram_status_limit.count(6007));
    EXPECT_EQ(f.upid_size.at(6005), 3u);
    for (const char* bad : {"upidstatus=6007", "upidstatus=6007:01", "upidstatus=6007:100", "upidstatus=70000:05",
                            "upidstatus=6007:05:0", "upidstatus=6007:05:x", "upidstatus=:05", "upidsize=6007",
                            "upidsize=6007:254", "upidsize=6007:-1", "upidsize=x:2"})
        EXPECT_THROW(ParseFaults(bad), Exception) << bad;
}

TEST(MotorFaults, StatusAndSizeOfOneUpid) {
    Session::Options options;
    options.faults = ParseFaults("upidstatus=6007:05,upidstatus=4352:0B:1,upidsize=6005:1,upidsize=6008:6");
    Line line(options);
    EXPECT_EQ(line.Read(6007, 0), (Bytes{0x88, 0x05}));
    EXPECT_EQ(line.Write(6007, Le(0, 4), 0), (Bytes{0x89, 0x05}));
    EXPECT_EQ(line.Read(6009, 0).size(), 6u);  // its neighbours answer
    // Only RAM mode: the parameter 4352 answers from ROM; the first RAM read fails, then it works.
    EXPECT_EQ(line.Ask({0x88, 0, 0x00, 0x11}, 0).size(), 6u);
    EXPECT_EQ(line.Ask({0x88, 1, 0x00, 0x11}, 0), (Bytes{0x88, 0x0B}));
    EXPECT_EQ(line.Ask({0x88, 1, 0x00, 0x11}, 0).size(), 6u);
    // Wrong sizes: cut, or padded with zeros; writes and errors keep their form.
    EXPECT_EQ(line.Read(6005, 0), (Bytes{0x88, 0, 0x03}));
    EXPECT_EQ(line.Read(6008, 0), (Bytes{0x88, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(line.Write(6005, {0, 0}, 0), (Bytes{0x89, 0x07}));
}

TEST(MotorModelKeys, MotorSettingsFromTheModel) {
    const Model m = ModelFromText("[D /Motor [D /Speed 2000000 /Acceleration 40000000 /DemoLow -100000 /DemoHigh 100000 "
                                  "/DemoPause 250 /Lag 500 /Seed 9 ] ]",
                                  TARVIK_FIRMWARE_DIR);
    EXPECT_EQ(m.motor.speed, 2'000'000);
    EXPECT_EQ(m.motor.acceleration, 40'000'000);
    EXPECT_EQ(m.motor.demo_low, -100'000);
    EXPECT_EQ(m.motor.demo_high, 100'000);
    EXPECT_EQ(m.motor.demo_pause_us, 250'000);
    EXPECT_EQ(m.motor.lag_us, 500);
    EXPECT_EQ(m.motor.seed, 9u);
    MotorModel motor(m.motor);
    motor.MoveTo(400'000, 0);
    EXPECT_NEAR(motor.At(50'000).demand, 50'000, 0.01);  // 2 m/s reached at 50 ms
    EXPECT_EQ(motor.At(251'000).actual, 400'000);
    for (const char* bad : {"[D /Motor 5 ]", "[D /Motor [D /Speed 0 ] ]", "[D /Motor [D /Fast 1 ] ]",
                            "[D /Motor [D /DemoHigh 1500001 ] ]"})
        EXPECT_THROW(ModelFromText(bad, TARVIK_FIRMWARE_DIR), Exception) << bad;
}

// --- the description ---------------------------------------------------------------------------

// The motion control module declares exactly the variables the simulator answers, with the sizes
// it answers them with, writable where the simulator takes writes, in sections 6090 and 6091.
TEST(MotorDescription, VariableArrayMatchesTheSimulator) {
    for (const char* tree : {"MC_TK40_V3S2", "MC_TK40_V3S3"}) {
        const auto root = script::DecodeText(platform::ReadWholeFile(std::string(TARVIK_FIRMWARE_DIR) + "/TK40/" + tree + ".IN2"));
        const auto* records = script::TryCast<script::TSLArray>(script::TryCast<script::TSLDictionary>(root.get())->GetObjWithName("VariableArray"));
        ASSERT_NE(records, nullptr) << tree;
        std::vector<std::string> sections;
        std::vector<uint16_t> declared;
        std::vector<std::string> children;
        for (int32_t i = 0; i < records->GetCount(); ++i) {
            const auto& r = *script::TryCast<script::TSLRecord>(records->GetObjAtIndex(i));
            const std::string type = r.GetName();
            if (type == "Directory") {
                sections.push_back(std::to_string(script::GetInt(r, "UPID")) + " " + script::GetStr(r, "Caption"));
                continue;
            }
            if (type == "EnumChild8") {
                children.push_back(script::GetStr(r, "Caption"));
                continue;
            }
            const auto upid = static_cast<uint16_t>(script::GetInt(r, "UPID"));
            const MotorVariable* v = MotorVariables::Find(upid);
            ASSERT_NE(v, nullptr) << tree << " " << upid;
            declared.push_back(upid);
            const size_t size = type == "String" ? static_cast<size_t>(script::GetInt(r, "MaxSize"))
                                : type == "SInt32" || type == "UInt32" || type == "TvkFloat" ? 4
                                : type == "EnumDir8" ? 1 : 2;
            EXPECT_EQ(size, v->size) << upid;
            EXPECT_EQ((script::GetInt(r, "AddrUsage") & 2) != 0, v->writable) << upid;
            EXPECT_EQ(script::GetInt(r, "AddrUsage") & 0xC, 0) << upid;  // RAM only
        }
        EXPECT_EQ(sections, (std::vector<std::string>{"6090 Motion", "6091 Drive"}));
        EXPECT_EQ(children, (std::vector<std::string>{"Position", "Velocity", "Current"}));
        std::sort(declared.begin(), declared.end());
        std::vector<uint16_t> answered;
        for (const MotorVariable& v : MotorVariables::Table()) answered.push_back(v.upid);
        std::sort(answered.begin(), answered.end());
        EXPECT_EQ(declared, answered) << tree;
    }
}

// The shipped main configurations' default oscilloscope records a variable the description
// declares: the actual position, "6007" of section "6090", on channel 0, without a trigger.
TEST(MotorDescription, DefaultOscilloscopeRecordsTheActualPosition) {
    for (const char* ini : {"TvkCmdr.ini", "AutoLogin.ini"}) {
        const auto root = script::DecodeText(platform::ReadWholeFile(std::string(TARVIK_FIRMWARE_DIR) + "/../Archives/Config/" + ini));
        const auto& config = *script::TryCast<script::TSLDictionary>(root.get());
        auto dict = [ini](const script::TSLDictionary& d, const char* key) -> const script::TSLDictionary& {
            const auto* found = script::TryCast<script::TSLDictionary>(d.GetObjWithName(key));
            if (!found) throw Exception(std::string(ini) + ": no dictionary " + key);
            return *found;
        };
        const auto& general = dict(dict(dict(config, "Oscilloscope"), "DefaultSettings"), "GeneralSettings");
        EXPECT_FALSE(general.HasName("Triggers")) << ini;
        EXPECT_FALSE(general.HasName("TrigCond")) << ini;
        const auto* channels = script::TryCast<script::TSLArray>(general.GetObjWithName("Channels"));
        ASSERT_NE(channels, nullptr) << ini;
        ASSERT_EQ(channels->GetCount(), 1) << ini;
        const auto& channel = *script::TryCast<script::TSLDictionary>(channels->GetObjAtIndex(0));
        EXPECT_TRUE(script::GetBool(channel, "ChannelOn")) << ini;
        EXPECT_EQ(script::GetStr(channel, "DirName"), "6090") << ini;
        EXPECT_EQ(script::GetStr(channel, "VarName"), "6007") << ini;
    }
    // ... and the description has "6007" in section "6090".
    const auto mc = script::DecodeText(platform::ReadWholeFile(std::string(TARVIK_FIRMWARE_DIR) + "/TK40/MC_TK40_V3S2.IN2"));
    const auto& records = *script::TryCast<script::TSLArray>(script::TryCast<script::TSLDictionary>(mc.get())->GetObjWithName("VariableArray"));
    std::string section;
    bool found = false;
    for (int32_t i = 0; i < records.GetCount(); ++i) {
        const auto& r = *script::TryCast<script::TSLRecord>(records.GetObjAtIndex(i));
        if (r.GetName() == "Directory") section = std::to_string(script::GetInt(r, "UPID"));
        found |= section == "6090" && r.GetName() == "SInt32" && script::GetInt(r, "UPID") == 6007;
    }
    EXPECT_TRUE(found);
}

// The drive's motion interface through the wire: the state machine on the control word and its
// override, commands taken by a new count nibble and executed only while operation is enabled.
uint16_t MainState(Line& line, int64_t now_us) { return static_cast<uint16_t>(Number(line.Read(6006, now_us), 2) >> 8); }

TEST(MotionInterface, StateMachineFollowsTheControlWordAndItsOverride) {
    Line line;
    EXPECT_EQ(line.Read(6000, 0), (Bytes{0x88, 0, 0, 0}));
    EXPECT_EQ(line.Read(6006, 0), (Bytes{0x88, 0, 1, 2}));  // standstill, ready to switch on
    EXPECT_EQ(line.Write(6000, {0x01, 0}, 1'000), (Bytes{0x89, 0}));
    EXPECT_EQ(MainState(line, 1'000), 6);
    // Bit 3 by manual override: 6000 shows the stored bits with the overridden ones.
    EXPECT_EQ(line.Write(6004, {0x08, 0}, 2'000), (Bytes{0x89, 0}));
    EXPECT_EQ(MainState(line, 2'000), 6);
    EXPECT_EQ(line.Write(6001, {0x08, 0}, 3'000), (Bytes{0x89, 0}));
    EXPECT_EQ(line.Read(6000, 3'000), (Bytes{0x88, 0, 0x09, 0}));
    EXPECT_EQ(MainState(line, 3'000), 8);
    const Bytes status = line.Ask({0x03, 0x00}, 3'000);
    ASSERT_GE(status.size(), 4u);
    EXPECT_EQ(status[3] & 0x20, 0x20);  // bit 13: operation enabled
    // Overriding bit 0 to 0 switches off.
    EXPECT_EQ(line.Write(6001, {0x09, 0}, 4'000), (Bytes{0x89, 0}));
    EXPECT_EQ(line.Read(6000, 4'000), (Bytes{0x88, 0, 0x08, 0}));
    EXPECT_EQ(MainState(line, 4'000), 2);
    EXPECT_EQ(line.Ask({0x03, 0x00}, 4'000)[3] & 0x20, 0);
}

TEST(MotionInterface, CommandsAreTakenByANewNibbleAndRunWhileEnabled) {
    Line line;
    const Bytes move_to = Cat(Le(100'000, 4), Bytes(28, 0));
    EXPECT_EQ(line.Write(6100, move_to, 0), (Bytes{0x89, 0}));
    // Without bit 4 of the selector the header is stored, not taken.
    EXPECT_EQ(line.Write(6048, {0x01, 0x01}, 0), (Bytes{0x89, 0}));
    EXPECT_EQ(line.Read(6049, 0), (Bytes{0x88, 0, 0, 0}));
    EXPECT_EQ(line.Write(6020, {0x10, 0}, 0), (Bytes{0x89, 0}));
    // Taken while not enabled: echoed, refused with error 0x31, the drive in state 4.
    EXPECT_EQ(line.Write(6048, {0x01, 0x01}, 1'000), (Bytes{0x89, 0}));
    EXPECT_EQ(line.Read(6049, 1'000), (Bytes{0x88, 0, 0x01, 0x01}));
    EXPECT_EQ(Number(line.Read(6050, 1'000), 4), 100'000);
    EXPECT_EQ(Number(line.Read(6011, 1'000), 2), 4097);
    EXPECT_EQ(line.Read(6012, 1'000), (Bytes{0x88, 0, 0x31, 0}));
    EXPECT_EQ(MainState(line, 1'000), 4);
    EXPECT_EQ(Number(line.Read(6008, 500'000), 4), 0);
    // Enabling does not leave the error; a rising bit 7 does.
    line.Write(6000, {0x09, 0}, 2'000);
    EXPECT_EQ(MainState(line, 2'000), 4);
    line.Write(6000, {0x89, 0}, 3'000);
    EXPECT_EQ(MainState(line, 3'000), 8);

    // The same nibble again is not taken; a new one runs the move.
    EXPECT_EQ(line.Write(6048, {0x01, 0x01}, 4'000), (Bytes{0x89, 0}));
    EXPECT_EQ(MainState(line, 4'000), 8);
    EXPECT_EQ(line.Write(6048, {0x02, 0x01}, 5'000), (Bytes{0x89, 0}));
    EXPECT_EQ(line.Read(6049, 5'000), (Bytes{0x88, 0, 0x02, 0x01}));
    EXPECT_EQ(MainState(line, 50'000), 15);
    EXPECT_EQ(Number(line.Read(6007, 2'000'000), 4), 100'000);
    EXPECT_EQ(MainState(line, 2'000'000), 8);

    // Relative by -30000, then homing: back to 0 and status word bit 11.
    line.Write(6100, Cat(Le(-30'000, 4), Bytes(28, 0)), 2'000'000);
    line.Write(6048, {0x13, 0x01}, 2'000'000);
    EXPECT_EQ(Number(line.Read(6007, 3'000'000), 4), 70'000);
    EXPECT_EQ(Number(line.Read(6005, 3'000'000), 2) & 0x0800, 0);
    line.Write(6048, {0x04, 0x02}, 3'000'000);
    EXPECT_EQ(MainState(line, 3'010'000), 9);
    EXPECT_EQ(Number(line.Read(6007, 5'000'000), 4), 0);
    EXPECT_EQ(Number(line.Read(6005, 5'000'000), 2) & 0x0800, 0x0800);
    EXPECT_EQ(MainState(line, 5'000'000), 8);

    // Write Parameter: UPID 4100 := 5000 in RAM; a value outside its limits is refused.
    line.Write(6100, Cat(Cat(Le(4100, 2), Le(5000, 4)), Bytes(26, 0)), 5'000'000);
    line.Write(6048, {0x05, 0x03}, 5'000'000);
    EXPECT_EQ(Number(line.Read(4100, 5'000'000), 4), 5000);
    line.Write(6100, Cat(Cat(Le(4100, 2), Le(70'000, 4)), Bytes(26, 0)), 5'000'000);
    line.Write(6048, {0x06, 0x03}, 5'000'000);
    EXPECT_EQ(Number(line.Read(4100, 5'000'000), 4), 5000);
    EXPECT_EQ(MainState(line, 5'000'000), 4);
}

TEST(MotionInterface, APinnedVariableReadsItsValueInItsSize) {
    Session::Options options;
    options.faults = ParseFaults("pin=6006:0x0700,pin=6005:0,pin=6050:4294967295");
    EXPECT_EQ(options.faults.pin.at(6006), 0x0700u);
    Line line(std::move(options));
    EXPECT_EQ(line.Read(6006, 0), (Bytes{0x88, 0, 0x00, 0x07}));
    EXPECT_EQ(line.Read(6005, 0), (Bytes{0x88, 0, 0, 0}));
    EXPECT_EQ(line.Read(6050, 0), (Bytes{0x88, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(line.Write(6000, {1, 0}, 0), (Bytes{0x89, 0}));  // writes act as usual
    EXPECT_EQ(line.Read(6000, 0), (Bytes{0x88, 0, 1, 0}));
    for (const char* bad : {"pin=6006", "pin=6006:x", "pin=70000:1", "pin=6006:0x"})
        EXPECT_THROW(ParseFaults(bad), Exception) << bad;
}

}  // namespace
}  // namespace tarvik::sim
