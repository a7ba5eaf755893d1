// The subsystem list: rows started in order, what they made in the application context until
// the close, torn down in reverse.
#include "devices/subsystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device_fixture.h"

namespace tarvik::devices::testing {
namespace {

std::vector<std::string> g_trace;

// A manager that notes its end and whether the one made before it was still there.
template <int N>
struct TManager {
    ~TManager() {
        g_trace.push_back("end " + std::to_string(N) + (platform::AppContext().Find<TManager<1>>() ? " (1 there)" : ""));
    }
};

const TSubsystem kFirst{"first", [](TSubsystems& s) {
    g_trace.push_back("start first");
    s.Provide(std::make_unique<TManager<1>>());
}};
const TSubsystem kSecond{"second", [](TSubsystems& s) {
    // A row sees what the rows before it made.
    g_trace.push_back(std::string("start second") + (platform::AppContext().Find<TManager<1>>() ? " (1 there)" : ""));
    s.Provide(std::make_unique<TManager<2>>());
    s.Keep(std::make_unique<TManager<3>>());
}};

TEST_F(DeviceTest, SubsystemsStartInOrderAndEndInReverse) {
    g_trace.clear();
    {
        TSubsystems subsystems(manager_);
        const TSubsystem* rows[]{&kFirst, &kSecond};
        subsystems.StartAll(rows);
        EXPECT_NE(platform::AppContext().Find<TManager<2>>(), nullptr);
        EXPECT_EQ(platform::AppContext().Find<TManager<3>>(), nullptr);  // kept, not provided
        EXPECT_EQ(&subsystems.Devices(), &manager_);
    }
    EXPECT_EQ(platform::AppContext().Find<TManager<1>>(), nullptr);
    EXPECT_EQ(platform::AppContext().Find<TManager<2>>(), nullptr);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"start first", "start second (1 there)", "end 3 (1 there)",
                                                 "end 2 (1 there)", "end 1"}));
}

}  // namespace
}  // namespace tarvik::devices::testing
