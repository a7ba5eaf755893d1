// The simulated controller's motor: a deterministic model clocked by the simulator's monotonic
// time (microseconds since the simulator started). Between two commands every quantity is a
// function of time alone, so a value can be evaluated at any time, also one that lies between
// earlier evaluations (the oscilloscope samples at t0 + k x divider x period).
//
// Units are the controller's raw units: positions 0.1 um, velocity um/s, current mA,
// temperature 0.1 degree C, voltages mV.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace tarvik::sim {

struct MotorSettings {
    double speed = 1'000'000;          // position units per second (100 mm/s)
    double acceleration = 10'000'000;  // position units per second squared (1 m/s2)
    double min_position = -1'500'000, max_position = 1'500'000;
    double demo_low = 0, demo_high = 500'000;  // the demo motion's two positions
    int64_t demo_pause_us = 500'000;           // rest at each end of the demo motion
    int64_t lag_us = 2'000;                    // the actual position follows the demand this late
    uint32_t seed = 1;                         // of the current's noise
};

// What the motor does at one moment.
struct MotorState {
    double demand = 0;         // demand position
    double actual = 0;         // actual position (the demand lag_us earlier)
    double velocity = 0;       // of the actual position, position units per second
    double acceleration = 0;   // of the actual position
    double target = 0;         // where the motor is going (the demo's current end in demo motion)
    double current_ma = 0;
    double temperature = 0;    // 0.1 degree C
    double bus_mv = 0, logic_mv = 0;
    bool demo = false;
    bool in_motion = false;
    bool at_target = false;
};

class MotorModel {
public:
    explicit MotorModel(MotorSettings settings = {});

    // Commands, each taking effect at `at_us` (not earlier than the previous command's time;
    // an earlier time is taken as that time). A move starts from wherever the demand is then,
    // braking first when it has to.
    void MoveTo(double target, int64_t at_us);
    // true: back and forth between demo_low and demo_high, resting demo_pause_us at each end;
    // false: brake to a standstill. A move command ends the demo motion.
    void SetDemo(bool on, int64_t at_us);

    // The state at `at_us`. Times before the oldest remembered command see the state that
    // command left; the temperature is integrated on a fixed 10 ms grid from time 0, so the
    // same time always gives the same answer once no command is given before it.
    MotorState At(int64_t at_us);

    const MotorSettings& Settings() const noexcept { return settings_; }

private:
    // A stretch of constant acceleration, from `start_us` for `duration` seconds.
    struct Phase {
        double start = 0;  // seconds from the plan's start
        double duration = 0;
        double p0 = 0, v0 = 0, a = 0;
    };
    // What the demand follows from `start_us` on until the next plan: phases that end at rest
    // at `end_position`, then (demo) the periodic back and forth.
    struct Plan {
        int64_t start_us = 0;
        std::vector<Phase> phases;
        double end_position = 0;
        bool demo = false;
    };
    struct Kinematics {
        double p = 0, v = 0, a = 0, target = 0;
    };

    void Begin(Plan plan);
    const Plan& PlanAt(int64_t at_us) const;
    Kinematics Demand(int64_t at_us) const;
    Kinematics Evaluate(const Plan& plan, double t) const;
    // Phases from (p0, v0) to rest at `target`, starting at `start` seconds.
    std::vector<Phase> Profile(double p0, double v0, double target, double start) const;
    double Current(const Kinematics& k, int64_t at_us) const;
    double TemperatureAt(int64_t at_us);

    MotorSettings settings_;
    std::deque<Plan> plans_;
    std::vector<Phase> demo_leg_;  // demo_low to demo_high from rest to rest
    double demo_leg_s_ = 0;
    // Temperature on the grid: values of steps first_step_ .. first_step_ + size - 1.
    std::deque<double> temperature_;
    int64_t first_step_ = 0;
};

}  // namespace tarvik::sim
