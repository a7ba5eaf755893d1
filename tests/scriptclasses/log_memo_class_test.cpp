// "LogMemo" with the headless window: every method in order, what the window was told, the echo
// on the error stream under the caption, the getters after Close, Remain, and a close by hand
// that hides the window or aborts the task that asked for it (and nothing once it has ended).
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "ui/headless_log_memo_window.h"
#include "script_class_fixture.h"
#include "scriptclasses/log_memo_class.h"

namespace tarvik::scriptclasses::testing {
namespace {

class LogMemoTest : public ScriptClassTest {
protected:
    LogMemoTest() {
        ui::SetLogMemoWindowFactory([this] {
            auto window = std::make_unique<ui::THeadlessLogMemoWindow>(&echo_);
            windows_.push_back(window.get());
            return window;
        });
    }
    ~LogMemoTest() override { ui::SetLogMemoWindowFactory(nullptr); }

    std::ostringstream echo_;
    std::vector<ui::THeadlessLogMemoWindow*> windows_;  // made so far, in order
};

TEST_F(LogMemoTest, MethodsInIndexOrder) {
    const char* names[] = {"Log", "Clear", "Show", "Hide", "SetCaption", "GetCaption", "SetFontName", "GetFontName",
                           "SetFontSize", "GetFontSize", "SetFontStyle", "GetFontStyle", "SetSize", "GetSize",
                           "SetPosition", "GetPosition", "Remain", "Close", "ShowStatusBar", "SetStatusMsg",
                           "ShowProgressPanel", "SetActionText", "SetProgress", "AbortScriptOnWindowClose",
                           "AddToLine", "SetUseRichEdit", "SetFontColor", "GetFontColor"};
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(names)); ++i)
        EXPECT_EQ(LogMemoScriptClass().GetMethodName(i), names[i]) << i;
    EXPECT_EQ(LogMemoScriptClass().GetMethodName(std::size(names)), "");
}

TEST_F(LogMemoTest, TheWindowShowsWhatTheScriptTellsIt) {
    const std::string out = Run(
        "LogMemo /m exch def "
        "'Install' m.SetCaption 'one' m.Log 'two' m.Log ' more' m.AddToLine "
        "true m.ShowProgressPanel 'Erasing' m.SetActionText 40 m.SetProgress 'busy' m.SetStatusMsg "
        "'Arial' m.SetFontName 12 m.SetFontSize 'xsUbq' m.SetFontStyle 255 m.SetFontColor "
        "640 480 m.SetSize 10 20 m.SetPosition "
        "m.GetCaption m.GetFontName m.GetFontSize m.GetFontStyle m.GetFontColor m.GetSize m.GetPosition");
    EXPECT_EQ(out, "[S 'Install' 'Arial' 12 'BUS' 255 640 480 10 20 ] ");
    ASSERT_EQ(windows_.size(), 1u);
    const ui::THeadlessLogMemoWindow& w = *windows_[0];
    EXPECT_EQ(w.Lines(false), (std::vector<std::string>{"one", "two more"}));
    EXPECT_TRUE(w.ProgressPanelShown());
    EXPECT_EQ(w.ActionText(), "Erasing");
    EXPECT_EQ(w.Progress(), 40);
    EXPECT_EQ(w.StatusMessage(), "busy");
    EXPECT_EQ(w.Font().color, 255);
    // A line added to is written again whole.
    EXPECT_EQ(echo_.str(), "Install: one\nInstall: two\nInstall: two more\nInstall: Action: Erasing\n"
                           "Install: Progress: 40\n"
                           "Install: Status: busy\n");
}

TEST_F(LogMemoTest, RichTextHasItsOwnLinesAndClearEmptiesTheVisibleArea) {
    Run("LogMemo /m exch def 'plain' m.Log true m.SetUseRichEdit 'rich' m.Log m.Clear 'again' m.Log");
    ASSERT_EQ(windows_.size(), 1u);
    EXPECT_EQ(windows_[0]->Lines(false), std::vector<std::string>{"plain"});
    EXPECT_EQ(windows_[0]->Lines(true), std::vector<std::string>{"again"});
}

// After Close the setters still take their operands and the getters push '' or 0, so the stack
// stays as the script expects.
TEST_F(LogMemoTest, AfterCloseTheMethodsKeepTheStackBalanced) {
    EXPECT_EQ(Run("LogMemo /m exch def m.Close 'x' m.Log 5 m.SetProgress 1 2 m.SetSize true m.ShowStatusBar "
                  "m.GetCaption m.GetFontName m.GetFontSize m.GetFontStyle m.GetFontColor m.GetSize m.GetPosition"),
              "[S '' '' 0 '' 0 0 0 0 0 ] ");
    EXPECT_EQ(echo_.str(), "");  // the window went at Close, before anything was logged
}

TEST_F(LogMemoTest, AWindowGoesWithItsObjectUnlessRemainWasCalled) {
    Run("LogMemo pop");  // its window is gone with it
    // Defined in a dictionary that goes at its end, so that nothing refers to the object then.
    EXPECT_EQ(Run("0 dict begin LogMemo /m exch def 'kept' m.Log m.Remain end"), "[S ] ");
    ASSERT_EQ(windows_.size(), 2u);
    EXPECT_EQ(windows_[1]->Lines(false), std::vector<std::string>{"kept"});  // still there to read
    EXPECT_TRUE(windows_[1]->Visible());
    windows_[1]->UserClose();
    EXPECT_FALSE(windows_[1]->Visible());
}

TEST_F(LogMemoTest, ACloseByHandHidesTheWindowOrAbortsTheTask) {
    scripttasks::TScriptTask& hides = Start("LogMemo /m exch def 'a' m.Log 1000000 wait 'b' m.Log");
    ASSERT_TRUE(hides.IsActive());
    windows_[0]->UserClose();
    RunIdle();
    EXPECT_FALSE(windows_[0]->Visible());
    EXPECT_TRUE(hides.IsActive());
    hides.Abort();
    RunIdle();

    scripttasks::TScriptTask& aborts = Start("LogMemo /m exch def true m.AbortScriptOnWindowClose 1000000 wait 'b' m.Log");
    ASSERT_TRUE(aborts.IsActive());
    windows_[1]->UserClose();
    RunIdle();
    EXPECT_FALSE(aborts.IsActive());
    EXPECT_TRUE(aborts.GetError());
    EXPECT_EQ(windows_[1]->Lines(false).size(), 0u);
}

TEST_F(LogMemoTest, ACloseByHandAfterTheTaskEndedAbortsNothing) {
    scripttasks::TScriptTask& first = Start("LogMemo dup /m exch def true m.AbortScriptOnWindowClose m.Remain");
    EXPECT_FALSE(first.IsActive());
    scripttasks::TScriptTask& second = Start("1000000 wait");
    ASSERT_TRUE(second.IsActive());
    windows_[0]->UserClose();  // the window remained; its task has ended
    RunIdle();
    EXPECT_TRUE(second.IsActive());
    second.Abort();
    RunIdle();
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
