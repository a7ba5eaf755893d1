// "OsciService": a script's handle on one named oscilloscope of a device. It reads and changes
// the oscilloscope's settings, starts, stops and aborts recordings and waits for their end, hands
// out the recorded values and the time axis, and exports, saves and loads its data, so a start
// script can record and export without a window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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

    // How the last recording ended, shared with the callback installed in the client: that one
    // may outlive this object, which it then no longer reaches.
    struct TRecordWatch {
        TOsciScriptObject* owner = nullptr;
        int finalState = -1;  // 1 aborted or failed, 2 data ready; -1 none since it was read
    };
    // The watched client's recording ended (1 or 2): a WaitDone going on ends.
    void Finished(int state);

private:
    // The connected oscilloscope, looked up by device and name on every call: "<class>.<method>:
    // not connected" before Connect, the device manager's errors for a device that is gone, and
    // "<class>.<method>: oscilloscope '<name>' not found" for one removed meanwhile.
    scope::TOsciClient& Client(const char* method) const;
    scope::TOsciService& Service() const;
    // Puts this object's watch on the client's record-state callback, keeping whatever callback
    // was there (a window's): both are told.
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
    std::shared_ptr<TRecordWatch> watch_;
    TScriptWait wait_;
};

script::TScriptClass& OsciScriptClass();

}  // namespace tarvik::scriptclasses
