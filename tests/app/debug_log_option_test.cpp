// -DebugLog through to the file: the lines the filters allow, as the debug window shows them.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "app/command_line.h"
#include "app/debug_log_option.h"
#include "platform/files.h"

namespace tarvik::app {
namespace {

TEST(DebugLogOptionTest, OptionOpensTheHeadlessWindowOnItsFile) {
    tarvik::testing::TempDir dir;
    debuglog::TDebugManager manager;
    EXPECT_EQ(OpenDebugLogWindow(manager, ParseCommandLine({"-NoForm"}, false)), nullptr);
    {
        auto window = OpenDebugLogWindow(manager, ParseCommandLine({"-DebugLog:" + (dir / "run.log")}, false));
        ASSERT_NE(window, nullptr);
        manager.WriteLine(0x0203, "status response");
        debuglog::LogInfo("started");
    }
    EXPECT_EQ(dir.Read("run.log"), "[0000] ***INFO: started\n");
    EXPECT_THROW(OpenDebugLogWindow(manager, ParseCommandLine({"-DebugLog:" + (dir / "no/such/dir.log")}, false)),
                 platform::EInOutError);
}

}  // namespace
}  // namespace tarvik::app
