// The Qt login dialog on the offscreen platform: it stays open on the core's check errors and
// closes with OK once the check passes; the model keeps what was chosen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "gui/debug_window.h"
#include "gui/login_dialog.h"
#include "platform/app_context.h"
#include "platform/headless_ui.h"
#include "shell/login_checks.h"
#include "offscreen_qt.h"

namespace tarvik::gui {
namespace {

class GuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureOffscreenApplication();
    }
    platform::THeadlessUI ui_;
    // Taken out of the application context before what it names goes.
    platform::TContextEntry ui_entry_ = platform::Provide<platform::TUserInterface>(ui_);
};

TEST_F(GuiTest, LoginDialogStaysOpenOnUnknownIdAndWrongPassword) {
    QtLoginDialog dialog;
    ui::TLoginDialogModel model;
    model.ports = {{"COM1", "COM1"}, {"COM2", "Second port"}};
    model.SelectPortByName("COM2");
    model.password = "old";
    auto* id = dialog.findChild<QLineEdit*>("LoginId");
    auto* password = dialog.findChild<QLineEdit*>("Password");
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    std::vector<bool> visible;
    std::string password_when_shown;
    QTimer::singleShot(0, [&] {
        password_when_shown = password->text().toStdString();
        id->setText("GUEST");
        ok->click();
        visible.push_back(dialog.isVisible());
        id->setText("developer");
        password->setText("wrong");
        ok->click();
        visible.push_back(dialog.isVisible());
        EXPECT_EQ(password->selectedText(), "wrong");
        password->setText("rudadado");
        ok->click();
    });
    ASSERT_TRUE(dialog.ShowModal(model, shell::CheckLoginDialog));
    EXPECT_EQ(password_when_shown, "");
    EXPECT_EQ(visible, (std::vector<bool>{true, true}));
    ASSERT_EQ(ui_.MessageBoxCalls().size(), 2u);
    EXPECT_EQ(ui_.MessageBoxCalls()[0].text, "Unknown login ID!");
    EXPECT_EQ(ui_.MessageBoxCalls()[1].text, "Wrong password!");
    EXPECT_EQ(model.login_id, "developer");
    EXPECT_EQ(model.SelectedPortName(), "COM2");
}

}  // namespace
}  // namespace tarvik::gui

namespace tarvik::gui {
namespace {

TEST_F(GuiTest, DebugWindowShowsLinesWhileOpenAndDropsTheOldestWhenFull) {
    debuglog::TDebugManager manager;
    QtDebugWindow window(manager);
    debuglog::LogInfo("before");  // not shown: the window is closed
    window.show();
    debuglog::LogInfo("first");
    for (int i = 0; i < QtDebugWindow::kCapacityLines; ++i) manager.WriteLine(0x10, "line");
    EXPECT_EQ(window.LineCount(), QtDebugWindow::kCapacityLines);
    window.hide();
    EXPECT_EQ(manager.GetTextArea(), nullptr);
    debuglog::LogInfo("after");
    EXPECT_EQ(window.LineCount(), QtDebugWindow::kCapacityLines);
}

}  // namespace
}  // namespace tarvik::gui
