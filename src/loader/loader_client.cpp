// The loader client's operations; each goes through the service's ClientAction.
#include "loader/loader_client.h"

#include "loader/loader_service.h"
#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::loader {

TLoaderClient::~TLoaderClient() {
    // A client still attached to a service is removed through ClientDestroyed. If it was the
    // current client, its run is ended there.
    if (service_) service_->ClientDestroyed(*this);
}

void TLoaderClient::Connect(TLoaderService& service) {
    // The client's own check runs first. The service then sets service_ and the state itself.
    if (service_) throw Exception(Format("%s.Connect: already connected", ClassName()));
    service.ClientAction(*this, TLoaderAction::Connect);
}

void TLoaderClient::Disconnect() {
    if (service_) service_->ClientAction(*this, TLoaderAction::Disconnect);
}

void TLoaderClient::Execute(Callback callback) {
    if (!service_) throw Exception(Format("%s.%s: not connected to loader service", ClassName(), "Execute"));
    // The callback is stored before the service is asked, because the service's task calls it
    // later in the client's turn. Execute itself only marks the client Waiting.
    OnCallback = std::move(callback);
    service_->ClientAction(*this, TLoaderAction::Execute);
}

void TLoaderClient::Command(const char* name, TLoaderCommand command) {
    // in_callback_ is set only by the service around each callback, and command_ is reset to None
    // before each one. So a second command in the same callback is refused, and so is any command
    // outside one.
    if (!in_callback_) throw Exception(Format("%s.%s: command is only allowed in callback method", ClassName(), name));
    if (command_ != TLoaderCommand::None)
        throw Exception(Format("%s.%s: only one command allowed in callback method", ClassName(), name));
    command_ = command;
}

void TLoaderClient::SetData(uint32_t address, const void* data, bool last, uint32_t count) {
    // The command is claimed first, so a refused call leaves the data fields of the previous
    // command untouched.
    Command("SetData", TLoaderCommand::SetData);
    data_address_ = address;
    data_pointer_ = data;
    data_last_ = last;
    data_count_ = count;
}

void TLoaderClient::Finish(std::string done_text) {
    Command("Finish", TLoaderCommand::Finish);
    // The service copies done_text_ when it handles Finish. It logs the text in its closing step
    // only if no error line was logged for the run.
    done_text_ = std::move(done_text);
}
void TLoaderClient::Abort() { Command("Abort", TLoaderCommand::Abort); }

void TLoaderClient::RaiseIfNotCurrent(const char* operation) const {
    // A client in the Current state with its service set is required. Each setter below stores its
    // value and then asks the service to show it.
    if (state_ != TClientState::Current || !service_)
        throw Exception(Format("%s.%s: not current client", ClassName(), operation));
}

void TLoaderClient::SetPlugin(const std::string& name) {
    RaiseIfNotCurrent("SetPlugin");
    plugin_name_ = name;
    // The service also requires its callback state and refuses a change while the current plug-in
    // is still open.
    service_->ClientAction(*this, TLoaderAction::SelectPlugin);
}

void TLoaderClient::SetActionText(const std::string& text) {
    RaiseIfNotCurrent("SetActionText");
    action_text_ = text;
    service_->ClientAction(*this, TLoaderAction::ActionText);
}

void TLoaderClient::SetProgress(uint32_t percent) {
    RaiseIfNotCurrent("SetProgress");
    progress_ = percent;
    // The service clamps the dialog's value to 100, but progress_ keeps the value given.
    service_->ClientAction(*this, TLoaderAction::Progress);
}

void TLoaderClient::AddLogText(const std::string& text) {
    RaiseIfNotCurrent("AddLogText");
    log_text_ = text;
    service_->ClientAction(*this, TLoaderAction::LogText);
}

}  // namespace tarvik::loader
