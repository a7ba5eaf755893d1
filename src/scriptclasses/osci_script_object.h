// "OsciService": a script's handle on one named oscilloscope of a device. It reads and changes
// the oscilloscope's settings, starts, stops and aborts recordings and waits for their end, hands
// out the recorded values and the time axis, and exports, saves and loads its data, so a start
// script can record and export without a window.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/observer.h"
#include "scriptclasses/native_class.h"
#include "scriptclasses/script_wait.h"

namespace tarvik::scope {
class TOsciClient;
class TOsciService;
}  // namespace tarvik::scope

namespace tarvik::scriptclasses {

class TOsciScriptObject {
public:
    static constexpr const char* kClassName = "TOsciScriptObject";

    explicit TOsciScriptObject(script::TContextInterface&);
    ~TOsciScriptObject();

    void Connect(script::TContextInterface& c);
    void GetSettings(script::TContextInterface& c);
    void SetSettings(script::TContextInterface& c);
    void Start(script::TContextInterface& c);
    void Stop(script::TContextInterface& c);
    void Abort(script::TContextInterface& c);
    void WaitDone(script::TContextInterface& c);
    void Record(script::TContextInterface& c);
    void GetStatusText(script::TContextInterface& c);
    void GetValues(script::TContextInterface& c);
    void GetTimeAxis(script::TContextInterface& c);
    void ExportCSV(script::TContextInterface& c);
    void SaveFile(script::TContextInterface& c);
    void LoadFile(script::TContextInterface& c);

private:
    // The connected oscilloscope, looked up by device and name on every call: "<class>.<method>:
    // not connected" before Connect, the device manager's errors for a device that is gone, and
    // "<class>.<method>: oscilloscope '<name>' not found" for one removed meanwhile.
    scope::TOsciClient& Client(const char* method) const;
    scope::TOsciService& Service() const;
    // Follows the client's record state beside whoever else does (a window): a recording that
    // ends (1 or 2) is kept as the final state and ends a WaitDone going on.
    void Watch(scope::TOsciClient& client);
    // Refuses work that would change the oscilloscope while it records or waits to.
    void CheckIdle(const scope::TOsciClient& client, const char* method) const;
    void StartRecording(scope::TOsciClient& client);
    // WaitDone's end: the state that ended the recording, 0 when none did.
    void PushFinalState(script::TContextInterface& c);
    void BeginWaitDone(script::TContextInterface& c, scope::TOsciClient& client, int64_t ms);
    // A WaitDone or Record woken from its wait: answers the final state; false on a first call.
    bool ResumeWaitDone(script::TContextInterface& c);

    std::string device_;  // empty: not connected
    std::string name_;    // the oscilloscope's
    // Connect's operands while it waits for the service to start.
    std::string connecting_device_;
    std::string connecting_name_;
    int final_state_ = -1;  // 1 aborted or failed, 2 data ready; -1 none since it was read
    TScriptWait wait_;
    runtime::TSubscription start_watch_;  // Connect waiting while the service starts
    runtime::TSubscription record_watch_;  // after wait_: leaves before what it reaches goes
};

script::TScriptClass& OsciScriptClass();

}  // namespace tarvik::scriptclasses
