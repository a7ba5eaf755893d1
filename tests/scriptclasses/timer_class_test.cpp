// "Timer" on the 32-bit tick counter: its methods, and due times across 2^31 and 2^32 ms.
#include <gtest/gtest.h>

#include "scriptclasses/timer_class.h"
#include "script_class_fixture.h"

namespace tarvik::scriptclasses::testing {
namespace {

class TimerTest : public ScriptClassTest {};

TEST_F(TimerTest, MethodsInOrderAndAStartOfZero) {
    // Each reading of the fake clock moves it 1 ms: a timer started with 0 has expired by the
    // next reading.
    clock_.SetStepPerReading(1);
    EXPECT_EQ(Run("Timer /t exch def 0 t.Start t.IsExpired t.TicksToGo 0 lt"), "[S #1 #1 ] ");
    clock_.SetStepPerReading(0);
    EXPECT_EQ(Run("Timer /t exch def 100 t.Start t.IsExpired t.TicksToGo"), "[S #0 100 ] ");
}

TEST_F(TimerTest, DueTimesAcrossTheSignedAndTheUnsignedLimit) {
    const uint64_t limits[] = {uint64_t{1} << 31, uint64_t{1} << 32, (uint64_t{1} << 32) + (uint64_t{1} << 31)};
    for (uint64_t limit : limits) {
        SCOPED_TRACE(limit);
        clock_.Advance(limit - 50 - clock_.NowMs());
        TTickTimer timer;
        timer.Start(100);
        EXPECT_FALSE(timer.IsExpired());
        EXPECT_EQ(timer.TicksToGo(), 100);
        clock_.Advance(99);
        EXPECT_FALSE(timer.IsExpired());
        EXPECT_EQ(timer.TicksToGo(), 1);
        clock_.Advance(2);
        EXPECT_TRUE(timer.IsExpired());
        EXPECT_EQ(timer.TicksToGo(), -1);
    }
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
