// The script task factory.
#include "scripttasks/task_factory.h"

#include <memory>

#include "scripttasks/script_task.h"

namespace tarvik::scripttasks {

// The caller owns the new task; the task registers itself with the task manager in its
// constructor.
TScriptTaskInterface* TScriptTaskFactory::CreateScriptTask() { return new TScriptTask(); }

void AnnounceScriptTasks(script::TStorageManager& manager) {
    manager.AnnounceTaskFactory(std::make_unique<TScriptTaskFactory>());
}

}  // namespace tarvik::scripttasks
