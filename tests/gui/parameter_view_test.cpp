// The parameter view in the whole application on the simulated controller: selecting a parameter
// directory in the project tree shows its table; an edit written with "Write" reaches the
// controller (the simulator's transcript has the telegram) and reads back; a write the controller
// refuses marks its row. With TARVIK_SCREENSHOT set (the Xvfb run) the window is saved as a PNG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <sstream>

#include "devices/device_manager.h"
#include "gui/gui_front_end.h"
#include "gui/parameter_view.h"
#include "gui/project_window.h"
#include "gui_login.h"
#include "gui_program.h"
#include "params/parameter_service.h"
#include "shell/login_task.h"
#include "sim/wire/pty_runner.h"
#include "support/temp_dir.h"

namespace tarvik::gui {
namespace {

constexpr int32_t kRatedCurrent = 4100;  // UInt32, 100..60000, both write bits
constexpr int32_t kPeakCurrent = 4101;   // its writes are refused by the controller

TEST(ParameterView, EditWrittenToTheControllerAndARefusedWriteMarked) {
    const char* screenshot = std::getenv("TARVIK_SCREENSHOT");
    GuiProgram app(!screenshot);
    auto& program = app.program;

    sim::SimOptions options;
    options.transcript = (program.Path() / "transcript.txt").string();
    options.faults = sim::ParseFaults("upid=4101:8C");
    sim::SimRunner controller(options);

    std::ostringstream out, err;
    QtFrontEnd front_end(out, err);
    ASSERT_TRUE(front_end.Start({"-NoAuto"}, program / "tarvik", {{"COM1", controller.Path()}})) << err.str();

    enum class Phase { WaitWindow, WaitService, Edit, WaitWrite, Done } phase = Phase::WaitWindow;
    ParameterView* view = nullptr;
    std::vector<std::string> watched;
    std::string failure;
    std::vector<std::string> row_messages;
    std::string value_after;
    QImage image;
    int turns = 0;
    QTimer driver;
    driver.setInterval(20);
    auto fail = [&](const std::string& why) {
        failure = why;
        phase = Phase::Done;
        front_end.Windows().Windows().front()->close();
    };
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (phase == Phase::Done) return;
        if (++turns > 1500) return fail("timed out");  // 30 s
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
                params::TParameterService* service = params::FindParameterService(devices.GetDevice("BOX1"));
                if (!service || service->State() != devices::TServiceState::Started) return;
                ProjectWindow* window = front_end.Windows().Windows().front();
                window->Refresh();
                // The directory nodes may follow the service's start by a turn.
                if (!window->SelectPath({"BOX1", "Parameters", "Motion Control", "Motor 1", "Motor Data"})) return;
                view = dynamic_cast<ParameterView*>(window->CurrentView());
                if (!view || !view->Model()) return fail("no parameter view on the right");
                phase = Phase::Edit;
                return;
            }
            case Phase::Edit: {
                params::TParameterViewModel& model = *view->Model();
                auto* table = view->Panel()->findChild<QTableView*>("ParameterTable");
                const int rated = model.FindRow(kRatedCurrent);
                const int peak = model.FindRow(kPeakCurrent);
                if (rated < 0 || peak < 0) return fail("rows missing");
                const int value_column = static_cast<int>(params::TViewColumn::Value);
                // Through the table, as the cell editor hands it over.
                if (!table->model()->setData(table->model()->index(rated, value_column), "5000", Qt::EditRole))
                    return fail("edit refused: " + model.RowMessage(rated));
                if (table->model()->setData(table->model()->index(peak, value_column), "999999", Qt::EditRole))
                    return fail("an edit above the maximum was taken");
                row_messages.push_back(model.RowMessage(peak));
                if (!table->model()->setData(table->model()->index(peak, value_column), "13000", Qt::EditRole))
                    return fail("edit refused: " + model.RowMessage(peak));
                view->Panel()->findChild<QPushButton*>("Write")->click();
                phase = Phase::WaitWrite;
                return;
            }
            case Phase::WaitWrite: {
                params::TParameterViewModel& model = *view->Model();
                if (model.Busy()) return;
                row_messages.push_back(model.RowMessage(model.FindRow(kRatedCurrent)));
                row_messages.push_back(model.RowMessage(model.FindRow(kPeakCurrent)));
                value_after = model.CellText(model.FindRow(kRatedCurrent), params::TViewColumn::Value);
                // The rated current watched among the device's variables, once.
                watched.push_back(view->WatchInVariables(model.FindRow(kRatedCurrent)));
                watched.push_back(view->WatchInVariables(model.FindRow(kRatedCurrent)));
                ProjectWindow* window = front_end.Windows().Windows().front();
                image = window->grab().toImage();
                if (screenshot) image.save(screenshot, "PNG");
                phase = Phase::Done;
                window->close();  // the last window: the program closes
                return;
            }
            case Phase::Done: return;
        }
    });
    driver.start();
    front_end.Exec();
    ASSERT_EQ(failure, "") << err.str();
    ASSERT_EQ(row_messages.size(), 3u);
    EXPECT_EQ(row_messages[0], "Value is too big. The maximum is 120 A");
    EXPECT_EQ(row_messages[1], params::kWritten);
    EXPECT_EQ(row_messages[2], "parameter 1005h: write failed (status 8Ch)");
    EXPECT_EQ(value_after, "5000");
    EXPECT_EQ(watched, (std::vector<std::string>{"'Rated Current' added to 'User Defined'",
                                                 "'User Defined' already holds '4100'"}));
    const std::string transcript = program.Read("transcript.txt");
    EXPECT_NE(transcript.find("in 89 02 04 10 88 13 00 00\n"), std::string::npos) << "the write of 5000 to 1004h";
    EXPECT_NE(transcript.find("in 89 02 05 10"), std::string::npos) << "the refused write was sent";
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(Colours(image, 6), 6) << "the window looks blank";
}

}  // namespace
}  // namespace tarvik::gui
