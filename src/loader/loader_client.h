// TLoaderClient: one job for the loader service. A client connects to a device's loader service
// and asks to execute; when its turn comes, the service calls it back, and in each call the client
// issues exactly one command: hand over the next piece of data (SetData), Finish or Abort.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvik::loader {

class TLoaderService;

enum class TLoaderCommand : uint8_t { None = 0, SetData = 1, Finish = 2, Abort = 3 };
enum class TClientState : uint8_t { Disconnected = 0, Connected = 1, Waiting = 2, Current = 3 };

class TLoaderClient {
public:
    using Callback = std::function<void(TLoaderClient&)>;

    TLoaderClient() = default;
    // A client that goes while waiting or current leaves the service; its run is aborted.
    virtual ~TLoaderClient();
    TLoaderClient(const TLoaderClient&) = delete;
    TLoaderClient& operator=(const TLoaderClient&) = delete;

    virtual const char* ClassName() const { return "TLoaderClient"; }

    // Raises "%s.Connect: already connected".
    void Connect(TLoaderService& service);
    void Disconnect();
    // Asks for a turn; `callback` is called in each step of it. Raises "%s.Execute: not
    // connected to loader service".
    void Execute(Callback callback);

    // One of these in each callback: "%s.%s: only one command allowed in callback method" for a
    // second, "%s.%s: command is only allowed in callback method" outside one. `data` stays
    // valid until the next callback.
    void SetData(uint32_t address, const void* data, bool last, uint32_t count);
    // `done_text` goes into the log only once the plug-in has written its last data without an
    // error, so that a run never reports success before its failure.
    void Finish(std::string done_text = {});
    void Abort();

    // While current only ("%s.SetPlugin: not current client" and so on).
    void SetPlugin(const std::string& name);
    void SetActionText(const std::string& text);
    void SetProgress(uint32_t percent);
    void AddLogText(const std::string& text);

    TLoaderService* Service() const noexcept { return service_; }
    TClientState ClientState() const noexcept { return state_; }
    TLoaderCommand Command() const noexcept { return command_; }
    uint32_t DataAddress() const noexcept { return data_address_; }
    const void* DataPointer() const noexcept { return data_pointer_; }
    uint32_t DataCount() const noexcept { return data_count_; }
    bool DataLast() const noexcept { return data_last_; }
    const std::string& PluginName() const noexcept { return plugin_name_; }
    const std::string& ActionText() const noexcept { return action_text_; }
    uint32_t Progress() const noexcept { return progress_; }
    const std::string& LogText() const noexcept { return log_text_; }
    // The log lines of the last run (the client's own and the service's error lines), and
    // whether the service or its plug-in failed it.
    const std::vector<std::string>& RunLog() const noexcept { return run_log_; }
    bool RunFailed() const noexcept { return run_failed_; }

    // The dialog's caption while this client runs.
    std::string Title;
    // Set by the dialog's Abort button; the client answers with Abort in its next callback.
    bool AbortRequested = false;
    Callback OnCallback;
    // Called when a turn ended (finished, aborted or failed); the client is connected again.
    Callback OnRunEnded;
    // The service went (its device was deleted) and left the client disconnected, with a turn
    // perhaps still asked for or running: OnRunEnded will not come for it.
    Callback OnServiceGone;

private:
    friend class TLoaderService;
    void Command(const char* name, TLoaderCommand command);
    void RaiseIfNotCurrent(const char* operation) const;

    TLoaderService* service_ = nullptr;
    TClientState state_ = TClientState::Disconnected;
    bool in_callback_ = false;
    TLoaderCommand command_ = TLoaderCommand::None;
    uint32_t data_address_ = 0;
    const void* data_pointer_ = nullptr;
    uint32_t data_count_ = 0;
    bool data_last_ = false;
    std::string plugin_name_, action_text_, log_text_, done_text_;
    uint32_t progress_ = 0;
    std::vector<std::string> run_log_;
    bool run_failed_ = false;
};

}  // namespace tarvik::loader
