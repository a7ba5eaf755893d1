// TScriptTaskManager: the process-wide list of live script tasks for the views that show them,
// and the numbering of tasks (1, 2, 3, ... in creation order, never reused). Listeners are told
// when a task comes or goes and when one starts or returns to Idle. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvik::scripttasks {

class TScriptTaskInterface;

class TScriptTaskManager {
public:
    using Listener = void (*)(void* user);

    // Appends the task, tells the listeners and answers its ID.
    int32_t Register(TScriptTaskInterface* task);
    // Removes the task (if listed) and tells the listeners.
    void Unregister(TScriptTaskInterface* task);
    TScriptTaskInterface* GetTask(int32_t i) const { return tasks_.at(static_cast<size_t>(i)); }
    int32_t GetCount() const noexcept { return static_cast<int32_t>(tasks_.size()); }
    // Tasks that are not Idle.
    int32_t GetActiveCount() const;
    // -1 when not listed.
    int32_t IndexOf(const TScriptTaskInterface* task) const;
    void AddListener(Listener callback, void* user);
    // Removes the first listener with the same callback and user value.
    void RemoveListener(Listener callback, void* user);
    // Tells every listener (a task started or ended).
    void NotifyChange() const;

private:
    std::vector<TScriptTaskInterface*> tasks_;
    std::vector<std::pair<Listener, void*>> listeners_;
    int32_t last_id_ = 0;
};

// The one manager of the process.
TScriptTaskManager& ScriptTaskManager();

}  // namespace tarvik::scripttasks
