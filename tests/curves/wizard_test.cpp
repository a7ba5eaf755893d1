// The wizards over the shipped definitions and device units, as one table: proposals, info
// values, raw setpoints computed from the formulas (far from .5), the checks' messages, and every
// computed curve ending exactly at its end position.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "curves/curve_creation.h"
#include "curves/curves_fixture.h"

namespace tarvik::curves {
namespace {

using units::TUnitSystem;

// An expected value at an index of the wizard's InfoValues, compared with a tolerance relative to
// its size.
struct TInfoCheck {
    int index;
    double value;
};
// An expected raw setpoint at an index of the created curve.
struct TRawCheck {
    int index;
    int64_t raw;
};
// One row of the table, with the wizard's name and its parameter texts in SI units. When failure
// is set, Validate must refuse with exactly that text, and nothing else about the row is checked.
struct TWizardCase {
    const char* wizard;
    std::vector<std::string> texts;  // SI
    const char* failure = nullptr;
    int proposed = 0;                // 0: not checked
    int points = 0;                  // 0: the proposal
    std::vector<TInfoCheck> infos = {};
    std::vector<TRawCheck> raws = {};
    double x_length = -1;            // < 0: not checked
};

// Raw setpoints are steps of 1e-7 m, so the first row's stroke of 0.1 m ends at 1000000 and its
// midpoint, setpoint 100, is 500000.
const std::vector<TWizardCase> kCases{
    {"SinPosTime", {"0.2", "0", "0.1"}, nullptr, 201, 0, {{0, 0.1}, {1, 0.1 * M_PI / 0.4}}, {{50, 146447}, {100, 500000}, {200, 1000000}}, 0.2},
    {"SinPosTime", {"2", "0", "0.1"}, nullptr, 501},
    {"SinPosTime", {"0.0004", "0", "0.1"}, nullptr, 2},
    {"SinPosTime", {"1000.001", "0", "0.1"},
     "Parameter 'Time' out of Range!\r\rMinimal Value: 0.0001 s\rMaximal Value: 1000 s\r"},
    {"SinPosTime", {"0.2", "abc", "0.1"}, "'abc' is not a valid floating point value"},
    {"VAPosTime", {"0", "0.1", "1", "10", "10"}, nullptr, 201, 0, {{0, 0.2}, {1, 0.1}, {2, 1.0}}, {{50, 125000}}, 0.2},
    {"VAPosTime", {"0.1", "0", "1", "10", "10"}, nullptr, 201, 0, {{2, -1.0}}, {{0, 1000000}, {50, 875000}}},
    // v reached: ramps of 0.05 s and 0.05 s at 1 m/s between them.
    {"VAPosTime", {"0", "0.1", "1", "20", "20"}, nullptr, 151, 0, {{0, 0.15}, {2, 1.0}}, {{10, 10000}, {75, 500000}}},
    {"VAPosTime", {"0.1", "0.1", "1", "10", "10"}, "Range Error!\r\rStroke must not be zero!"},
    {"MinJerkPosTime", {"1", "0", "0.1"}, nullptr, 501, 201, {{1, 0.2}, {2, 0.8}, {3, 3.2}}, {{100, 500000}, {25, 10417}}},
    {"LimitJerkPosTime", {"0", "0.1", "10", "10", "10", "1000"}, nullptr, 211, 0, {{0, 0.21025}, {2, 0.951249}, {3, 10}, {4, 10}}},
    {"LimitJerkPosTime", {"0", "0.1", "0.1", "10", "10", "1000"}, nullptr, 501, 103, {{0, 1.02}, {2, 0.1}}, {{51, 500000}}},
    {"LimitJerkPosTime", {"0", "0", "0.1", "10", "10", "1000"}, "Range Error!\r\rStroke must not be zero!"},
    {"StandstillPosTime", {"1", "0.05"}, nullptr, 2, 5, {}, {{0, 500000}, {4, 500000}}, 1.0},
    {"ManualTime", {"0.5"}, nullptr, 2, 3, {}, {{0, 0}, {2, 0}}, 0.5},
    {"SinPosInc", {"1000", "2000", "0", "0.1"}, nullptr, 501, 5, {{0, 2.0}, {1, 0.1}}, {{2, 500000}}, 2000},
    {"MinJerkPosInc", {"1000", "200", "0", "0.1"}, nullptr, 201, 0, {{0, 0.2}, {2, 1.0}}, {{100, 500000}}, 200},
    {"StandstillPosInc", {"1000", "500", "-0.01"}, nullptr, 2, 0, {{0, 0.5}}, {{1, -100000}}, 500},
    {"VALengthPosInc", {"1000", "0", "0.1", "1000", "2000", "1000"}, nullptr, 501, 5,
     {{0, 0.1}, {1, 4.0}, {2, 4000}, {3, 0.1 * 1e6 / 3000 / 1000}, {4, 1000 * 0.1 / 3000}},
     {{0, 0}, {1, 166667}, {2, 500000}, {3, 833333}, {4, 1000000}}, 4000},
    {"VALengthPosInc", {"1000", "0", "0.1", "1000", "1000", "0"}, nullptr, 501, 5, {{5, 0.0}}, {{4, 1000000}}},
    {"VALengthPosInc", {"1000", "0", "0.1", "0", "0", "0"}, "Range Error!\r\rCam Length must be greater than zero!"},
    {"ConvSyncPosInc", {"1000", "0.5", "0", "0.1", "0.02", "0.02"}, nullptr, 281, 0,
     {{1, 0.28}, {2, 280}, {3, 80}, {4, 80}, {5, 6.25}, {6, 6.25}}, {{40, 50000}, {140, 500000}}, 280},
    {"ConvSyncPosInc", {"1000", "0.5", "0", "0.1", "0.05", "0.05"}, nullptr, 401, 0, {{2, 400}}, {}, 400},
    {"ConvSyncPosInc", {"1000", "0.5", "0", "0.1", "0.06", "0.05"},
     "Range Error!\r\rAcceleration Distance + Deceleration Distance has to be less than the desired stroke!"},
    {"ConvSyncPosInc", {"1", "0.5", "0", "0.1", "0.02", "0.02"}, "Range Error!\r\rCam Length must be greater than zero!"},
    {"ConvSyncPosInc", {"1000", "0.5", "0.1", "0", "0.02", "0"}, nullptr, 0, 0, {{5, -6.25}, {6, 0.0}}, {{0, 1000000}}},
};

// The parameter holding the end position (a position of 0.1 µm), -1 for the manual wizards.
int EndParameter(const std::string& wizard) {
    // For each wizard, the index of the parameter text that holds the end position. ManualTime is
    // not listed, so its curves get no end check.
    static const std::map<std::string, int> ends{
        {"SinPosTime", 2}, {"VAPosTime", 1},     {"MinJerkPosTime", 2},   {"LimitJerkPosTime", 1},
        {"StandstillPosTime", 1}, {"SinPosInc", 3}, {"MinJerkPosInc", 3}, {"StandstillPosInc", 2},
        {"VALengthPosInc", 2},    {"ConvSyncPosInc", 3}};
    const auto at = ends.find(wizard);
    return at == ends.end() ? -1 : at->second;
}

class WizardTableTest : public testing::CurvesTest {};

// Each row runs under a trace of its wizard and texts, so a failure names the row it came from.
TEST_F(WizardTableTest, EveryCase) {
    // The shipped definitions must load without errors; otherwise the first error is printed.
    ASSERT_TRUE(errors_.empty()) << errors_[0];
    for (const TWizardCase& c : kCases) {
        std::string trace = c.wizard;
        for (const std::string& text : c.texts) trace += " " + text;
        SCOPED_TRACE(trace);
        TCurveWizard& wizard = Wizard(c.wizard);
        // The texts are validated in SI, so they are read in s and m.
        const std::optional<std::string> failure = wizard.Validate(c.texts, &units_, TUnitSystem::SI);
        if (c.failure) {
            EXPECT_EQ(failure.value_or("(accepted)"), c.failure);
            continue;
        }
        ASSERT_EQ(failure, std::nullopt);
        // A proposed value of 0 is not checked, and a points value of 0 means the proposal is
        // used.
        if (c.proposed) {
            EXPECT_EQ(wizard.ProposedCount(), c.proposed);
        }
        if (c.x_length >= 0) {
            EXPECT_NEAR(wizard.XLength(), c.x_length, 1e-9);
        }
        for (const TInfoCheck& info : c.infos)
            EXPECT_NEAR(wizard.InfoValues().at(static_cast<size_t>(info.index)).Value, info.value,
                        1e-6 * std::max(1.0, std::fabs(info.value)))
                << "info " << info.index;
        // Wizards whose name ends in Inc make curves of type 2, and all the others make type 1.
        const int type = std::string(c.wizard).ends_with("Inc") ? 2 : 1;
        const int points = c.points ? c.points : wizard.ProposedCount();
        auto curve = CreateCurve(manager_, &units_, TUnitSystem::SI, {"W", &wizard, type, 1, points, ""});
        ASSERT_EQ(curve->Count(), points);
        for (const TRawCheck& raw : c.raws) EXPECT_EQ(curve->GetData(raw.index), raw.raw) << "setpoint " << raw.index;
        // Every curve ends exactly at its end position (standstills at theirs).
        if (const int end = EndParameter(c.wizard); end >= 0) {
            // The last setpoint is the end parameter divided by 1e-7 and rounded: "0.1" gives
            // 1000000, and "-0.01" gives -100000.
            EXPECT_EQ(curve->Last(), std::llround(std::stod(c.texts[static_cast<size_t>(end)]) / 1e-7));
        }
        // The curve records the wizard's type code and the number of setpoints it was made with.
        EXPECT_EQ(curve->Info().WizardType, wizard.TypeCode());
        EXPECT_EQ(curve->Info().NoOfSetPoints, points);
    }
}

}  // namespace
}  // namespace tarvik::curves
