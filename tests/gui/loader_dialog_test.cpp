// The Qt loader dialog on the offscreen platform: its fields, the log scrolled to its last line
// and the button that reaches the core; the file dialog's filter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <memory>

#include "gui/file_filter.h"
#include "gui/loader_dialog.h"
#include "platform/app_context.h"
#include "platform/headless_ui.h"
#include "offscreen_qt.h"

namespace tarvik::gui {
namespace {

// Each test gets a headless user interface provided in the application context.
class LoaderDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Called once for the suite, before any test creates a widget.
        EnsureOffscreenApplication();
    }
    // Declared before ui_entry_, so it exists when provided and outlives the entry.
    platform::THeadlessUI ui_;
    // Taken out of the application context before what it names goes.
    platform::TContextEntry ui_entry_ = platform::Provide<platform::TUserInterface>(ui_);
};

TEST_F(LoaderDialogTest, ShowsActionProgressAndALogThatFollowsItsLastLine) {
    QtLoaderDialog dialog;
    int pressed = 0;
    dialog.OnButton = [&] { ++pressed; };
    dialog.Show("Load Hex-File");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), "Load Hex-File");
    dialog.SetActionText("Line Nr. 12");
    dialog.SetProgress(42);
    // 200 lines are more than the list shows, so the scroll bar's maximum is above zero. The
    // checks then prove that the list followed the last line.
    for (int i = 0; i < 200; ++i) dialog.AddLogLine("line " + std::to_string(i));
    // Lets queued layout and scrolling happen before the checks.
    QApplication::processEvents();
    EXPECT_EQ(dialog.Action()->text(), "Line Nr. 12");
    EXPECT_TRUE(dialog.Action()->isReadOnly());
    EXPECT_EQ(dialog.Progress()->value(), 42);
    EXPECT_EQ(dialog.Progress()->maximum(), 100);
    ASSERT_EQ(dialog.LogList()->count(), 200);
    EXPECT_EQ(dialog.LogList()->currentRow(), 199);
    EXPECT_EQ(dialog.LogList()->verticalScrollBar()->value(), dialog.LogList()->verticalScrollBar()->maximum());
    EXPECT_GT(dialog.LogList()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(dialog.Button()->text(), "Abort");
    // One click must reach OnButton exactly once.
    dialog.Button()->click();
    EXPECT_EQ(pressed, 1);
    dialog.SetButtonCaption("Close");
    EXPECT_EQ(dialog.Button()->text(), "Close");
    dialog.ClearLog();
    EXPECT_EQ(dialog.LogList()->count(), 0);
    QStringList labels;
    for (auto* label : dialog.findChildren<QLabel*>()) labels << label->text();
    EXPECT_EQ(labels, (QStringList{"Action:", "Progress:", "Log Window:"}));
    dialog.Hide();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(LoaderDialogTest, TheFileDialogFilterInQtsForm) {
    // Qt's form puts ";;" between the entries.
    EXPECT_EQ(QtFileFilter(loader::kHexFileFilter), "Hex-File (*.h86);;all files (*.*)");
}

}  // namespace
}  // namespace tarvik::gui
