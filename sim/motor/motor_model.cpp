// The simulated motor: trapezoidal moves as stretches of constant acceleration, the demo motion
// as a periodic function of time, and the electrical values derived from the motion.
#include "sim/motor/motor_model.h"

#include <algorithm>
#include <cmath>

namespace tarvik::sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kUsPerS = 1e6;
constexpr size_t kPlansKept = 1024;

// The current: acceleration and friction terms, and a little viscous damping (mA).
constexpr double kMaPerAcceleration = 1.5e-4;  // 1500 mA at 1 m/s2
constexpr double kMaPerVelocity = 2e-4;        // 200 mA at 100 mm/s
constexpr double kFrictionMa = 250;
constexpr double kFrictionBand = 1000;         // below this speed friction fades in
constexpr double kNoiseMa = 15;
constexpr int64_t kNoiseStepUs = 250;          // the noise holds for one base sample period

// The temperature: first order towards ambient + k x I^2, integrated on a fixed grid.
constexpr int64_t kTemperatureStepUs = 10'000;
constexpr size_t kTemperatureKept = 4096;      // steps remembered for evaluations in the past
constexpr double kAmbient = 250;               // 25.0 degree C
constexpr double kRisePerA2 = 150;             // 15 degree C per A^2
constexpr double kTemperatureTauS = 30;

// The supplies: a 100 Hz ripple and a drop under load (mV).
constexpr double kBusMv = 48'000, kBusRippleMv = 250, kBusDropPerMa = 0.05;
constexpr double kLogicMv = 24'000, kLogicRippleMv = 40;
constexpr double kRippleHz = 100;

constexpr double kAtTargetWindow = 10;         // 1 um

double Sign(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

// A uniform number in [-1, 1] from the seed and a step number: the same inputs, the same number.
double Noise(uint32_t seed, int64_t step) {
    uint64_t z = (static_cast<uint64_t>(seed) << 32) ^ static_cast<uint64_t>(step);
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

}  // namespace

MotorModel::MotorModel(MotorSettings settings) : settings_(settings) {
    settings_.speed = std::max(settings_.speed, 1.0);
    settings_.acceleration = std::max(settings_.acceleration, 1.0);
    settings_.demo_pause_us = std::max<int64_t>(settings_.demo_pause_us, 0);
    settings_.lag_us = std::max<int64_t>(settings_.lag_us, 0);
    demo_leg_ = Profile(settings_.demo_low, 0, settings_.demo_high, 0);
    for (const Phase& p : demo_leg_) demo_leg_s_ = p.start + p.duration;
    plans_.push_back(Plan{});
    temperature_.push_back(kAmbient);
}

std::vector<MotorModel::Phase> MotorModel::Profile(double p0, double v0, double target, double start) const {
    const double acc = settings_.acceleration, top = settings_.speed;
    std::vector<Phase> phases;
    auto add = [&](double duration, double p, double v, double a) {
        if (duration > 0) phases.push_back(Phase{start, duration, p, v, a});
        start += duration;
    };
    // Moving away from the target, or too fast to stop in time: brake to a standstill first.
    const double stop = v0 * std::fabs(v0) / (2 * acc);
    const double d = target - p0;
    if (v0 != 0 && (Sign(v0) != Sign(d) || std::fabs(stop) > std::fabs(d) + 1e-6)) {
        add(std::fabs(v0) / acc, p0, v0, -Sign(v0) * acc);
        p0 += stop;
        v0 = 0;
    }
    const double s = Sign(target - p0), distance = std::fabs(target - p0), u0 = std::fabs(v0);
    if (s == 0) return phases;
    const double peak = std::clamp(std::sqrt((2 * acc * distance + u0 * u0) / 2), u0, std::max(top, u0));
    const double d1 = (peak * peak - u0 * u0) / (2 * acc), d3 = peak * peak / (2 * acc);
    const double d2 = std::max(0.0, distance - d1 - d3);
    add((peak - u0) / acc, p0, s * u0, s * acc);
    add(d2 / peak, p0 + s * d1, s * peak, 0);
    add(peak / acc, p0 + s * (d1 + d2), s * peak, -s * acc);
    return phases;
}

MotorModel::Kinematics MotorModel::Evaluate(const Plan& plan, double t) const {
    for (const Phase& ph : plan.phases)
        if (t < ph.start + ph.duration) {
            const double tau = std::max(0.0, t - ph.start);
            return {ph.p0 + ph.v0 * tau + ph.a * tau * tau / 2, ph.v0 + ph.a * tau, ph.a,
                    plan.demo ? settings_.demo_low : plan.end_position};
        }
    if (!plan.demo) return {plan.end_position, 0, 0, plan.end_position};
    // The demo: rest at low, up, rest at high, down, and again.
    const double approach = plan.phases.empty() ? 0 : plan.phases.back().start + plan.phases.back().duration;
    const double pause = static_cast<double>(settings_.demo_pause_us) / kUsPerS, leg = demo_leg_s_;
    const double low = settings_.demo_low, high = settings_.demo_high;
    const double cycle = 2 * (pause + leg);
    if (cycle <= 0) return {low, 0, 0, low};
    const double tau = std::fmod(std::max(0.0, t - approach), cycle);
    if (tau < pause) return {low, 0, 0, low};
    const Plan up{0, demo_leg_, high, false};
    if (tau < pause + leg) {
        Kinematics k = Evaluate(up, tau - pause);
        k.target = high;
        return k;
    }
    if (tau < 2 * pause + leg) return {high, 0, 0, high};
    const Kinematics k = Evaluate(up, tau - 2 * pause - leg);
    return {low + high - k.p, -k.v, -k.a, low};
}

const MotorModel::Plan& MotorModel::PlanAt(int64_t at_us) const {
    auto it = std::upper_bound(plans_.begin(), plans_.end(), at_us,
                               [](int64_t t, const Plan& p) { return t < p.start_us; });
    return it == plans_.begin() ? plans_.front() : *(it - 1);
}

MotorModel::Kinematics MotorModel::Demand(int64_t at_us) const {
    const Plan& plan = PlanAt(at_us);
    return Evaluate(plan, static_cast<double>(std::max<int64_t>(0, at_us - plan.start_us)) / kUsPerS);
}

void MotorModel::Begin(Plan plan) {
    plan.start_us = std::max(plan.start_us, plans_.back().start_us);
    // A second command at the same moment replaces the first, which nobody could see.
    if (plans_.back().start_us == plan.start_us) plans_.pop_back();
    plans_.push_back(std::move(plan));
    while (plans_.size() > kPlansKept) plans_.pop_front();
}

void MotorModel::MoveTo(double target, int64_t at_us) {
    at_us = std::max(at_us, plans_.back().start_us);
    target = std::clamp(target, settings_.min_position, settings_.max_position);
    const Kinematics k = Demand(at_us);
    Begin(Plan{at_us, Profile(k.p, k.v, target, 0), target, false});
}

void MotorModel::SetDemo(bool on, int64_t at_us) {
    at_us = std::max(at_us, plans_.back().start_us);
    const bool demo = PlanAt(at_us).demo;
    if (on == demo) return;
    const Kinematics k = Demand(at_us);
    if (on) {
        Begin(Plan{at_us, Profile(k.p, k.v, settings_.demo_low, 0), settings_.demo_low, true});
        return;
    }
    // Off: brake to a standstill where the motor can stop.
    const double stop = k.p + k.v * std::fabs(k.v) / (2 * settings_.acceleration);
    std::vector<Phase> brake;
    if (k.v != 0) brake.push_back(Phase{0, std::fabs(k.v) / settings_.acceleration, k.p, k.v, -Sign(k.v) * settings_.acceleration});
    Begin(Plan{at_us, std::move(brake), stop, false});
}

double MotorModel::Current(const Kinematics& k, int64_t at_us) const {
    const double friction = kFrictionMa * std::clamp(k.v / kFrictionBand, -1.0, 1.0);
    return kMaPerAcceleration * k.a + kMaPerVelocity * k.v + friction +
           kNoiseMa * Noise(settings_.seed, at_us / kNoiseStepUs);
}

double MotorModel::TemperatureAt(int64_t at_us) {
    const int64_t step = std::max<int64_t>(0, at_us) / kTemperatureStepUs;
    const double decay = std::exp(-static_cast<double>(kTemperatureStepUs) / kUsPerS / kTemperatureTauS);
    while (first_step_ + static_cast<int64_t>(temperature_.size()) <= step) {
        const int64_t n = first_step_ + static_cast<int64_t>(temperature_.size()) - 1;
        const int64_t t = n * kTemperatureStepUs;
        const double amps = Current(Demand(t - settings_.lag_us), t) / 1000;
        const double settled = kAmbient + kRisePerA2 * amps * amps;
        temperature_.push_back(settled + (temperature_.back() - settled) * decay);
        if (temperature_.size() > kTemperatureKept) {
            temperature_.pop_front();
            ++first_step_;
        }
    }
    return temperature_[static_cast<size_t>(std::max<int64_t>(0, step - first_step_))];
}

MotorState MotorModel::At(int64_t at_us) {
    const Kinematics demand = Demand(at_us);
    const Kinematics actual = Demand(at_us - settings_.lag_us);
    MotorState s;
    s.demand = demand.p;
    s.actual = actual.p;
    s.velocity = actual.v;
    s.acceleration = actual.a;
    s.target = demand.target;
    s.demo = PlanAt(at_us).demo;
    s.current_ma = Current(actual, at_us);
    s.temperature = TemperatureAt(at_us);
    const double t = static_cast<double>(at_us) / kUsPerS;
    s.bus_mv = kBusMv + kBusRippleMv * std::sin(2 * kPi * kRippleHz * t) - kBusDropPerMa * std::fabs(s.current_ma);
    s.logic_mv = kLogicMv + kLogicRippleMv * std::sin(2 * kPi * kRippleHz * t + 1.0);
    s.in_motion = actual.v != 0 || std::fabs(demand.p - actual.p) >= 0.5;
    s.at_target = !s.in_motion && std::fabs(actual.p - s.target) < kAtTargetWindow;
    return s;
}

}  // namespace tarvik::sim
