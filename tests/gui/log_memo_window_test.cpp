// The Qt log window of the "LogMemo" class on the offscreen platform: a top-level "Script window"
// whose lines go to the visible text area, rich text keeping each part's font, the status bar,
// the progress panel, the bounds, and a close by hand reported instead of done.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextEdit>

#include "gui/log_memo_window.h"
#include "offscreen_qt.h"

namespace tarvik::gui {
namespace {

class LogMemoWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureOffscreenApplication();
    }
};

TEST_F(LogMemoWindowTest, PlainLinesStatusAndProgress) {
    QtLogMemoWindow w;
    EXPECT_TRUE(w.isWindow());
    EXPECT_EQ(w.windowTitle(), "Script window");
    w.Show();
    w.AddLine("first");
    w.AddLine("second");
    w.AddToLine(" and more");
    EXPECT_EQ(w.PlainText()->toPlainText(), "first\nsecond and more");
    w.SetStatusMessage("Writing");
    w.ShowProgressPanel(true);
    w.SetActionText("Erasing");
    w.SetProgress(40);
    QApplication::processEvents();
    EXPECT_TRUE(w.ProgressPanel()->isVisible());
    EXPECT_EQ(w.ActionLabel()->text(), "Erasing");
    EXPECT_EQ(w.ProgressBar()->value(), 40);
    EXPECT_NE(w.StatusBar()->findChild<QLabel*>()->text().indexOf("Writing"), -1);
    w.ShowStatusBar(false);
    EXPECT_FALSE(w.StatusBar()->isVisible());
    w.SetBounds({30, 40, 500, 300});
    EXPECT_EQ(w.Bounds().width, 500);
    EXPECT_EQ(w.Bounds().height, 300);
    w.Clear();
    EXPECT_TRUE(w.PlainText()->toPlainText().isEmpty());
}

TEST_F(LogMemoWindowTest, RichTextKeepsEachPartsFont) {
    QtLogMemoWindow w;
    w.SetUseRichText(true);
    EXPECT_TRUE(w.RichText()->isVisibleTo(&w));
    EXPECT_FALSE(w.PlainText()->isVisibleTo(&w));
    w.SetFont({"Courier New", 10, "B", 0x0000FF});  // bold, red
    w.AddLine("alarm");
    w.SetFont({"Courier New", 10, "", 0});
    w.AddToLine(" cleared");
    w.AddLine("next");
    const QTextBlock first = w.RichText()->document()->firstBlock();
    EXPECT_EQ(first.text(), "alarm cleared");
    QTextCursor at(first);
    at.setPosition(first.position() + 1);
    EXPECT_TRUE(at.charFormat().font().bold());
    EXPECT_EQ(at.charFormat().foreground().color(), QColor(255, 0, 0));
    at.setPosition(first.position() + 8);
    EXPECT_FALSE(at.charFormat().font().bold());
    EXPECT_EQ(first.next().text(), "next");
    EXPECT_TRUE(w.PlainText()->toPlainText().isEmpty());  // the plain area got nothing
}

TEST_F(LogMemoWindowTest, ACloseByHandIsReportedNotDone) {
    QtLogMemoWindow w;
    w.Show();
    int closes = 0;
    w.OnUserClose = [&] { ++closes; };
    EXPECT_FALSE(w.close());
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(w.isVisible());
}

}  // namespace
}  // namespace tarvik::gui
