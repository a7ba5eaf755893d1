// The module service's Qt windows on the offscreen platform: the message window keeps its details
// behind "Show Details...", the item selection groups items by interface and gives back the
// check boxes' states, Cancel changes nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>

#include "gui/configuration_windows.h"
#include "modules/import_warnings.h"
#include "offscreen_qt.h"

namespace tarvik::gui {
namespace {

// Each test gets its own QtConfigurationUI; the modal windows it opens are driven from timer
// callbacks queued by OnModal.
class ConfigurationWindowsTest : public ::testing::Test {
protected:
    // Runs once, so a QApplication on the offscreen platform exists before any widget is built.
    static void SetUpTestSuite() {
        EnsureOffscreenApplication();
    }
    // Runs `act` on the modal window that opens next.
    template <typename W>
    static void OnModal(std::function<void(W*)> act) {
        // A zero-delay single shot fires only once an event loop runs, which here is the modal
        // loop of the window opened after OnModal returns. OnModal must therefore be called before
        // the call that opens the window. It acts on the first visible top-level W it finds, or
        // records a failure.
        QTimer::singleShot(0, [act] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) return act(found);
            ADD_FAILURE() << "no window";
        });
    }
    QtConfigurationUI ui_;
};

TEST_F(ConfigurationWindowsTest, MessageWindowShowsTheTextAndKeepsTheDetails) {
    QString text, details;
    OnModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        details = box->detailedText();
        box->button(QMessageBox::No)->click();
    });
    const auto answer = ui_.ShowMessage(platform::TMsgDlgKind::Warning, "first\rsecond", "Tree:\rA\r",
                                        {platform::TMsgDlgButton::Yes, platform::TMsgDlgButton::No});
    EXPECT_EQ(answer, platform::TMsgDlgResult::No);
    // The "\r" line breaks passed in come out as "\n" in both the text and the details.
    EXPECT_EQ(text, "first\nsecond");
    EXPECT_EQ(details, "Tree:\nA\n");
}

TEST_F(ConfigurationWindowsTest, SelectionGroupsByInterfaceAndReturnsTheChecks) {
    std::vector<modules::TSelectableItem> items{{"Parameters", "System", true},
                                                {"Parameters", "Motion Control", true},
                                                {"Curves", "Curve 1", false}};
    std::vector<QString> groups;
    // Unchecks "Motion Control" and checks "Curve 1", then accepts; the expectations below require
    // exactly these two changes to be written back into items.
    OnModal<QtItemSelectionDialog>([&](QtItemSelectionDialog* dialog) {
        QTreeWidget* tree = dialog->Tree();
        for (int g = 0; g < tree->topLevelItemCount(); ++g) groups.push_back(tree->topLevelItem(g)->text(0));
        tree->topLevelItem(0)->child(1)->setCheckState(0, Qt::Unchecked);
        tree->topLevelItem(1)->child(0)->setCheckState(0, Qt::Checked);
        dialog->accept();
    });
    ASSERT_TRUE(ui_.SelectItems("Select the data to be exported.", items));
    // The groups follow the order in which each interface first occurs in items.
    EXPECT_EQ(groups, (std::vector<QString>{"Parameters", "Curves"}));
    EXPECT_TRUE(items[0].selected);
    EXPECT_FALSE(items[1].selected);
    EXPECT_TRUE(items[2].selected);

    // This dialog is rejected, so its unchecked box must not reach items, and SelectItems returns
    // false.
    OnModal<QtItemSelectionDialog>([](QtItemSelectionDialog* dialog) {
        dialog->Tree()->topLevelItem(0)->child(0)->setCheckState(0, Qt::Unchecked);
        dialog->reject();
    });
    EXPECT_FALSE(ui_.SelectItems("x", items));
    EXPECT_TRUE(items[0].selected);  // Cancel leaves the items as they were
}

TEST_F(ConfigurationWindowsTest, ImportLogWindowListsTheWarnings) {
    modules::TImportWarnings warnings;
    warnings.AddWarning(modules::TImpWarnKind::Change, "System\\Speed", "too big", 0x12);
    std::unique_ptr<QWidget> window(QtConfigurationUI::ShowImportWarnings(warnings));
    auto* tree = qobject_cast<QTreeWidget*>(window.get());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->windowTitle(), "Parameter Import Log");
    EXPECT_EQ(tree->headerItem()->text(0), "Parameter UPID");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // The code 0x12 is shown as four hex digits with an "h" suffix.
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "0012h");
    EXPECT_EQ(tree->topLevelItem(0)->text(2), "too big");
    // Leaves the deletion of the window to the unique_ptr alone.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
}

}  // namespace
}  // namespace tarvik::gui
