// The native object of the "LoaderService" script class.
#include "scriptclasses/loader_script_object.h"

#include <algorithm>

#include "loader/hex_file_client.h"
#include "loader/loader_service.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "scriptclasses/device_environment.h"
#include "scriptclasses/member_methods.h"
#include "scriptclasses/hex_text.h"
#include "scriptclasses/service_start_wait.h"

namespace tarvik::scriptclasses {

using script::TContextInterface;

namespace {
// Connect's run after the service it waits for changed.
constexpr int32_t kConnectPhase = 2;
}  // namespace

// Reads one range through the "ReadMemory" plug-in: the data, then Finish.
class TLoaderScriptObject::TReadClient final : public loader::TLoaderClient {
public:
    TReadClient() {
        Title = "Read Memory";
        // Each callback of the client runs Step.
        OnCallback = [this](loader::TLoaderClient&) { Step(); };
    }
    const char* ClassName() const override { return "TLoaderScriptClient"; }

    void Start(uint32_t address, uint32_t count) {
        address_ = address;
        // The buffer is count zero bytes. Clearing sent_ makes the first Step send the read
        // request.
        data_.assign(count, '\0');
        sent_ = false;
        Execute(OnCallback);
    }
    const std::string& Data() const noexcept { return data_; }

private:
    // The first call sends one ReadMemory request with the buffer. The next call finds sent_ set
    // and finishes. A count of 0 finishes at once, with no request.
    void Step() {
        // An abort is checked before anything else, so it wins even after the request was sent.
        if (AbortRequested) {
            Abort();
            AddLogText("reading memory aborted by user.");
            return;
        }
        if (sent_ || data_.empty()) {
            Finish();
            return;
        }
        SetPlugin("ReadMemory");
        sent_ = true;
        SetData(address_, data_.data(), true, static_cast<uint32_t>(data_.size()));
    }

    uint32_t address_ = 0;
    std::string data_;
    bool sent_ = false;
};

// reader_ exists from construction on, so GetHexData can read it before any ReadMemory.
TLoaderScriptObject::TLoaderScriptObject(TContextInterface&) : reader_(std::make_unique<TReadClient>()) {}
TLoaderScriptObject::~TLoaderScriptObject() = default;

script::TScriptClass& LoaderScriptClass() {
    using T = TLoaderScriptObject;
    static const TScriptMethod<T> kMethods[] = {
        {"Connect", CallMember<T, &T::Connect>},       {"Disconnect", CallMember<T, &T::Disconnect>}, {"LoadHexFile", CallMember<T, &T::LoadHexFile>},
        {"ReadMemory", CallMember<T, &T::ReadMemory>}, {"GetHexData", CallMember<T, &T::GetHexData>}, {"GetLog", CallMember<T, &T::GetLog>},
        {"GetResult", CallMember<T, &T::GetResult>},
    };
    // The class is allocated once and never freed.
    static auto* cls = new TNativeScriptClass<T>("TLoaderScriptClass", kMethods, CreateFromOperands<T>);
    return *cls;
}

loader::TLoaderService& TLoaderScriptObject::Service(const char* method) const {
    if (device_.empty()) throw Exception(Format("%s.%s: not connected", kClassName, method));
    return ScriptDeviceService<loader::TLoaderService>(device_, "LoaderService");
}

// A run needs the started service and its plug-in: a service still starting (a login going on)
// or without plug-ins (its device is not online) would end the run at once with result 3, which
// a script could take for a controller's failure. Before any run starts, so the script does not wait.
loader::TLoaderService& TLoaderScriptObject::ServiceForRun(const char* method, const char* plugin) const {
    loader::TLoaderService& service = Service(method);
    if (service.State() != devices::TServiceState::Started)
        throw Exception(Format("%s.%s: the loader service of '%s' is not running", kClassName, method, device_));
    if (!service.FindPlugin(plugin))
        throw Exception(Format("%s.%s: plugin %s not found (device '%s' is not online)", kClassName, method, plugin, device_));
    return service;
}

// Waits while the device's loader service starts (a login still going on).
void TLoaderScriptObject::Connect(TContextInterface& c) {
    // On the run after a device change, the previous wait and watch are released and the phase
    // cleared before the service is checked again. The first run pops the name and disconnects,
    // dropping any earlier connection.
    if (c.GetWaitData() == kConnectPhase) {
        wait_.Forget();
        start_watch_.Reset();
        c.SetWaitData(0);
    } else {
        connecting_device_ = c.PopString();
        Disconnect(c);
    }
    // The service is looked up again on each run, since it may only now exist.
    const auto& service = ScriptDeviceService<loader::TLoaderService>(connecting_device_, "LoaderService");
    if (!ServiceReadyForConnect(service, kClassName, "loader service", connecting_device_)) {
        // The method returns without setting device_, so the object stays unconnected until the
        // service is ready.
        WaitForDeviceChange(c, wait_, start_watch_, kConnectPhase);
        return;
    }
    device_ = connecting_device_;
}

// A run still going is aborted by its client's going.
void TLoaderScriptObject::Disconnect(TContextInterface&) {
    // An empty reader replaces the old one rather than null, because GetHexData reads reader_
    // without a check.
    reader_ = std::make_unique<TReadClient>();
    hex_.reset();
    device_.clear();
}

void TLoaderScriptObject::RunEnded(loader::TLoaderClient& client, TLoaderRunResult result) {
    log_ = client.RunLog();
    // A failure outranks an abort, and an abort outranks the given result. A run that failed while
    // an abort was requested gives Failed (3).
    result_ = client.RunFailed() ? TLoaderRunResult::Failed : client.AbortRequested ? TLoaderRunResult::Aborted : result;
    if (client.Service()) client.Disconnect();
    // This resumes the script method waiting in wait_.
    wait_.Continue();
}

void TLoaderScriptObject::ServiceGone(loader::TLoaderClient& client) {
    log_ = client.RunLog();
    result_ = TLoaderRunResult::Failed;
    wait_.ServiceGone(kClassName, "loader service", device_);
}

void TLoaderScriptObject::LoadHexFile(TContextInterface& c) {
    // When Ended reports that the resumed call's wait is over, nothing is popped again and the
    // method returns.
    if (wait_.Ended(c)) return;
    const std::string path = c.PopString();
    // The check comes before the clients are replaced, so a failing check leaves hex_ and reader_
    // as they were.
    loader::TLoaderService& service = ServiceForRun("LoadHexFile", "WriteFlash");
    hex_ = std::make_unique<loader::THexFileClient>(path);
    // The reader is emptied, so GetHexData after a finished hex load answers an empty string
    // rather than older read data.
    reader_ = std::make_unique<TReadClient>();
    wait_.Begin(c, "LoadHexFile", [&] {
        hex_->Start(service);
        hex_->OnRunEnded = [this](loader::TLoaderClient& client) {
            const auto& log = client.RunLog();
            // A format error is recognised only by this exact line in the run's log.
            const bool format_error = std::find(log.begin(), log.end(), "format error in hex file.") != log.end();
            RunEnded(client, format_error ? TLoaderRunResult::FormatError : TLoaderRunResult::Finished);
        };
        hex_->OnServiceGone = [this](loader::TLoaderClient& client) { ServiceGone(client); };
    });
}

void TLoaderScriptObject::ReadMemory(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    const int64_t count = c.PopInteger();
    // The count is popped first, so the script passes the address before the count.
    const auto address = static_cast<uint32_t>(c.PopInteger());
    // The range is checked before the service, so a count of -1 fails even when not connected. A
    // count of 0 is allowed and reads nothing.
    if (count < 0 || count > kMaxReadCount)
        throw Exception(Format("%s.ReadMemory: byte count %d out of range", kClassName, count));
    loader::TLoaderService& service = ServiceForRun("ReadMemory", "ReadMemory");
    reader_ = std::make_unique<TReadClient>();
    reader_->Connect(service);
    reader_->OnRunEnded = [this](loader::TLoaderClient& client) { RunEnded(client, TLoaderRunResult::Finished); };
    reader_->OnServiceGone = [this](loader::TLoaderClient& client) { ServiceGone(client); };
    wait_.Begin(c, "ReadMemory", [&] { reader_->Start(address, static_cast<uint32_t>(count)); });
}

// Only what a read that finished brought.
void TLoaderScriptObject::GetHexData(TContextInterface& c) {
    c.PushString(result_ == TLoaderRunResult::Finished ? BinToHex(reader_->Data()) : std::string());
}

void TLoaderScriptObject::GetLog(TContextInterface& c) {
    // Each line is pushed in order, then the number of lines, before CallAfter is set up with
    // "carr".
    for (const std::string& line : log_) c.PushString(line);
    c.PushInteger(static_cast<int64_t>(log_.size()));
    CallAfter(c, 0, "carr");
}

void TLoaderScriptObject::GetResult(TContextInterface& c) { c.PushInteger(static_cast<int64_t>(result_)); }

}  // namespace tarvik::scriptclasses
