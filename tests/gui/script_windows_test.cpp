// The script debugger's window and the "Script Tasks" window on a real Qt platform (offscreen,
// or Xvfb): a debugged script stepped with the buttons, its token highlighted, a breakpoint set
// by a click on a name, and a task aborted from the list. With TARVIK_SCREENSHOT set (the Xvfb
// run) the debugger window is saved there as a PNG while it is paused in the script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <cstdlib>
#include <memory>
#include <optional>

#include "gui/debugger_window.h"
#include "gui/script_tasks_window.h"
#include "platform/app_context.h"
#include "platform/clock.h"
#include "platform/headless_ui.h"
#include "platform/ui.h"
#include "runtime/runtime.h"
#include "runtime/scheduler.h"
#include "script/objects/refobj.h"
#include "scripttasks/script_debugger.h"
#include "scripttasks/script_task.h"
#include "support/temp_dir.h"

namespace tarvik::gui {
namespace {

// The application lives until the tests are over and goes before the exit handlers run: the
// pointing device that the synthetic clicks bring along must go with it.
class QtEnvironment : public ::testing::Environment {
public:
    // Creates the one QApplication on the first call and does nothing after that; each suite calls
    // it from SetUpTestSuite, so the application exists before any widget is built. Without
    // TARVIK_SCREENSHOT the offscreen platform is chosen, and it has to be set before the
    // QApplication is constructed.
    static void Ensure() {
        if (app_) return;
        if (!std::getenv("TARVIK_SCREENSHOT")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static because QApplication keeps referring to argc and argv for its whole life, and
        // locals would dangle once Ensure returns.
        static int argc = 1;
        static char name[] = "script_windows_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    static inline std::unique_ptr<QApplication> app_;
};
// Registered during static initialisation; gtest takes ownership of the environment and calls its
// TearDown after the last test.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

class ScriptWindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QtEnvironment::Ensure(); }
    // Installs the fake clock, builds the runtime, and makes the scheduler and the headless UI
    // findable through the application context. The factory makes every debugged task open a
    // QtDebuggerWindow, which the first test reaches through the task's debugger.
    ScriptWindowsTest() {
        platform::Clock::Install(&clock_);
        runtime_ = std::make_unique<runtime::TMxRuntime>();
        main_scheduler_entry_.emplace(platform::Provide<runtime::TMxScheduler>(scheduler_));
        ui_entry_.emplace(platform::Provide<platform::TUserInterface>(ui_));
        scripttasks::SetDebuggerViewFactory(
            [](scripttasks::TScriptDebugger& debugger) { return std::make_unique<QtDebuggerWindow>(debugger); });
    }
    // Undoes the constructor in reverse order: the tasks go first, while the factory, the object
    // pool, the context entries, the runtime and the clock set up for them are still there.
    ~ScriptWindowsTest() override {
        tasks_.clear();
        scripttasks::SetDebuggerViewFactory(nullptr);
        script::TRefObjManager::Instance().ReleasePool();
        ui_entry_.reset();
        main_scheduler_entry_.reset();
        runtime_.reset();
        platform::Clock::Install(nullptr);
    }
    // Task steps and window events until nothing is left to do.
    void Settle() {
        // At most 1000 scheduler steps, so the loop ends even if a task never leaves the
        // scheduler; the window events the steps posted are then handled once.
        for (int i = 0; i < 1000 && scheduler_.Count() > 0; ++i) scheduler_.Step();
        QApplication::processEvents();
    }
    // Writes the script into the temporary directory and loads it into a new task owned by tasks_.
    // The unique_ptr keeps the returned reference valid when later tasks grow the vector.
    scripttasks::TScriptTask& Task(const std::string& name, const std::string& text, bool debug) {
        dir_.Write(name, text);
        auto& task = *tasks_.emplace_back(std::make_unique<scripttasks::TScriptTask>());
        task.SetDebug(debug);
        task.LoadScript(dir_ / name);
        return task;
    }
    // A left click as two synchronous events at the viewport: the press holds LeftButton, the
    // release holds no button, and both carry the global position that matches the local one.
    static void Click(QWidget* viewport, QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QApplication::sendEvent(viewport, &release);
    }

    platform::FakeClock clock_;
    std::unique_ptr<runtime::TMxRuntime> runtime_;
    runtime::TMxScheduler scheduler_;
    platform::THeadlessUI ui_;
    tarvik::testing::TempDir dir_;
    std::vector<std::unique_ptr<scripttasks::TScriptTask>> tasks_;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> main_scheduler_entry_;
    std::optional<platform::TContextEntry> ui_entry_;
};

TEST_F(ScriptWindowsTest, DebuggerWindowStepsHighlightsAndSetsBreakpointsByClick) {
    // Its tokens in order are 1, 2, add, /total, exch, def, total, total and mul. Offsets count
    // from the opening bracket at 0.
    const std::string text = "[B 1 2 add\n  /total exch def\n  total total mul ]\n";
    scripttasks::TScriptTask& task = Task("debugged.sct", text, true);
    task.Start();
    Settle();
    auto& window = dynamic_cast<QtDebuggerWindow&>(task.Debugger()->View());
    const uint16_t id = task.GetBlock()->GetDbgInfo()->GetStorageID();
    ASSERT_TRUE(window.isVisible());
    ASSERT_EQ(window.Tabs()->count(), 1);
    EXPECT_EQ(window.Tabs()->tabText(0), "debugged.sct");
    QPlainTextEdit* editor = window.Editor(id);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toPlainText().toStdString(), text);
    EXPECT_EQ(window.HighlightedText(), "1") << "stopped before the first token";
    EXPECT_EQ(window.findChild<QLabel*>("State")->text(), "Paused");

    auto* step = window.findChild<QPushButton*>("Step");
    // Each click of Step moves exactly one token on from the paused 1: to 2, then add, then
    // /total.
    for (const char* next : {"2", "add", "/total"}) {
        step->click();
        Settle();
        EXPECT_EQ(window.HighlightedText(), next);
    }
    EXPECT_EQ(step->shortcut(), QKeySequence(Qt::Key_F11));
    EXPECT_EQ(window.findChild<QPushButton*>("StepOver")->shortcut(), QKeySequence(Qt::Key_F10));
    EXPECT_EQ(window.findChild<QPushButton*>("Run")->shortcut(), QKeySequence(Qt::Key_F5));

    // A click on the second "total" of the last line sets a breakpoint there.
    const int second_total = static_cast<int>(text.find("total mul"));
    QTextCursor cursor(editor->document());
    // second_total is 37, where the second total of the last line starts. The cursor one place
    // further, at 38, lies inside that word, so the centre of its rectangle hits the token, and
    // the breakpoint is stored at the token's start, 37.
    cursor.setPosition(second_total + 1);
    Click(editor->viewport(), editor->cursorRect(cursor).center());
    EXPECT_EQ(task.Debugger()->Breakpoints(id), std::vector<int32_t>{second_total});

    if (const char* screenshot = std::getenv("TARVIK_SCREENSHOT")) {
        window.resize(720, 400);
        Settle();
        const QImage image = window.grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(screenshot, "PNG"));
    }

    // Run goes through exch, def and the first total at 31, which has no breakpoint, and pauses
    // before the one at 37.
    window.findChild<QPushButton*>("Run")->click();
    Settle();
    EXPECT_EQ(window.HighlightedText(), "total") << "stopped at the breakpoint";
    EXPECT_EQ(window.findChild<QLabel*>("State")->text(), "Paused");
    // A second click at the same point toggles the breakpoint off, so the next Run goes on to the
    // end of the script.
    Click(editor->viewport(), editor->cursorRect(cursor).center());  // removes it again
    EXPECT_TRUE(task.Debugger()->Breakpoints(id).empty());
    window.findChild<QPushButton*>("Run")->click();
    Settle();
    EXPECT_EQ(task.GetState(), scripttasks::TScriptTaskState::Idle);
    EXPECT_EQ(window.findChild<QLabel*>("Message")->text(), "Script Finished!");
    EXPECT_EQ(window.HighlightedText(), "");
}

TEST_F(ScriptWindowsTest, ScriptTasksWindowListsTasksAndAbortsTheSelectedOne) {
    // The window is shown before the tasks exist; the Refresh after Settle fills the table with
    // both of them.
    QtScriptTasksWindow window;
    window.show();
    scripttasks::TScriptTask& sleeper = Task("sleeper.sct", "[B 100000 wait ]", false);
    // An unknown name ends this script at once. The checks below only need it to be Idle, with
    // column 2 showing the task's own message.
    scripttasks::TScriptTask& done = Task("done.sct", "[B nosuchname ]", false);
    sleeper.Start();
    done.Start();
    Settle();
    window.Refresh();
    QTableWidget* table = window.Table();
    int sleeper_row = -1;
    // Rows are found by the id in column 0, so the order of the rows is not relied on; column 1
    // holds the state and column 2 the message.
    for (int row = 0; row < table->rowCount(); ++row) {
        const int id = table->item(row, 0)->text().toInt();
        if (id == sleeper.GetID()) {
            sleeper_row = row;
            EXPECT_EQ(table->item(row, 1)->text(), "Run");
        }
        if (id == done.GetID()) {
            EXPECT_EQ(table->item(row, 1)->text(), "Idle");
            EXPECT_EQ(table->item(row, 2)->text().toStdString(), done.GetMessage());
        }
    }
    ASSERT_GE(sleeper_row, 0);
    table->setCurrentCell(sleeper_row, 0);
    window.findChild<QPushButton*>("Abort")->click();
    Settle();
    EXPECT_EQ(sleeper.GetState(), scripttasks::TScriptTaskState::Idle);
    EXPECT_EQ(sleeper.GetMessage(), "script task aborted");
    EXPECT_EQ(table->item(sleeper_row, 2)->text(), "script task aborted");
}

}  // namespace
}  // namespace tarvik::gui
