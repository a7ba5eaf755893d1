// The oscilloscope window in the whole application on the simulated controller: Services >
// "&Oscilloscope" selects the "Oscilloscopes\Default" node, which shows the window; with the
// motor's demo motion running, "Start" records its position and velocity, triggered on the
// velocity rising through 1.5 mm/s with a pretrigger; the graph, the trigger mark, "Fit", the
// cursors and "Export CSV..." work on the recording. With TARVIK_SCREENSHOT set (the Xvfb run)
// the window is saved as a PNG, and the settings dialog beside it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointingDevice>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "devices/device_manager.h"
#include "gui/gui_front_end.h"
#include "gui/osci_plot.h"
#include "gui/osci_settings_dialog.h"
#include "gui/osci_window.h"
#include "gui/project_window.h"
#include "gui_login.h"
#include "gui_program.h"
#include "scope/chan_data.h"
#include "scope/osci_client.h"
#include "scope/osci_service.h"
#include "shell/login_task.h"
#include "sim/wire/pty_runner.h"
#include "support/temp_dir.h"
#include "talk/talk_interface.h"
#include "talk/talk_interface_factory.h"

namespace tarvik::gui {
namespace {

TEST(OsciWindowSession, RecordsTheDemoMotionTriggeredAndExportsIt) {
    const char* screenshot = std::getenv("TARVIK_SCREENSHOT");
    GuiProgram app(!screenshot);
    auto& program = app.program;
    sim::SimRunner controller(sim::SimOptions{});

    std::ostringstream out, err;
    QtFrontEnd front_end(out, err);
    ASSERT_TRUE(front_end.Start({"-NoAuto"}, program / "tarvik", {{"COM1", controller.Path()}})) << err.str();

    enum class Phase { WaitWindow, WaitService, Record, WaitRecording, Done } phase = Phase::WaitWindow;
    OsciWindow* window = nullptr;
    talk::TTalkInterface* talk = nullptr;
    std::string failure;
    std::string status;
    std::vector<double> velocity;
    double first_time = 0, sample_time = 0;
    std::vector<double> reloaded;
    double reloaded_first_time = 0;
    bool trigger_marked = false;
    std::string csv_head;
    QImage image;
    int turns = 0;
    bool busy = false;
    std::vector<int> record_states;
    std::string reloaded_caption;
    runtime::TSubscription script_watch;  // another user of the oscilloscope beside the window
    QTimer driver;
    driver.setInterval(20);
    auto fail = [&](const std::string& why) {
        failure = why;
        phase = Phase::Done;
        front_end.Windows().Windows().front()->close();
    };
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // A box the window shows (a failed button) is read and closed, and fails the test.
        QWidget* box = QApplication::activeModalWidget();
        if (box && phase >= Phase::Record) {
            failure += "message box " + box->windowTitle().toStdString() + ":";
            for (const QLabel* label : box->findChildren<QLabel*>()) failure += " " + label->text().toStdString();
            failure += "; ";
            box->close();
            return;
        }
        if (busy) return;  // a step's own loop (a dialog) is running
        if (phase == Phase::Done) return;
        if (++turns > 2000) return fail("timed out");  // 40 s
        devices::TDeviceManager& devices = front_end.App().DeviceManager();
        switch (phase) {
            case Phase::WaitWindow:
                if (!ReadyForLogin(front_end)) return;
                // A "SERVICE" login, which may write what a user may not.
                phase = Phase::WaitService;
                LogInThroughDialog(front_end, "service");
                return;
            case Phase::WaitService: {
                scope::TOsciService* service = FindOsciServiceOf(devices, "BOX1");
                if (!service || service->State() != devices::TServiceState::Started) return;
                if (service->IndexOfClient("Default") < 0) return;
                ProjectWindow* project = front_end.Windows().Windows().front();
                project->Refresh();
                if (!project->SelectPath({"BOX1"})) return;
                // Another user of the oscilloscope (a script) hooked it before the window.
                script_watch = service->Client(service->IndexOfClient("Default")).OnRecordState.Subscribe(
                    [&](int state) { record_states.push_back(state); });
                // Services > "&Oscilloscope" selects the device's "Oscilloscopes\Default".
                auto* services = project->menuBar()->findChild<QMenu*>("Services");
                QAction* open = services ? services->findChild<QAction*>("OsciService") : nullptr;
                if (!open) return fail("no Services > Oscilloscope");
                Q_EMIT services->aboutToShow();
                if (!open->isEnabled()) return;
                open->trigger();
                auto* view = dynamic_cast<OsciGraphView*>(project->CurrentView());
                if (!view) return fail("no oscilloscope view on the right");
                window = &view->Window();
                scope::TOsciClient* client = window->Client();
                if (!client) return fail("the view shows no oscilloscope");
                // Position and velocity, triggered on the velocity rising through 1.5 mm/s, a
                // fifth of the samples before the trigger: the variables chosen in the settings
                // dialog from what the device's variable service declares.
                scope::TGeneralSettings& s = client->Settings();
                s.RecTime = 2.0;
                s.NrOfSamples = 400;
                s.Pretrigger = true;
                s.PretValue = 20;
                QtOsciSettingsDialog dialog(s, nullptr, window->Lookup());
                auto choose = [](const QtOsciSettingsDialog::Chooser& chooser, const char* dir, const char* var) {
                    chooser.section->setCurrentIndex(chooser.section->findData(QString(dir)));
                    chooser.variable->setCurrentIndex(chooser.variable->findData(QString(var)));
                    return chooser.variable->currentData().toString() == var;
                };
                if (!choose(dialog.ChannelChooser(0), "6090", "6007") || !choose(dialog.ChannelChooser(1), "6090", "6009"))
                    return fail("the channels cannot choose the motor's variables");
                dialog.TrigCond()->setCurrentIndex(1);  // A
                if (!choose(dialog.TriggerChooser(0), "6090", "6009")) return fail("trigger A cannot choose the velocity");
                dialog.Events(0)->setCurrentIndex(dialog.Events(0)->findData(16));  // rising edge
                dialog.Field(scope::TOsciField::LevelA)->setText("1.5");
                dialog.Field(scope::TOsciField::LevelA)->setModified(true);
                if (screenshot) {  // the dialog beside the window's: <name>_settings.png
                    std::string path = screenshot;
                    path.insert(path.size() - 4, "_settings");
                    dialog.show();
                    QApplication::processEvents();
                    dialog.grab().toImage().save(QString::fromStdString(path), "PNG");
                }
                dialog.OkButton()->click();
                if (dialog.result() != QDialog::Accepted) return fail("the settings were not taken");
                // The demo motion: 6030 := 1 in RAM.
                talk = &talk::CurrentTalkInterfaceFactory().CreateInterface("BOX1");
                talk->SetParWithUPID(std::string("\x01\x8E\x17\x01\x00", 5));
                phase = Phase::Record;
                return;
            }
            case Phase::Record:
                if (!window->Button("Start")->isEnabled()) return fail("Start is off");
                window->Button("Start")->click();
                phase = Phase::WaitRecording;
                return;
            case Phase::WaitRecording: {
                scope::TOsciClient* client = window->Client();
                if (!client) return fail("the oscilloscope went");
                if (client->RunState() != scope::kRunIdle) return;
                if (!client->HasData()) return fail("the recording ended without data: " + client->StatusText());
                // The window takes the data when the service's update bracket closes.
                if (!window->Model().Trace(1)) return;
                busy = true;
                status = window->Status()->text().toStdString();
                // Given back while the program runs (the write is long done).
                talk::CurrentTalkInterfaceFactory().ReleaseInterface(*talk);
                scope::TPlotModel& model = window->Model();
                velocity = model.Trace(1)->values;
                first_time = model.Trace(1)->firstTime;
                sample_time = model.Trace(1)->sampleTime;
                window->Button("Fit")->click();
                trigger_marked = model.TriggerX().has_value();
                // Cursors a tenth of the recording either side of the trigger.
                model.SetCursor(0, -0.2);
                model.SetCursor(1, 0.2);
                const std::string csv = (program.Path() / "motion.csv").string();
                window->ChooseFile = [&](QWidget*, const QString&, const QString& filter, bool save) {
                    if (!save || filter != "Osci data files(*.csv)") failure = "unexpected file dialog";
                    return QString::fromStdString(csv);
                };
                window->Button("Export CSV...")->click();
                std::ifstream in(csv);
                std::getline(in, csv_head);
                // Saved to a ".tko" file and loaded back: the same values, the trigger at 0 again.
                const std::string tko = (program.Path() / "motion").string();
                window->ChooseFile = [&](QWidget*, const QString&, const QString& filter, bool save) {
                    if (filter != "Oscilloscope files(*.tko)") failure = "unexpected file dialog";
                    return QString::fromStdString(save ? tko : tko + ".tko");  // saving adds ".tko"
                };
                window->Button("Save")->click();
                client->Channel(1).SetValueCount(1);
                window->ShowData();
                if (model.Trace(1)->values.size() != 1) return fail("the data did not change");
                window->Button("Load")->click();
                reloaded = model.Trace(1) ? model.Trace(1)->values : std::vector<double>{};
                reloaded_first_time = model.Trace(1) ? model.Trace(1)->firstTime : 0;
                reloaded_caption = model.Trace(0) ? model.Trace(0)->caption : "";
                window->Redraw();
                QApplication::processEvents();
                image = window->window()->grab().toImage();
                if (screenshot) image.save(screenshot, "PNG");
                phase = Phase::Done;
                front_end.Windows().Windows().front()->close();
                return;
            }
            case Phase::Done: return;
        }
    });
    driver.start();
    front_end.Exec();
    delete QPointingDevice::primaryPointingDevice();
    ASSERT_EQ(failure, "") << err.str();
    EXPECT_EQ(status, "Ready");
    EXPECT_EQ(record_states, (std::vector<int>{scope::kRecordStarted, scope::kRecordDataReady}))
        << "the window passes the callbacks on";
    ASSERT_EQ(velocity.size(), 400u);
    // The trigger at time 0: a fifth of the samples before it, the velocity through the level.
    EXPECT_NEAR(first_time, -80 * sample_time, sample_time / 100);
    const auto at = static_cast<size_t>(std::lround(-first_time / sample_time));
    EXPECT_GE(velocity[at], 1.5);
    EXPECT_LT(velocity[at - 1], 1.5);
    const auto [lo, hi] = std::minmax_element(velocity.begin(), velocity.end());
    EXPECT_GT(*hi, 50.0) << "the motor moved";
    EXPECT_TRUE(trigger_marked);
    ASSERT_EQ(reloaded.size(), velocity.size()) << "Load of the saved file";
    for (size_t i = 0; i < velocity.size(); ++i) EXPECT_NEAR(reloaded[i], velocity[i], 1e-9) << i;
    EXPECT_NEAR(reloaded_first_time, first_time, 1e-12);
    // The file keeps no captions: the loaded channel shows its variable's, as the service knows it.
    EXPECT_EQ(reloaded_caption, "Actual Position");
    EXPECT_EQ(csv_head, "Time(s),Motion - Actual Position(mm),Motion - Actual Velocity(mm/s),\r");
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(Colours(image, 8), 8) << "the window looks blank";
}

}  // namespace
}  // namespace tarvik::gui
