// The headless debug window: -DebugLog's file and standard error get the filtered lines exactly
// as the debug window shows them.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "debuglog/headless_debug_window.h"
#include "platform/files.h"

namespace tarvik::debuglog {
namespace {

// The file already holds a line from an earlier run, and the window appends to it. The expected
// text shows the 0x0103 status request left out by the filter, while the 0x0188 line and the
// warning (shown as [0001]) pass through.
TEST(HeadlessDebugWindowTest, AppendsFilteredLinesToTheFile) {
    tarvik::testing::TempDir dir;
    dir.Write("debug.log", "earlier run\n");
    TDebugManager manager;
    {
        THeadlessDebugWindow window(manager, dir / "debug.log");
        manager.WriteLine(0x0103, "status request");
        manager.WriteLine(0x0188, "read");
        LogWarning("careful");
    }
    // This line is written after the window's scope ended, so it must not reach the file.
    manager.WriteLine(0x0188, "after the window closed");
    EXPECT_EQ(dir.Read("debug.log"), "earlier run\n[0188] read\n[0001] ***WARNING: careful\n");
}

TEST(HeadlessDebugWindowTest, DashWritesToStandardError) {
    TDebugManager manager;
    // "-" names standard error instead of a file path.
    THeadlessDebugWindow window(manager, "-");
    ::testing::internal::CaptureStderr();
    LogError("to stderr");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[0002] ***ERROR: to stderr\n");
}

TEST(HeadlessDebugWindowTest, UnopenableFileRaisesAndLeavesNoWindow) {
    tarvik::testing::TempDir dir;
    TDebugManager manager;
    // The temp dir never gets a "missing" subdirectory, so opening fails. The failed construction
    // must leave the manager without a text area.
    EXPECT_THROW(THeadlessDebugWindow(manager, dir / "missing/debug.log"), platform::EInOutError);
    EXPECT_EQ(manager.GetTextArea(), nullptr);
}

}  // namespace
}  // namespace tarvik::debuglog
