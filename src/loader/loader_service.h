// TLoaderService, registered as "LoaderService": moves large amounts of data between a client
// and a controller's memory without the client knowing telegram sizes. Clients are served one at
// a time in the order they asked; the service's task calls the current client back, hands its
// data to the selected plug-in and shows the client's action text, progress and log in the
// loader dialog. The main header of the loader library (tarvik_loader).
//
// The library uses the Talk library (the block reader and writer, actors, the Talk service) and
// the loader dialog seam of src/platform. Invariant: everything runs on the main scheduler, and
// no failure of a run escapes its task: it ends the run with an "*** ERROR" line in the log.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/device_service.h"
#include "loader/loader_client.h"
#include "loader/loader_plugin.h"
#include "ui/loader_dialog.h"
#include "runtime/task.h"
#include "runtime/task_control.h"

namespace tarvik::devices {
class TDeviceManager;
}

namespace tarvik::loader {

enum class TLoaderAction : uint8_t {
    Connect, Disconnect, Execute, ActionText, Progress, LogText, SelectPlugin, Other
};

class TLoaderService final : public devices::TDeviceService {
public:
    // WorkState values.
    enum : uint8_t { kIdle = 0, kCallback = 1, kTransfer = 2, kClosing = 3, kError = 4 };

    TLoaderService(devices::TDevice& device, script::TSLDictionary& profile);
    ~TLoaderService() override;

    const char* ClassName() const override { return "TLoaderService"; }
    void Start(bool& pending) override;
    void Stop(bool& pending) override;
    void Kill() override;

    // What the client operations call.
    void ClientAction(TLoaderClient& client, TLoaderAction action);
    // Raises "%s.SetCurrentPlugin: plugin %s contains unprocessed data" while the selected
    // plug-in is open, "%s.SetCurrentPlugin: plugin %s not found" for an unknown name.
    void SetCurrentPlugin(const std::string& name);
    // A client going away (its destructor): it leaves the list; a run of it is aborted.
    void ClientDestroyed(TLoaderClient& client);
    // The dialog's button: aborts the current client's run, or hides the dialog.
    void ButtonPressed();

    const std::vector<TLoaderClient*>& Clients() const noexcept { return clients_; }
    TLoaderClient* Current() const noexcept { return current_; }
    TLoaderPlugin* Plugin() const noexcept { return plugin_; }
    TLoaderPlugin* FindPlugin(const std::string& name) const;
    size_t PluginCount() const noexcept { return plugins_.size(); }
    // Made on first use.
    ui::TLoaderDialog* Dialog() const noexcept { return dialog_.get(); }
    const std::string& ErrorText() const noexcept { return error_text_; }
    uint8_t WorkState() const noexcept { return work_state_; }

private:
    void Work(runtime::TMxTask& task);
    void Step();
    void Fail(const std::string& text);
    void StopCurrentClient();
    void ExecuteLoaderCallback(TLoaderClient& client);
    void CreatePlugins();
    void AddPlugin(const std::string& name, std::unique_ptr<TLoaderPlugin> plugin);
    // A line of the current run's log, in the dialog and the client's RunLog; `failed` marks
    // the run as failed by the service or its plug-in.
    void AddRunLogLine(const std::string& text, bool failed);
    void AddPluginReason();
    void RaiseClientState(const char* what = ": client state error") const;
    void SetClientState(TLoaderClient& client, TClientState state);
    ui::TLoaderDialog& EnsureDialog();
    void Wait() { signal_.SetState(false); }
    void Wake() { signal_.SetState(true); }

    std::vector<TLoaderClient*> clients_;
    TLoaderClient* current_ = nullptr;
    std::map<std::string, std::unique_ptr<TLoaderPlugin>> plugins_;
    TLoaderPlugin* plugin_ = nullptr;
    std::unique_ptr<ui::TLoaderDialog> dialog_;
    std::string error_text_;
    uint8_t work_state_ = kIdle;
    // The run's failure is in the log already, so closing does not add it again.
    bool error_logged_ = false;
    // The current client's line for a Finish that closes without an error.
    std::string done_text_;
    runtime::TMxSignal signal_;
    runtime::TMxTask task_;  // last: stops first
};

// Registers "LoaderService". The start-up calls it with the other service kinds.
void RegisterLoaderServices(devices::TDeviceManager& manager);

}  // namespace tarvik::loader
