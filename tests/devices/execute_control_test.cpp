// TExecuteControl: idle and executing runs, the wait/continue handshake and its errors.
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "devices/execute_control.h"
#include "devices_fixture.h"
#include "platform/exception.h"

namespace tarvik::devices {
namespace {

using testing::DevicesTest;
using ExecuteControlTest = DevicesTest;

// The message of the failure f raises.
const auto ErrorOf = ::tarvik::testing::MessageOf;

TEST_F(ExecuteControlTest, StepsWaitForTheirObjectAndRunAgainOnRequest) {
    int source = 0;  // the object the control waits for
    TExecuteControl control(&source);
    int idles = 0;
    std::vector<int> steps;
    control.OnIdle = [&](TExecuteControl&) { ++idles; };
    control.OnExecute = [&](TExecuteControl& c) {
        steps.push_back(static_cast<int>(steps.size()) + 1);
        if (steps.size() == 1) c.Wait(&source);  // asynchronous work started
        c.again = steps.size() < 3;              // stays executing until the third run
    };
    RunIdle();
    EXPECT_EQ(idles, 1);  // idle once, then asleep until Continue
    control.Execute(&source);  // continues the initial wait
    RunIdle();
    EXPECT_EQ(steps, std::vector<int>{1});
    EXPECT_TRUE(control.Executing());
    control.Continue(&source);
    for (int i = 0; i < 10; ++i) scheduler_.Step();  // idle without an awaited object runs on
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(control.Executing());
}

TEST_F(ExecuteControlTest, Errors) {
    int a = 0, b = 0;
    TExecuteControl control(&a);
    control.OnIdle = [](TExecuteControl& c) {
        if (!c.Waiting()) c.Wait(&c);  // park the idle task
    };
    EXPECT_EQ(ErrorOf([&] { control.Wait(&b); }), "TExecuteControl.Wait: already in wait state");
    EXPECT_EQ(ErrorOf([&] { control.Continue(&b); }), "TExecuteControl.Continue: waiting object missmatch");
    EXPECT_EQ(ErrorOf([&] { control.Execute(&b); }), "TExecuteControl.Continue: waiting object missmatch");
    control.Continue(&a);
    EXPECT_EQ(ErrorOf([&] { control.Continue(&a); }), "TExecuteControl.Continue: not in wait state");
    EXPECT_EQ(ErrorOf([&] { control.Wait(nullptr); }), "TExecuteControl.Wait: need a valid object reference");
    control.Execute(nullptr);
    EXPECT_EQ(ErrorOf([&] { control.Execute(nullptr); }), "TExecuteControl.Execute: not in idle state");
    std::string progress;
    control.OnMessage = [&](std::string_view text) { progress = text; };
    control.Message("Step 2 of 5");
    EXPECT_EQ(progress, "Step 2 of 5");
}

TEST_F(ExecuteControlTest, FailingStepIsLoggedAndEndsTheExecution) {
    TExecuteControl control;
    control.OnIdle = [](TExecuteControl& c) {
        if (!c.Waiting()) c.Wait(&c);
    };
    control.OnExecute = [](TExecuteControl& c) {
        c.Wait(&c);
        throw Exception("TFake.Load: file damaged");
    };
    RunIdle();
    control.Continue(&control);
    control.Execute(nullptr);
    RunIdle();
    EXPECT_TRUE(Logged("[0002] ***ERROR: TFake.Load: file damaged"));
    EXPECT_FALSE(control.Executing());
}

}  // namespace
}  // namespace tarvik::devices
