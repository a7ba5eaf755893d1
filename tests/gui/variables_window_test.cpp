// The "Variables" window in the whole application on the simulated controller, opened through
// Services > "&Variables": a section the service swaps for another in one change leaves the
// section list for the new one; a text the item refuses is typed into a value cell and its message
// shows at the cell and under the table, the item unchanged; a good text is written with "Write"
// (the set-block telegram in the controller's transcript) and read back; the mode selector shows
// the value in another mode. Then the motor: "Demo motion" set by typing TRUE into its cell, and
// with the periodic refresh on the actual position changes from one reading to the next. The
// window is saved as a PNG (TARVIK_SCREENSHOT, else gui_variables_window.png in the build folder).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <set>

#include "devices/device_manager.h"
#include "gui/gui_front_end.h"
#include "gui/project_window.h"
#include "gui/variables_window.h"
#include "scope/osci_client.h"
#include "scope/osci_service.h"
#include "gui_login.h"
#include "gui_program.h"
#include "shell/login_task.h"
#include "sim/wire/pty_runner.h"
#include "variables/variable_service.h"
#include "variables/variables_view_model.h"

namespace tarvik::gui {
namespace {

using variables::TVarColumn;

// Types text into a cell as a user does: the cell's editor opened, the text put in, Enter.
void TypeIntoCell(QTableView& table, int row, TVarColumn column, const QString& text) {
    // The current index is set before edit opens the editor, so the edited cell is also the
    // selected one. indexWidget then returns the editor the view opened for that index.
    const QModelIndex index = table.model()->index(row, static_cast<int>(column));
    table.setCurrentIndex(index);
    table.edit(index);
    QWidget* editor = table.indexWidget(index);
    // An ASSERT here ends only this helper; the caller goes on, and its own later checks fail.
    ASSERT_NE(editor, nullptr) << "no editor opened";
    // Either kind of editor is handled: a line edit takes the text as it is, and a combo box
    // selects the entry with that text.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setText(text);
    else if (auto* box = qobject_cast<QComboBox*>(editor)) box->setCurrentText(text);
    // Return is sent straight to the editor, as a user's Enter would be, so that the delegate
    // commits the text.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    // The delegate commits and closes on a queued call; the closed editor goes at once, so that
    // the cell can be edited again.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(table.indexWidget(index), nullptr) << "the editor stayed open";
}

TEST(VariablesWindow, EntryInPlaceWriteReadAndTheMotorWatched) {
    const char* screenshot_env = std::getenv("TARVIK_SCREENSHOT");
    // Without the variable the PNG still goes to a fixed file one level above the binary
    // directory, so every run leaves a picture.
    const std::string screenshot =
        screenshot_env ? screenshot_env : std::string(TARVIK_BIN_DIR) + "/../gui_variables_window.png";
    GuiProgram app(!screenshot_env);
    auto& program = app.program;

    sim::SimOptions options;
    options.transcript = (program.Path() / "transcript.txt").string();
    // No faults are set, so every write in this test is expected to be taken; the transcript file
    // collects the telegrams that are checked at the end.
    sim::SimRunner controller(options);

    std::ostringstream out, err;
    QtFrontEnd front_end(out, err);
    ASSERT_TRUE(front_end.Start({"-NoAuto"}, program / "tarvik", {{"COM1", controller.Path()}})) << err.str();

    // The phases run in this order, one step per timer turn. A phase that returns without changing
    // phase is tried again on the next turn.
    enum class Phase { WaitWindow, WaitService, Open, SwapSections, SwapSeen, Entry, WaitWrite, Motor, WaitDemo, Watch, WatchList, WatchRead, WatchGone, Done } phase = Phase::WaitWindow;
    VariablesWindow* window = nullptr;
    variables::TVariablesViewModel* model = nullptr;
    QTableView* table = nullptr;
    std::string failure;
    // Everything the driver observes is only stored here; the checks run after Exec returns.
    struct Seen {
        std::string refused_message, label, tooltip, value_after_refusal;
        std::string written_state, value_written, value_dec;
        std::set<std::string> positions;
        int cycles_at_watch = 0;
        std::string recorded;  // the oscilloscope's channels after "Record in Oscilloscope"
        std::string status;
        std::string watched;  // the velocity's value in the watch list after a read
    } seen;
    QImage image;
    // turns counts timer turns of 20 ms, so the limit of 2000 turns below gives about 40 s.
    // swap_turn keeps the turn of the section swap for its grace period.
    int turns = 0;
    int swap_turn = 0;
    QTimer driver;
    driver.setInterval(20);
    // Closing the first project window ends Exec, so a failure in any phase stops the event loop,
    // and its reason is then asserted to be empty.
    auto fail = [&](const std::string& why) {
        failure = why;
        phase = Phase::Done;
        front_end.Windows().Windows().front()->close();
    };
    bool driving = false;  // typing runs the event loop, which may time the driver out again
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (phase == Phase::Done || driving) return;
        driving = true;
        // Clears the flag on every return path of the lambda, including fail and the early returns
        // of the waits.
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{driving};
        // The phase number is the enumerator's position, 0 for WaitWindow, so the message tells
        // where the run stalled.
        if (++turns > 2000) return fail("timed out in phase " + std::to_string(static_cast<int>(phase)));
        devices::TDeviceManager& devices = front_end.App().DeviceManager();
        switch (phase) {
            case Phase::WaitWindow:
                if (!ReadyForLogin(front_end)) return;
                // A "SERVICE" login, which may write what a user may not.
                phase = Phase::WaitService;
                LogInThroughDialog(front_end, "service");
                return;
            case Phase::WaitService: {
                if (!devices.DeviceExists("BOX1")) return;
                variables::TVariableService* service = variables::FindVariableService(devices.GetDevice("BOX1"));
                // Waits until BOX1 exists and its variable service has started; only then are the
                // item and the directory added.
                if (!service || service->State() != devices::TServiceState::Started) return;
                // A user's address item in RAM the motor leaves alone.
                service->Provider().BeginUpdate();
                auto& item = service->AddItem(*service->FindDir("User Defined"), "Counter", "Counter",
                                              variables::TAddressing::ByAddress, -1, "UInt16");
                item.Address.address = 0x0100;
                service->CreateDir("Scratch A", "Scratch A", variables::TDirKind::User, 3);
                service->Provider().EndOfUpdate();
                phase = Phase::Open;
                return;
            }
            case Phase::Open: {
                ProjectWindow* project = front_end.Windows().Windows().front();
                project->Refresh();
                auto* menu = project->menuBar()->findChild<QMenu*>("Services");
                if (!menu) return fail("no Services menu");
                // The signal is emitted by hand, as an opening menu would emit it, before the
                // action's enabled state is read.
                Q_EMIT menu->aboutToShow();
                QAction* open = menu->findChild<QAction*>("VariableService");
                if (!open || !open->isEnabled()) return fail("Services > Variables missing or disabled");
                open->trigger();
                // The Variables window is found as a child of the project window; its model and
                // table serve every later phase.
                window = project->findChild<VariablesWindow*>();
                if (!window || !window->Model()) return fail("no Variables window");
                model = window->Model();
                table = window->Table();
                auto* sections = window->findChild<QComboBox*>("Sections");
                // Sections carry the section name as item data, so findData picks an entry by its
                // name.
                sections->setCurrentIndex(sections->findData("User Defined"));
                if (model->SelectedSection() != "User Defined" || model->FindRow("Counter") < 0)
                    return fail("the user section's item is not shown");
                phase = Phase::SwapSections;
                return;
            }
            case Phase::SwapSections: {
                // One section goes and another comes in one change: the list keeps its length.
                variables::TVariableService& service = *variables::FindVariableService(devices.GetDevice("BOX1"));
                service.Provider().BeginUpdate();
                // The delete and the create sit inside one update, so the views get a single
                // change in which one section goes and another comes.
                service.DeleteDir("Scratch A");
                service.CreateDir("Scratch B", "Scratch B", variables::TDirKind::User, 3);
                service.Provider().EndOfUpdate();
                swap_turn = turns;
                phase = Phase::SwapSeen;
                return;
            }
            case Phase::SwapSeen: {
                auto* sections = window->findChild<QComboBox*>("Sections");
                const bool shown = sections->findData("Scratch B") >= 0 && sections->findData("Scratch A") < 0;
                // The combo box may catch up a few turns later. 25 turns, about half a second
                // after the swap, are allowed before the test fails.
                if (!shown && turns < swap_turn + 25) return;
                if (!shown) return fail("the section list still shows the deleted section");
                // The swap must not move the selection away from User Defined, which the Entry
                // phase relies on for the Counter row.
                if (sections->currentData().toString() != "User Defined") return fail("the selected section changed");
                phase = Phase::Entry;
                return;
            }
            case Phase::Entry: {
                const int row = model->FindRow("Counter");
                // 12345h is 74565, above the UInt16 maximum of 65535, so the text is refused with
                // a message and the item keeps 0000h.
                TypeIntoCell(*table, row, TVarColumn::Value, "12345h");
                seen.refused_message = model->RowMessage(row);
                seen.label = window->findChild<QLabel*>("Message")->text().toStdString();
                seen.tooltip = table->model()
                                   ->index(row, static_cast<int>(TVarColumn::Value))
                                   .data(Qt::ToolTipRole)
                                   .toString()
                                   .toStdString();
                seen.value_after_refusal = model->RowItem(row).GetDisplayString();
                if (seen.refused_message.empty()) return fail("the refused text left no message");
                // 04D2 is 1234 and fits. It is staged, not yet written, so exactly one staged
                // entry must exist before Write sends it.
                TypeIntoCell(*table, row, TVarColumn::Value, "04D2");
                if (model->StagedCount() != 1) return fail("the good text was not staged: " + model->RowMessage(row));
                window->findChild<QPushButton*>("Write")->click();
                phase = Phase::WaitWrite;
                return;
            }
            case Phase::WaitWrite: {
                // Busy stays true while the write runs. The row then shows 04D2h, and switching
                // the mode column to DEC shows the same value as 1234.
                if (model->Busy()) return;
                const int row = model->FindRow("Counter");
                seen.written_state = model->RowMessage(row);
                seen.value_written = model->CellText(row, TVarColumn::Value);
                TypeIntoCell(*table, row, TVarColumn::Mode, "DEC");
                seen.value_dec = model->CellText(row, TVarColumn::Value);
                phase = Phase::Motor;
                return;
            }
            case Phase::Motor: {
                auto* sections = window->findChild<QComboBox*>("Sections");
                // Section 6090 must hold 6030, written TRUE to start the demo motion, and 6007,
                // the actual position watched later.
                const int motion = sections->findData("6090");
                if (motion < 0) return fail("no section 6090 (Motion)");
                sections->setCurrentIndex(motion);
                const int demo = model->FindRow("6030");
                if (demo < 0 || model->FindRow("6007") < 0) return fail("6030 or 6007 missing");
                TypeIntoCell(*table, demo, TVarColumn::Value, "TRUE");
                if (model->StagedCount() != 1) return fail("TRUE not staged: " + model->RowMessage(demo));
                window->findChild<QPushButton*>("Write")->click();
                phase = Phase::WaitDemo;
                return;
            }
            case Phase::WaitDemo:
                if (model->Busy()) return;
                if (model->RowMessage(model->FindRow("6030")) != variables::kVarWritten)
                    return fail("demo motion not written: " + model->RowMessage(model->FindRow("6030")));
                // The interval is set before the periodic refresh is switched on, and CyclesDone
                // at that moment is the baseline for counting refresh cycles.
                window->findChild<QSpinBox*>("Interval")->setValue(100);
                window->findChild<QCheckBox*>("Periodic")->setChecked(true);
                seen.cycles_at_watch = model->CyclesDone();
                phase = Phase::Watch;
                return;
            case Phase::Watch: {
                // Each turn adds the position text shown at that moment. The set keeps only
                // distinct values, and after eight cycles past the baseline at least three are
                // expected if the motor moved.
                seen.positions.insert(model->CellText(model->FindRow("6007"), TVarColumn::Value));
                if (model->CyclesDone() < seen.cycles_at_watch + 8) return;
                window->findChild<QCheckBox*>("Periodic")->setChecked(false);
                // The velocity recorded by the oscilloscope from the table's context menu.
                window->RecordInOscilloscope(model->FindRow("6009"));
                if (scope::TOsciService* osci = scope::FindOsciService(front_end.App().DeviceManager().GetDevice("BOX1")))
                    for (int c = 0; c < osci->Client(0).ChannelCount(); ++c)
                        if (osci->Client(0).Settings().Channel(c).ChannelOn)
                            seen.recorded += osci->Client(0).Settings().Channel(c).VarName + " ";
                seen.status = window->findChild<QLabel*>("Status")->text().toStdString();
                // The velocity watched in a list of its own.
                window->AddToWatchList(model->FindRow("6009"), "Watch");
                if (!window->Message().isEmpty()) return fail(window->Message().toStdString());
                phase = Phase::WatchList;
                return;
            }
            case Phase::WatchList: {
                // Offered once the service told its views.
                auto* sections = window->findChild<QComboBox*>("Sections");
                // This phase is retried each turn until the entry exists; the list is then
                // selected and read.
                if (sections->findData("Watch") < 0) return;
                sections->setCurrentIndex(sections->findData("Watch"));
                if (model->FindRow("6009") < 0) return fail("the watch list lacks the velocity");
                window->findChild<QPushButton*>("Read")->click();
                phase = Phase::WatchRead;
                return;
            }
            case Phase::WatchRead: {
                if (model->Busy()) return;
                seen.watched = model->CellText(model->FindRow("6009"), TVarColumn::Value);
                image = window->grab().toImage();
                // The picture is taken after the read, with the watch list shown, and saved
                // whether or not TARVIK_SCREENSHOT is set.
                image.save(QString::fromStdString(screenshot), "PNG");
                window->RemoveFromWatchList(model->FindRow("6009"));
                phase = Phase::WatchGone;
                return;
            }
            case Phase::WatchGone:
                // The row may stay for some turns after RemoveFromWatchList; closing waits until
                // the model no longer has it.
                if (model->FindRow("6009") >= 0) return;
                phase = Phase::Done;
                front_end.Windows().Windows().front()->close();  // the last window: the program closes
                return;
            case Phase::Done: return;
        }
    });
    driver.start();
    front_end.Exec();
    ASSERT_EQ(failure, "") << err.str();
    EXPECT_EQ(seen.refused_message, "Value out of 16 bit integer range!");
    EXPECT_EQ(seen.label, seen.refused_message) << "the message under the table";
    EXPECT_EQ(seen.tooltip, seen.refused_message) << "the message at the cell";
    EXPECT_EQ(seen.value_after_refusal, "0000h") << "a refused text leaves the item alone";
    EXPECT_EQ(seen.written_state, variables::kVarWritten);
    EXPECT_EQ(seen.value_written, "04D2h");
    EXPECT_EQ(seen.value_dec, "1234");
    // positions is a set, so three entries mean three different readings of 6007 during the eight
    // refresh cycles.
    EXPECT_GE(seen.positions.size(), 3u) << "the actual position did not move while the demo motion ran";
    EXPECT_EQ(seen.recorded, "6007 6009 ");
    EXPECT_NE(seen.watched, "") << "the watch list's copy was read";
    EXPECT_NE(seen.status.find("channel 2 of the oscilloscope 'Default' records Actual Velocity"), std::string::npos)
        << seen.status;
    const std::string transcript = program.Read("transcript.txt");
    // D2 04 is 0x04D2, which is 1234, with its low byte first.
    EXPECT_NE(transcript.find(" in 31 00 01 00 00 D2 04\n"), std::string::npos) << "the write of 1234 to 0100";
    // 8E 17 is 0x178E, which is 6030, low byte first; likewise 77 17 in the read below is 0x1777,
    // which is 6007.
    EXPECT_NE(transcript.find(" in 89 01 8E 17 01 00\n"), std::string::npos) << "6030 written TRUE";
    EXPECT_NE(transcript.find(" in 88 01 77 17\n"), std::string::npos) << "6007 read";
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(Colours(image, 6), 6) << "the window looks blank";
}

}  // namespace
}  // namespace tarvik::gui
