// The task manager.
#include "scripttasks/task_manager.h"

#include <algorithm>

#include "scripttasks/script_task.h"

namespace tarvik::scripttasks {

// The ID comes from a counter, not from the list position, so it survives later removals.
// Listeners are notified before the counter advances.
int32_t TScriptTaskManager::Register(TScriptTaskInterface* task) {
    tasks_.push_back(task);
    NotifyChange();
    return ++last_id_;
}

void TScriptTaskManager::Unregister(TScriptTaskInterface* task) {
    const auto it = std::find(tasks_.begin(), tasks_.end(), task);
    // A task that is not listed is ignored, and no listener is notified.
    if (it == tasks_.end()) return;
    tasks_.erase(it);
    NotifyChange();
}

int32_t TScriptTaskManager::GetActiveCount() const {
    return static_cast<int32_t>(std::count_if(tasks_.begin(), tasks_.end(), [](auto* t) { return t->IsActive(); }));
}

int32_t TScriptTaskManager::IndexOf(const TScriptTaskInterface* task) const {
    const auto it = std::find(tasks_.begin(), tasks_.end(), task);
    // The position changes whenever an earlier task is unregistered.
    return it == tasks_.end() ? -1 : static_cast<int32_t>(it - tasks_.begin());
}

void TScriptTaskManager::AddListener(Listener callback, void* user) { listeners_.emplace_back(callback, user); }

void TScriptTaskManager::RemoveListener(Listener callback, void* user) {
    const auto it = std::find(listeners_.begin(), listeners_.end(), std::make_pair(callback, user));
    if (it != listeners_.end()) listeners_.erase(it);
}

void TScriptTaskManager::NotifyChange() const {
    // A listener may add or remove listeners: walk a copy.
    const auto listeners = listeners_;
    for (const auto& [callback, user] : listeners) callback(user);
}

TScriptTaskManager& ScriptTaskManager() {
    // Created on first use and shared by every caller.
    static TScriptTaskManager manager;
    return manager;
}

}  // namespace tarvik::scripttasks
