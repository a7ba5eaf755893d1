// Fixture for script classes: the script-task fixture (fake clock, runtime, headless interface,
// temporary folder) with the application's classes announced, and a way to run a script to its
// end and read its operand stack or its error.
#pragma once

#include <string>

#include "scriptclasses/script_classes.h"
#include "scripttasks/script_task_fixture.h"

namespace tarvik::scriptclasses::testing {

class ScriptClassTest : public scripttasks::testing::ScriptTaskTest {
protected:
    ScriptClassTest() { AnnounceScriptClasses(); }

    // Starts text as a script and runs the scheduler until nothing is ready.
    scripttasks::TScriptTask& Start(const std::string& text) {
        scripttasks::TScriptTask& task = LoadedTask("test" + std::to_string(++scripts_) + ".sct", "[B " + text + " ]");
        task.Start();
        RunIdle();
        return task;
    }
    // Runs text to its end: the operand stack, or "error: " and the message.
    std::string Run(const std::string& text) {
        scripttasks::TScriptTask& task = Start(text);
        EXPECT_FALSE(task.IsActive()) << "the script still runs: " << text;
        return Outcome(task);
    }
    // The stack, or "error: " and the runtime error's message without its position.
    static std::string Outcome(scripttasks::TScriptTask& task) {
        if (!task.GetError()) return Stack(task);
        const std::string message = task.GetMessage();
        const std::string marker = "Runtime error: ";
        const size_t at = message.find(marker);
        return "error: " + (at == std::string::npos ? message : message.substr(at + marker.size()));
    }

    int scripts_ = 0;
};

}  // namespace tarvik::scriptclasses::testing
