// The loader service: clients, plug-ins, the dialog and the task that runs the current client.
#include "loader/loader_service.h"

#include <algorithm>

#include "devices/device.h"
#include "devices/device_manager.h"
#include "devices/guarded_step.h"
#include "loader/loader_plugins.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "talk/basic_talk_service.h"

namespace tarvik::loader {

namespace {
// Step compares error_text_ with this marker to decide whether the plug-in's own error text is
// logged after it.
constexpr const char* kPluginError = "*** ERROR: plugin error ***";
}

TLoaderService::TLoaderService(devices::TDevice& device, script::TSLDictionary& profile)
    : TDeviceService(device, profile) {
    // The task's body is Work, which runs one Step of the state machine each time.
    task_.OnExecute = [this](runtime::TMxTask& task) { Work(task); };
    task_.Start();
    task_.WaitFor(signal_, runtime::kNoTimeout);
}

TLoaderService::~TLoaderService() {
    // The task is stopped first, so no Step runs while the clients are let go.
    task_.Stop();
    // Every client is let go before any is told, so none told reaches the service.
    const std::vector<TLoaderClient*> clients = std::move(clients_);
    clients_.clear();
    for (TLoaderClient* client : clients) {
        client->service_ = nullptr;
        client->state_ = TClientState::Disconnected;
    }
    for (TLoaderClient* client : clients) {
        if (!client->OnServiceGone) continue;
        // The handler is copied before the call, so it may reassign or clear the client's
        // OnServiceGone while running.
        const TLoaderClient::Callback gone = client->OnServiceGone;
        devices::GuardedStep([&] { gone(*client); });
    }
}

// --- service operations ------------------------------------------------------------------------

void TLoaderService::Start(bool&) {
    // Start takes two calls: the first moves Stopped to Starting only. The second, in Starting,
    // creates the plug-ins and sets Started. In any other state it does nothing.
    if (State() == devices::TServiceState::Stopped) {
        SetState(devices::TServiceState::Starting);
        return;
    }
    if (State() != devices::TServiceState::Starting) return;
    auto* talk = talk::FindTalkService(Device());
    // With no Talk service online, no plug-ins exist. A later SetPlugin then fails with "not
    // found", and SetData fails with "no plugin selected".
    if (talk && talk->Online()) CreatePlugins();
    SetState(devices::TServiceState::Started);
}

// Stop and Kill change only the service state. The task, clients and plug-ins stay as they are.
void TLoaderService::Stop(bool&) { SetState(devices::TServiceState::Stopped); }
void TLoaderService::Kill() { SetState(devices::TServiceState::Stopped); }

// Once for the service's life: a restart keeps the plug-ins (and what a client selected).
void TLoaderService::CreatePlugins() {
    if (!plugins_.empty()) return;
    // The reference dynamic_cast throws std::bad_cast if the device's "TalkService" is not a
    // TBasicTalkService.
    auto& talk = dynamic_cast<talk::TBasicTalkService&>(Device().GetService("TalkService"));
    AddPlugin("WriteMemory", std::make_unique<TMemoryWriterPlugin>(talk, false));
    AddPlugin("WriteFlash", std::make_unique<TMemoryWriterPlugin>(talk, true));
    AddPlugin("ReadMemory", std::make_unique<TMemoryReaderPlugin>(talk));
    AddPlugin("TalkCommand", std::make_unique<TTalkCommandPlugin>(talk));
}

void TLoaderService::AddPlugin(const std::string& name, std::unique_ptr<TLoaderPlugin> plugin) {
    // emplace keeps the first plug-in of a name, so a duplicate name throws and the new plug-in is
    // destroyed.
    if (!plugins_.emplace(name, std::move(plugin)).second)
        throw Exception(Format("%s.AddPlugin: duplicate plugin %s", ClassName(), name));
}

TLoaderPlugin* TLoaderService::FindPlugin(const std::string& name) const {
    auto it = plugins_.find(name);
    return it == plugins_.end() ? nullptr : it->second.get();
}

void TLoaderService::SetCurrentPlugin(const std::string& name) {
    // Switching away from a plug-in that is still open would strand the data it holds, so the
    // switch is refused.
    if (plugin_ && plugin_->IsOpen())
        throw Exception(Format("%s.SetCurrentPlugin: plugin %s contains unprocessed data", ClassName(), plugin_->ClassName()));
    TLoaderPlugin* found = FindPlugin(name);
    if (!found) throw Exception(Format("%s.SetCurrentPlugin: plugin %s not found", ClassName(), name));
    // plugin_ only points into plugins_, which owns the plug-ins for the service's life.
    plugin_ = found;
}

// --- clients -----------------------------------------------------------------------------------

void TLoaderService::AddRunLogLine(const std::string& text, bool failed) {
    // Each line goes to the dialog. It is kept in the client's run log only while a client is
    // current.
    EnsureDialog().AddLogLine(text);
    if (!current_) return;
    current_->run_log_.push_back(text);
    if (failed) current_->run_failed_ = true;
}

// The plug-in's own account of its failure: which block, and what the controller answered.
void TLoaderService::AddPluginReason() {
    // The reason is added only when the plug-in has both Error and a non-empty text, such as a
    // BlockFailure line.
    if (plugin_ && plugin_->Error() && !plugin_->ErrorText().empty()) AddRunLogLine(plugin_->ErrorText(), true);
}

void TLoaderService::RaiseClientState(const char* what) const { throw Exception(std::string(ClassName()) + what); }

void TLoaderService::SetClientState(TLoaderClient& client, TClientState state) {
    // The state of a client can be set only while it is attached to this service. This is why
    // Connect sets service_ before this call and Disconnect clears it after.
    if (client.service_ != this) throw Exception(std::string(client.ClassName()) + ".SetClientState");
    client.state_ = state;
}

void TLoaderService::ClientAction(TLoaderClient& client, TLoaderAction action) {
    switch (action) {
        case TLoaderAction::Connect:
            if (client.state_ != TClientState::Disconnected || client.service_) RaiseClientState();
            clients_.push_back(&client);
            client.service_ = this;
            SetClientState(client, TClientState::Connected);
            return;
        case TLoaderAction::Disconnect:
            if (client.state_ != TClientState::Connected) RaiseClientState();
            // Only a Connected client may disconnect. A Waiting or Current one must end its turn,
            // or be destroyed, which goes through ClientDestroyed.
            std::erase(clients_, &client);
            SetClientState(client, TClientState::Disconnected);
            client.service_ = nullptr;
            return;
        case TLoaderAction::Execute:
            if (client.state_ != TClientState::Connected) RaiseClientState();
            SetClientState(client, TClientState::Waiting);
            // Waiting clients are taken in kIdle in their order in clients_, that is, their order
            // of connection.
            Wake();
            error_text_ = "*** ERROR ***";
            return;
        case TLoaderAction::ActionText:
            // Text, progress and log lines from a client that is not current are dropped without
            // an error.
            if (&client == current_) EnsureDialog().SetActionText(client.action_text_);
            return;
        case TLoaderAction::Progress:
            // A percent of 150 shows as 100.
            if (&client == current_) EnsureDialog().SetProgress(static_cast<int>(std::min<uint32_t>(client.progress_, 100)));
            return;
        case TLoaderAction::LogText:
            if (&client == current_) AddRunLogLine(client.log_text_, false);
            return;
        case TLoaderAction::SelectPlugin:
            if (&client != current_) RaiseClientState();
            // The service is in kCallback only while it is calling the current client back, so a
            // plug-in can be chosen only from inside a callback.
            if (work_state_ != kCallback) RaiseClientState(": work state error");
            SetCurrentPlugin(client.plugin_name_);
            return;
        case TLoaderAction::Other: break;
    }
    throw Exception(Format("%s.ClientAction: unknown action", ClassName()));
}

void TLoaderService::ClientDestroyed(TLoaderClient& client) {
    std::erase(clients_, &client);
    client.service_ = nullptr;
    // The state is set directly, because SetClientState would refuse once service_ is null.
    client.state_ = TClientState::Disconnected;
    if (&client != current_) return;
    // Its data are gone with it: the plug-in lets go of them, and the run ends.
    current_ = nullptr;
    if (plugin_) {
        plugin_->Abandon();
        // A busy plug-in is not closed here. It finishes or aborts its transfer, and kClosing
        // waits for it.
        if (!plugin_->Busy() && plugin_->IsOpen()) plugin_->Close(true);
    }
    if (dialog_) dialog_->SetButtonCaption("Close");
    // current_ is already null, so the closing step logs nothing and the next kIdle step does not
    // call StopCurrentClient. The departed client gets no OnRunEnded.
    work_state_ = kClosing;
    Wake();
}

void TLoaderService::ButtonPressed() {
    // During a run the button only sets AbortRequested, and the client must answer it in its next
    // callback. With no run it hides the dialog.
    if (current_) current_->AbortRequested = true;
    else if (dialog_) dialog_->Hide();
}

ui::TLoaderDialog& TLoaderService::EnsureDialog() {
    if (!dialog_) {
        // The dialog is made on first use: a log line or the start of a run.
        dialog_ = ui::NewLoaderDialog();
        dialog_->OnButton = [this] { ButtonPressed(); };
    }
    return *dialog_;
}

// --- the task ----------------------------------------------------------------------------------

void TLoaderService::Work(runtime::TMxTask& task) {
    // An exception thrown by Step goes to Fail with its message, instead of ending the task.
    devices::GuardedStep([this] { Step(); }, [this](const std::string& message) { Fail(message); });
    task.WaitFor(signal_, runtime::kNoTimeout);
}

// A failure of a run's step ends the run; the task goes on.
void TLoaderService::Fail(const std::string& text) {
    error_text_ = text;
    // During a run the failure goes to kError, which logs it and closes. With no current client
    // the service only returns to kIdle, and nothing is logged.
    work_state_ = current_ ? kError : kIdle;
    Wake();
}

void TLoaderService::StopCurrentClient() {
    TLoaderClient& client = *current_;
    if (client.state_ != TClientState::Current) RaiseClientState(".StopCurrentClient: client state error");
    // The client is Connected again before OnRunEnded is called, so the handler can call Execute
    // for a new turn.
    SetClientState(client, TClientState::Connected);
    current_ = nullptr;
    EnsureDialog().SetButtonCaption("Close");
    if (client.OnRunEnded) {
        TLoaderClient::Callback ended = client.OnRunEnded;
        ended(client);
    }
}

void TLoaderService::ExecuteLoaderCallback(TLoaderClient& client) {
    if (!client.OnCallback) throw Exception(Format("%s.ExecuteLoaderCallback: not assigned", ClassName()));
    // The command is reset before each callback. A callback that issues none leaves None, which
    // the caller treats as "missing client action".
    client.command_ = TLoaderCommand::None;
    TLoaderClient::Callback callback = client.OnCallback;
    client.in_callback_ = true;
    try {
        callback(client);
    } catch (...) {
        // in_callback_ is cleared even on a throw, so later commands outside a callback are
        // refused. The exception reaches Work and from there Fail.
        client.in_callback_ = false;
        throw;
    }
    client.in_callback_ = false;
}

void TLoaderService::Step() {
    switch (work_state_) {
        case kIdle: {
            // kIdle first ends the previous run by reconnecting its client and calling OnRunEnded.
            // After ClientDestroyed, current_ is null and this is skipped.
            if (current_) StopCurrentClient();
            for (TLoaderClient* client : clients_) {
                if (client->state_ != TClientState::Waiting) continue;
                current_ = client;
                SetClientState(*client, TClientState::Current);
                // Each run starts with no abort request and an empty, unfailed run log.
                client->AbortRequested = false;
                client->run_log_.clear();
                client->run_failed_ = false;
                break;
            }
            if (!current_) {
                Wait();
                return;
            }
            // A client keeps the plug-in it selected for its later runs; one that never selected
            // has none.
            plugin_ = FindPlugin(current_->plugin_name_);
            // error_logged_ keeps kClosing from logging a second error line, or the done text,
            // after kError has logged one.
            error_logged_ = false;
            done_text_.clear();
            work_state_ = kCallback;
            ui::TLoaderDialog& dialog = EnsureDialog();
            dialog.Show(current_->Title);
            dialog.SetActionText("");
            dialog.ClearLog();
            dialog.SetProgress(0);
            dialog.SetButtonCaption("Abort");
            return;
        }
        case kCallback: {
            TLoaderClient& client = *current_;
            ExecuteLoaderCallback(client);
            // A client destroyed in its own callback has already set kClosing through
            // ClientDestroyed, so its command is not looked at.
            if (current_ != &client) return;  // the client went in its own callback
            switch (client.command_) {
                case TLoaderCommand::None:
                    error_text_ = "*** ERROR: missing client action ***";
                    work_state_ = kError;
                    return;
                case TLoaderCommand::SetData:
                    if (!plugin_) {
                        error_text_ = "*** ERROR: no plugin selected ***";
                        work_state_ = kError;
                        return;
                    }
                    // The first SetData of a run opens the plug-in. Its done handler wakes the
                    // task, so kTransfer and kClosing look at it again.
                    if (!plugin_->IsOpen()) plugin_->Open([this](TLoaderPlugin&) { Wake(); });
                    plugin_->PutData(client.data_address_, client.data_pointer_, client.data_last_, client.data_count_);
                    // The plug-in can end three ways. If busy, the service waits for the transfer.
                    // If Error is set, the run goes to kError. Otherwise the state stays
                    // kCallback, and the client is called back for its next piece.
                    if (plugin_->Busy()) {
                        work_state_ = kTransfer;
                    } else if (plugin_->Error()) {
                        error_text_ = kPluginError;
                        work_state_ = kError;
                    }
                    return;
                case TLoaderCommand::Finish:
                    done_text_ = client.done_text_;
                    // Close(false) sends a partly filled block, which can leave the plug-in busy.
                    // kClosing waits for that.
                    if (plugin_) plugin_->Close(false);
                    work_state_ = kClosing;
                    return;
                case TLoaderCommand::Abort:
                    if (plugin_) plugin_->Close(true);
                    work_state_ = kClosing;
                    return;
            }
            return;
        }
        case kTransfer:
            // A finished transfer without an error, or the lack of a plug-in, goes back to the
            // client for its next command.
            if (!plugin_ || (!plugin_->Error() && !plugin_->Busy())) {
                work_state_ = kCallback;
            } else if (plugin_->Error()) {
                error_text_ = kPluginError;
                work_state_ = kError;
            } else {
                Wait();
            }
            return;
        case kClosing:
            // The closing step waits until a flush or running transfer has completed, so that its
            // error, if any, is known before anything is logged.
            if (plugin_ && plugin_->Busy()) {
                Wait();
                return;
            }
            // The flushed last block failed: the client's success line is not logged.
            if (plugin_ && plugin_->Error() && !error_logged_ && current_) {
                AddRunLogLine(kPluginError, true);
                AddPluginReason();
                error_logged_ = true;
            } else if (!error_logged_ && !done_text_.empty() && current_) {
                AddRunLogLine(done_text_, false);
            }
            done_text_.clear();
            // A plug-in still open here is closed with an abort, so the next run, or a SetPlugin,
            // finds it closed.
            if (plugin_ && plugin_->IsOpen()) plugin_->Close(true);
            work_state_ = kIdle;
            return;
        case kError:
            AddRunLogLine(error_text_, true);
            // The plug-in's own reason follows only the plug-in error marker. Other errors, such
            // as a missing client action, stand alone.
            if (error_text_ == kPluginError) AddPluginReason();
            error_logged_ = true;
            work_state_ = kClosing;
            // A busy plug-in is not closed here. kClosing waits for it and then closes it with an
            // abort.
            if (plugin_ && !plugin_->Busy()) plugin_->Close(true);
            return;
    }
}

void RegisterLoaderServices(devices::TDeviceManager& manager) {
    // Registers the service class under the name "LoaderService".
    manager.RegisterDeviceService("LoaderService", devices::ServiceClassOf<TLoaderService>());
}

}  // namespace tarvik::loader
