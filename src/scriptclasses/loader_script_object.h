// "LoaderService": a script's client of a device's loader service. It loads a hex file into
// flash as the Tools menu's hex file loader does and reads memory through the "ReadMemory"
// plug-in; both wait for the end of the run, shown in the loader dialog, and the result methods
// tell how it ended.
#pragma once

#include <memory>
#include <string>

#include "loader/loader_client.h"
#include "runtime/observer.h"
#include "scriptclasses/native_class.h"
#include "scriptclasses/script_wait.h"

namespace tarvik::loader {
class THexFileClient;
class TLoaderService;
}  // namespace tarvik::loader

namespace tarvik::scriptclasses {

// GetResult's answers.
enum class TLoaderRunResult : uint8_t { Finished = 0, FormatError = 1, Aborted = 2, Failed = 3 };

class TLoaderScriptObject {
public:
    static constexpr const char* kClassName = "TLoaderScriptObject";
    // The largest ReadMemory, so that a script cannot ask for more memory than it can hold.
    static constexpr int64_t kMaxReadCount = 64 * 1024 * 1024;

    explicit TLoaderScriptObject(script::TContextInterface&);
    ~TLoaderScriptObject();

    void Connect(script::TContextInterface& c);
    void Disconnect(script::TContextInterface& c);
    void LoadHexFile(script::TContextInterface& c);
    void ReadMemory(script::TContextInterface& c);
    void GetHexData(script::TContextInterface& c);
    void GetLog(script::TContextInterface& c);
    void GetResult(script::TContextInterface& c);

private:
    class TReadClient;
    // The connected device's loader service: "<class>.<method>: not connected" before Connect.
    loader::TLoaderService& Service(const char* method) const;
    // The service, started and with the plug-in a run of `method` uses; a script error otherwise.
    loader::TLoaderService& ServiceForRun(const char* method, const char* plugin) const;
    void RunEnded(loader::TLoaderClient& client, TLoaderRunResult result);
    // The device went during a run: the waiting method fails.
    void ServiceGone(loader::TLoaderClient& client);

    std::string device_;  // empty: not connected
    std::unique_ptr<TReadClient> reader_;
    std::unique_ptr<loader::THexFileClient> hex_;
    std::vector<std::string> log_;
    TLoaderRunResult result_ = TLoaderRunResult::Finished;
    TScriptWait wait_;
    std::string connecting_device_;        // Connect waiting while the service starts
    runtime::TSubscription start_watch_;
};

script::TScriptClass& LoaderScriptClass();

}  // namespace tarvik::scriptclasses
