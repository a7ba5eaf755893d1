// The recording settings of one oscilloscope (TGeneralSettings) with its channels
// (TChannelSettings) and triggers (TTriggerSettings): reading them from the notation's
// dictionaries, writing them into fresh ones in a fixed key order, and assigning.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scope/osci_types.h"
#include "script/objects/dictionary.h"

namespace tarvik::scope {

// The controller variable a channel or trigger samples. The unstored fields (captions,
// UseRamAddr) come from the variables service when the settings are fitted to a controller.
class TVariableSettings {
public:
    std::string DirName;  // variable group
    std::string VarName;
    int32_t VarRamAddr = 0;
    int32_t VarUPID = -1;
    double VarScale = 1.0;
    double VarOffset = 0.0;
    std::string VarUnit;  // at most 31 characters
    int32_t VarType = kVarSInt16;
    int32_t BitValue = 0;
    int32_t VarSize = 0;  // bytes per sample
    std::string VarCaption;
    uint8_t UseRamAddr = 0;  // 1: addressed by VarRamAddr, else by VarUPID

protected:
    void ReadVariable(const script::TSLNamedCollection& d);
    // "DirName" to "BitValue", the keys channels and triggers share in this order.
    void WriteVariable(script::TSLDictionary& d) const;
};

class TChannelSettings : public TVariableSettings {
public:
    bool Enabled = false;
    bool ChannelOn = false;  // recorded and shown
    std::string DirCaption;

    void ReadFrom(const script::TSLNamedCollection& d);
    // "Enabled", "ChannelOn", "DirName", "VarName", "VarRamAddr", "VarUPID", "VarScale",
    // "VarOffset", "VarUnit", "VarType", "BitValue", "VarSize".
    script::Ref<script::TSLDictionary> Write() const;
    void Assign(const TChannelSettings& other);
};

class TTriggerSettings : public TVariableSettings {
public:
    TTriggerSettings() {
        VarScale = 0.0;
        VarType = 0;
    }
    bool TriggerOn = false;
    int32_t TrigEvent = 0;  // the bit pattern of the event (osci_types.h)
    double Level = 0.0;     // in the variable's unit

    void ReadFrom(const script::TSLNamedCollection& d);
    // "TriggerOn", "DirName", "VarName", "VarRamAddr", "VarUPID", "VarScale", "VarOffset",
    // "VarUnit", "VarType", "BitValue", "TrigEvent", "VarSize", "Level".
    script::Ref<script::TSLDictionary> Write() const;
    void Assign(const TTriggerSettings& other);
};

// The controller takes the number of samples in two bytes: no recording, and so no saved or
// exported one, has more.
inline constexpr int32_t kMaxNrOfSamples = 0xFFFF;

class TGeneralSettings {
public:
    TGeneralSettings() = default;
    // A deep copy with the same channel and trigger counts (the editor works on one).
    TGeneralSettings(const TGeneralSettings& other);
    TGeneralSettings& operator=(const TGeneralSettings&) = delete;

    double RecTime = 1.0;  // seconds from first to last sample
    std::string RecTimeDispUnit = "ms";
    TAcqMode AcqMode = TAcqMode::SingleShot;
    bool ShowResult = false;
    int32_t NrOfSamples = 100;
    bool Pretrigger = false;
    int32_t PretValue = 10;  // percent
    bool Delay = false;
    double DelValue = 100.0;  // seconds
    double IncrTime = 1.0;    // base sample period of the controller, seconds
    std::string DelTimeDispUnit = "s";
    TTrigCond TrigCond = TTrigCond::None;
    // Not stored.
    std::string SampPrdDispUnit = "s";
    int32_t MaxBufferSize = 0;
    int32_t TimeDivider = 0;

    int ChannelCount() const noexcept { return static_cast<int>(channels_.size()); }
    int TriggerCount() const noexcept { return static_cast<int>(triggers_.size()); }
    // 0-based; raises for an index out of range.
    TChannelSettings& Channel(int i);
    const TChannelSettings& Channel(int i) const;
    TTriggerSettings& Trigger(int i);
    const TTriggerSettings& Trigger(int i) const;
    TChannelSettings& AddChannel();
    TTriggerSettings& AddTrigger();

    // Reads the keys present; "Channels" and "Triggers" entries are appended. Any error (a value
    // of the wrong kind, say) resets the general fields to their defaults, keeps the entries read
    // so far, shows the message to the user and answers it; empty when all went well.
    std::string ReadFrom(const script::TSLNamedCollection& d);
    // Every stored key in its order into a fresh dictionary, channels and triggers as fresh
    // arrays of fresh dictionaries.
    script::Ref<script::TSLDictionary> Write() const;
    // Copies every field, then the channels and triggers pairwise for the smaller count: the
    // counts never change.
    void Assign(const TGeneralSettings& other);

private:
    void AssignFields(const TGeneralSettings& other);
    void ResetFields();

    std::vector<std::unique_ptr<TChannelSettings>> channels_;
    std::vector<std::unique_ptr<TTriggerSettings>> triggers_;
};

}  // namespace tarvik::scope
