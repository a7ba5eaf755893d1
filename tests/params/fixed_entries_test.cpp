// The fixed entries of the simulated controller read through the parameter service and shown in
// every unit system and format: the program's parameter types and the simulator's type table
// agree on each entry's size, sign and encoding.
#include "param_service_fixture.h"

namespace tarvik::params::testing {
namespace {

struct Shown {
    int upid;
    // "SCALED" text with its unit caption in SI, Metric, English, Imperial.
    const char* scaled[4];
    const char* dec;
    const char* hex;
    const char* bin;
};

constexpr Shown kFixed[] = {
    {1, {"770", "770", "770", "770"}, "770", "0302h", "0000001100000010"},
    {8, {"4000", "4000", "4000", "4000"}, "4000", "0FA0h", "0000111110100000"},
    {1000, {"TK40 Axis", "TK40 Axis", "TK40 Axis", "TK40 Axis"}, "TK40 Axis", "TK40 Axis", "TK40 Axis"},
    {4352, {"0.15 m", "150 mm", "1500000", "5.90551181102362 in"}, "1500000", "0016E360h",
     "00000000000101101110001101100000"},
    {4608, {"5", "5", "5", "5"}, "5", "05h", "00000101"},
    {4609, {"-1", "-1", "-1", "-1"}, "-1", "FFFFh", "1111111111111111"},
};

TEST_F(ParamServiceTest, TheFixedEntriesInEveryUnitSystemAndFormat) {
    TParameterService& s = Login();
    for (const Shown& e : kFixed) {
        TParameter* p = s.FindParameter(e.upid);
        ASSERT_NE(p, nullptr) << e.upid;
        ASSERT_TRUE(p->IsValid()) << e.upid;
        for (int system = 0; system < 4; ++system) {
            const auto u = static_cast<TUnitSystem>(system);
            EXPECT_EQ(Text(*p, u, values::TValueFormat::Scaled), e.scaled[system]) << e.upid << " system " << system;
            EXPECT_EQ(Text(*p, u, values::TValueFormat::Dec), e.dec) << e.upid;
            EXPECT_EQ(Text(*p, u, values::TValueFormat::Hex), e.hex) << e.upid;
            EXPECT_EQ(Text(*p, u, values::TValueFormat::Bin), e.bin) << e.upid;
        }
    }
    // Each in its own display mode, as views show them.
    EXPECT_EQ(Text(*s.FindParameter(1), TUnitSystem::Metric, s.FindParameter(1)->DisplayFormat()), "0302h");
    EXPECT_EQ(Text(*s.FindParameter(4608), TUnitSystem::Metric, s.FindParameter(4608)->DisplayFormat()), "00000101");
    EXPECT_EQ(Text(*s.FindParameter(4609), TUnitSystem::Metric, s.FindParameter(4609)->DisplayFormat()), "FFFFh");
    EXPECT_EQ(Text(*s.FindParameter(4352), TUnitSystem::Metric, s.FindParameter(4352)->DisplayFormat()), "150 mm");
}

}  // namespace
}  // namespace tarvik::params::testing
