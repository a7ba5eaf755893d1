// TScriptTaskFactory: makes TScriptTask objects for the storage manager's CreateScriptTask; the
// start-up announces one, so that everything holding the storage manager can run a script.
#pragma once

#include "script/storage/storage_manager.h"

namespace tarvik::scripttasks {

class TScriptTaskFactory final : public script::TScriptTaskFactoryInterface {
public:
    // A new TScriptTask on the main scheduler.
    TScriptTaskInterface* CreateScriptTask() override;
};

// Announces a TScriptTaskFactory to the storage manager.
void AnnounceScriptTasks(script::TStorageManager& manager);

}  // namespace tarvik::scripttasks
