// A script run by a benchmark the way the program runs one: as a script task on the bench's main
// loop, to its end.
#pragma once

#include <stdexcept>
#include <string>

#include "bench_device.h"
#include "script/builtins/builtin_table.h"
#include "script/notation/notation.h"
#include "scripttasks/script_task.h"

namespace tarvik::bench {

// Runs the script's text to its end; raises its error.
inline void RunScript(BenchDevice& bench, const std::string& text) {
    scripttasks::TScriptTask task;
    script::Ref<script::TSLObject> root = script::DecodeText(text);
    task.SetBlock(script::Cast<script::TSLBlock>(root.get()));
    task.SetContext(script::CreateContext().get());
    task.OnFinish = [&](scripttasks::TScriptTaskInterface&) { bench.Loop().Quit(); };
    task.Start();
    bench.Loop().Run();
    if (task.GetError()) throw std::runtime_error("the script failed: " + task.GetMessage());
}

}  // namespace tarvik::bench
