// Tools > "Run Script..." in the whole application without a controller: the chosen script runs
// as a task once the user answered whether to debug it, and Cancel runs nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/gui_front_end.h"
#include "gui/project_window.h"
#include "gui_program.h"

namespace tarvik::gui {
namespace {

TEST(RunScript, TheChosenScriptRunsAfterTheDebugQuestion) {
    GuiProgram app;
    auto& program = app.program;
    // Writes a file, so that its run shows.
    program.Write("hello.sct", "[B LogFile /f exch def '" + (program.Path() / "ran.txt").string() +
                                   "' 1 f.Open 'ran' f.WriteString f.WriteLine f.Close ]\n");
    std::ostringstream out, err;
    QtFrontEnd front_end(out, err);
    ASSERT_TRUE(front_end.Start({"-NoAuto"}, program / "tarvik", {})) << err.str();
    std::vector<std::string> answers{"Cancel", "No"};
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || answers.empty()) return;
        for (QAbstractButton* button : box->buttons())
            if (button->text().remove('&') == QString::fromStdString(answers.front())) {
                answers.erase(answers.begin());
                button->click();
                return;
            }
    });
    answer.start();
    front_end.ChooseScriptFile = [&] { return QString::fromStdString((program.Path() / "hello.sct").string()); };
    front_end.RunScript();  // Cancel
    QApplication::processEvents();
    EXPECT_FALSE(std::filesystem::exists(program.Path() / "ran.txt"));
    front_end.RunScript();  // No: without the debugger
    for (int i = 0; i < 200 && !std::filesystem::exists(program.Path() / "ran.txt"); ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_TRUE(answers.empty());
    std::ifstream in(program.Path() / "ran.txt");
    std::string text;
    std::getline(in, text);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    EXPECT_EQ(text, "ran") << err.str();
    front_end.Windows().Windows().front()->close();
}

}  // namespace
}  // namespace tarvik::gui
