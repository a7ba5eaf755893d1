// The error and message views in the whole application on the simulated controller: Services >
// "&Errors" selects the device's "Errors" node, whose first showing reads the log; the table
// fills, a chosen error shows its properties and help, a click on the "Code" header sorts,
// "Save Errors" writes the file; Services > "&Messages" shows the messages; Manuals > "Errors" >
// "MC Layer" writes the reference document. With TARVIK_SCREENSHOT set (the Xvfb run) the window
// is saved as a PNG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointingDevice>
#include <QPushButton>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "devices/device_manager.h"
#include "gui/gui_front_end.h"
#include "gui/log_view.h"
#include "gui/project_window.h"
#include "gui_login.h"
#include "gui_program.h"
#include "logs/log_services.h"
#include "logs/log_view_model.h"
#include "sim/wire/pty_runner.h"

namespace tarvik::gui {
namespace {

// Reads the displayed text through the table's model, so it reflects the current sort.
std::string Cell(QTableView* table, int row, int column) {
    return table->model()->index(row, column).data().toString().toStdString();
}

// Triggers Services > an entry (by its service name) once it is enabled; false before.
bool TriggerService(ProjectWindow& project, const char* service) {
    // The menu and the action are both found by object name; either may be missing.
    auto* services = project.menuBar()->findChild<QMenu*>("Services");
    QAction* open = services ? services->findChild<QAction*>(service) : nullptr;
    if (!open) return false;
    // Emitted so the menu can update its actions' enabled state before the check.
    Q_EMIT services->aboutToShow();
    // While the entry is disabled, the caller retries on a later tick.
    if (!open->isEnabled()) return false;
    open->trigger();
    return true;
}

// Logs in as service, then walks the error view and the message view.
TEST(LogViewSession, ReadsShowsSortsAndSavesBothLogs) {
    const char* screenshot = std::getenv("TARVIK_SCREENSHOT");
    GuiProgram app(!screenshot);
    auto& program = app.program;
    sim::SimOptions options;
    // Three errors with codes 49, 193 and 33, and one message with the extra value 1234. The views
    // show the codes in hex: 49 as 0031h, 193 as 00C1h, 33 as 0021h. OperatingHours 3 appears in
    // the time line as 000003.
    options.model = sim::ModelFromText(
        "[D /OperatingHours 3 /ErrorLog [A [D /ID 4097 /Code 49 /Hours 1 /Ms 5 ] [D /ID 4098 /Code 193 /Hours 2 ] "
        "[D /ID 4097 /Code 33 /Hours 1 /Ms 131072 ] ] "
        "/MessageLog [A [D /ID 4097 /Code 259 /Ms 9 /Ext [A 1234 ] ] ] ]",
        std::string(TARVIK_BIN_DIR) + "/Firmware");
    sim::SimRunner controller(options);

    std::ostringstream out, err;
    QtFrontEnd front_end(out, err);
    ASSERT_TRUE(front_end.Start({"-NoAuto"}, program / "tarvik", {{"COM1", controller.Path()}})) << err.str();

    enum class Phase { WaitWindow, WaitService, WaitErrors, WaitMessages, Done } phase = Phase::WaitWindow;
    std::string failure;
    std::vector<std::string> codes, sorted_codes, messages;
    std::string properties, help, time_line, saved, saved_expected, header_of_detail, reference;
    QImage image;
    LogWindow* errors_window = nullptr;
    int turns = 0;
    QTimer driver;
    driver.setInterval(20);
    // Records a reason, ends the phases and closes the window so Exec returns. An empty reason
    // means success.
    auto finish = [&](const std::string& why) {
        failure = why;
        phase = Phase::Done;
        front_end.Windows().Windows().front()->close();
    };
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (phase == Phase::Done) return;
        // 2000 ticks of 20 ms.
        if (++turns > 2000) return finish("timed out");  // 40 s
        devices::TDeviceManager& devices = front_end.App().DeviceManager();
        ProjectWindow* project = front_end.Windows().Windows().empty() ? nullptr : front_end.Windows().Windows().front();
        switch (phase) {
            case Phase::WaitWindow:
                if (!ReadyForLogin(front_end)) return;
                phase = Phase::WaitService;
                LogInThroughDialog(front_end, "service");
                return;
            case Phase::WaitService: {
                if (!devices.DeviceExists("BOX1")) return;
                devices::TDevice& d = devices.GetDevice("BOX1");
                logs::TErrorsService* e = logs::FindErrorsService(d);
                logs::TMessagesService* m = logs::FindMessagesService(d);
                // Waits until both log services have started.
                if (!e || !m || e->State() != devices::TServiceState::Started ||
                    m->State() != devices::TServiceState::Started)
                    return;
                project->Refresh();
                if (!project->SelectPath({"BOX1"})) return;
                if (!TriggerService(*project, "ErrorsService")) return;
                // After Errors is selected, the view on the right must be a LogView.
                auto* view = dynamic_cast<LogView*>(project->CurrentView());
                if (!view) return finish("no error view on the right");
                errors_window = &view->Window();
                phase = Phase::WaitErrors;
                return;
            }
            case Phase::WaitErrors: {
                logs::TLogViewModel* model = errors_window->Model();
                if (!model) return finish("the error view shows no log");
                // Read by the first showing; the time comes with the service's poll.
                if (model->RowCount() < 3 || errors_window->Time()->text().size() <= 26) return;
                QTableView* table = errors_window->Table();
                // Column 1 holds the code. Read before sorting, so the order is the log's: 0031h,
                // 00C1h, 0021h.
                for (int row = 0; row < table->model()->rowCount(); ++row) codes.push_back(Cell(table, row, 1));
                time_line = errors_window->Time()->text().toStdString();
                // Sorts by code ascending, giving 0021h, 0031h, 00C1h.
                table->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
                for (int row = 0; row < table->model()->rowCount(); ++row) sorted_codes.push_back(Cell(table, row, 1));
                // After the sort, row 0 is code 0021h, whose properties and help are read next.
                table->setCurrentIndex(table->model()->index(0, 0));
                QTreeWidget* tree = errors_window->Properties();
                header_of_detail = tree->headerItem()->text(0).toStdString();
                for (int i = 0; i < tree->topLevelItemCount(); ++i)
                    properties += tree->topLevelItem(i)->text(0).toStdString() + "=" +
                                  tree->topLevelItem(i)->text(1).toStdString() + ";";
                help = errors_window->Help()->toPlainText().toStdString();
                const std::string file = (program.Path() / "errors.txt").string();
                // Replaces the file dialog: any other caption or filter is recorded as a failure,
                // and the path returned lies under the program directory.
                errors_window->ChooseFile = [&, file](QWidget*, const QString& caption, const QString& filter) {
                    if (caption != "Save Errors" || filter != "Errors(*.txt)") failure = "unexpected file dialog";
                    return QString::fromStdString(file);
                };
                errors_window->Button("Save Errors")->click();
                // The file is read right after the click, so the save has to be finished when
                // click returns.
                std::ifstream in(file, std::ios::binary);
                saved.assign(std::istreambuf_iterator<char>(in), {});
                // The saved file must match the service's ListText byte for byte.
                saved_expected = logs::FindErrorsService(devices.GetDevice("BOX1"))->ListText();
                if (screenshot) {
                    // Lets pending paints happen before the grab.
                    QApplication::processEvents();
                    image = project->grab().toImage();
                    image.save(screenshot, "PNG");
                }
                // Manuals > Errors > "MC Layer" writes the layer's document below the program.
                auto* manuals = project->menuBar()->findChild<QMenu*>("Manuals");
                auto* mc = manuals ? manuals->findChild<QAction*>("MC Layer") : nullptr;
                if (!mc) return finish("no Manuals > Errors > MC Layer");
                Q_EMIT manuals->aboutToShow();
                mc->trigger();
                const auto document = program.Path() / "DOC/RefDoc/Errors_TK40-MC.htm";
                std::ifstream doc(document, std::ios::binary);
                reference.assign(std::istreambuf_iterator<char>(doc), {});
                // Opens Services > Messages; if it is disabled, the test ends with a failure.
                if (!TriggerService(*project, "MessagesService")) return finish("Services > Messages is off");
                phase = Phase::WaitMessages;
                return;
            }
            case Phase::WaitMessages: {
                auto* view = dynamic_cast<LogView*>(project->CurrentView());
                if (!view) return finish("no message view on the right");
                logs::TLogViewModel* model = view->Window().Model();
                // Waits for both message rows.
                if (!model || model->RowCount() < 2) return;
                for (int row = 0; row < model->RowCount(); ++row)
                    messages.push_back(Cell(view->Window().Table(), row, 2));
                return finish("");
            }
            case Phase::Done: return;
        }
    });
    driver.start();
    front_end.Exec();
    delete QPointingDevice::primaryPointingDevice();
    ASSERT_EQ(failure, "") << err.str();
    // The codes in log order, before sorting.
    EXPECT_EQ(codes, (std::vector<std::string>{"0031h", "00C1h", "0021h"}));
    EXPECT_EQ(sorted_codes, (std::vector<std::string>{"0021h", "0031h", "00C1h"}));
    // The time line starts with the operating hours, 3, padded to six digits.
    EXPECT_EQ(time_line.substr(0, 31), "Actual Controller Time : 000003");
    EXPECT_EQ(header_of_detail, "Error");
    EXPECT_EQ(properties, "Error Code=0021h;Error Message=Following error;Source=Motion Control;");
    EXPECT_EQ(help.substr(0, 11), "The actual ");
    EXPECT_FALSE(saved.empty());
    EXPECT_EQ(saved, saved_expected);
    EXPECT_NE(reference.find("<td VALIGN=\"TOP\">0021h</td>"), std::string::npos) << reference.substr(0, 2000);
    EXPECT_EQ(messages, (std::vector<std::string>{"Target reached after 1234 ms", "Firmware started"}));
    if (screenshot) {
        ASSERT_FALSE(image.isNull());
        // Needs 8 distinct colours among the sampled pixels, more than the session test asks for.
        EXPECT_GE(Colours(image, 8), 8) << "the window looks blank";
    }
}

}  // namespace
}  // namespace tarvik::gui
