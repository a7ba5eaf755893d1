// "TalkInterface": one controller operation at a time through a Talk interface of the device
// named at creation; every operation waits for its completion, and the result methods read it.
#pragma once

#include <string>

#include "scriptclasses/native_class.h"
#include "scriptclasses/script_wait.h"
#include "talk/talk_interface.h"

namespace tarvik::scriptclasses {

class TTalkScriptObject {
public:
    static constexpr const char* kClassName = "TTalkScriptObject";

    // Pops the device name; the interface factory's errors (no such device, no Talk service)
    // fail the creation.
    explicit TTalkScriptObject(script::TContextInterface& context);
    ~TTalkScriptObject();
    TTalkScriptObject(const TTalkScriptObject&) = delete;
    TTalkScriptObject& operator=(const TTalkScriptObject&) = delete;

    void GetAddress(script::TContextInterface& c);
    void GetData(script::TContextInterface& c);
    void GetResult(script::TContextInterface& c);
    void ReadMemory(script::TContextInterface& c);
    void WriteMemory(script::TContextInterface& c);
    void WriteFlash(script::TContextInterface& c);
    void StartProgram(script::TContextInterface& c);
    void StopProgram(script::TContextInterface& c);
    void EraseFlash(script::TContextInterface& c);
    void ResetDevice(script::TContextInterface& c);
    void DeviceLogin(script::TContextInterface& c);
    void DeviceLogout(script::TContextInterface& c);
    void ClearInstancePar(script::TContextInterface& c);
    void ClearInstanceAll(script::TContextInterface& c);
    void SetInstanceDefPar(script::TContextInterface& c);
    void CopyRamToFlash(script::TContextInterface& c);
    void UpdateUPIDList(script::TContextInterface& c);
    void SetParWithUPID(script::TContextInterface& c);
    void GetParWithUPID(script::TContextInterface& c);
    void GetInstanceTreeName(script::TContextInterface& c);
    void GetDataStr(script::TContextInterface& c);
    void OldStartProgram(script::TContextInterface& c);

private:
    // Raw request bytes that do not fit one telegram of the device fail before anything is sent.
    void CheckRequestFits(const char* method, size_t length) const;

    std::string device_;
    talk::TTalkInterface* interface_;
    TScriptWait wait_;
};

script::TScriptClass& TalkScriptClass();

}  // namespace tarvik::scriptclasses
