// Reading, writing and assigning the recording settings, channels and triggers.
#include "scope/general_settings.h"

#include <algorithm>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "platform/ui.h"
#include "scope/settings_keys.h"
#include "script/objects/array.h"

namespace tarvik::scope {

using namespace tarvik::script;

namespace {

// The entry of a channel or trigger list, for the const and the mutable accessors alike.
template <typename List>
auto& At(List& v, int i, const char* what) {
    // The message names the accessor and the count: Channel(4) with four channels raises
    // "TGeneralSettings.Channel: index (4) out of bounds (4)".
    if (i < 0 || i >= static_cast<int>(v.size()))
        throw Exception(Format("TGeneralSettings.%s: index (%d) out of bounds (%d)", what, i, static_cast<int>(v.size())));
    return *v[static_cast<size_t>(i)];
}

}  // namespace

// Captions and UseRamAddr are not read; TakeCaptions fills the captions afterwards.
void TVariableSettings::ReadVariable(const TSLNamedCollection& d) {
    ReadKey(d, "DirName", DirName);
    ReadKey(d, "VarName", VarName);
    ReadKey(d, "VarRamAddr", VarRamAddr);
    ReadKey(d, "VarUPID", VarUPID);
    ReadKey(d, "VarScale", VarScale);
    ReadKey(d, "VarOffset", VarOffset);
    ReadKey(d, "VarUnit", VarUnit);
    // A unit read from a file is cut just as one taken from a variable is.
    VarUnit = ShortString(std::move(VarUnit));
    ReadKey(d, "VarType", VarType);
    ReadKey(d, "BitValue", BitValue);
    ReadKey(d, "VarSize", VarSize);
}

// VarSize is not written here; each caller's Write adds it at its own position among the keys.
void TVariableSettings::WriteVariable(TSLDictionary& d) const {
    WriteKey(d, "DirName", DirName);
    WriteKey(d, "VarName", VarName);
    WriteKey(d, "VarRamAddr", VarRamAddr);
    WriteKey(d, "VarUPID", VarUPID);
    WriteKey(d, "VarScale", VarScale);
    WriteKey(d, "VarOffset", VarOffset);
    WriteKey(d, "VarUnit", ShortString(VarUnit));
    WriteKey(d, "VarType", VarType);
    WriteKey(d, "BitValue", BitValue);
}

void TChannelSettings::ReadFrom(const TSLNamedCollection& d) {
    ReadKey(d, "Enabled", Enabled);
    ReadKey(d, "ChannelOn", ChannelOn);
    ReadVariable(d);
}

// Each call builds a new dictionary rather than updating one.
Ref<TSLDictionary> TChannelSettings::Write() const {
    Ref<TSLDictionary> d = New<TSLDictionary>();
    WriteKey(*d, "Enabled", Enabled);
    WriteKey(*d, "ChannelOn", ChannelOn);
    WriteVariable(*d);
    WriteKey(*d, "VarSize", VarSize);
    return d;
}

void TChannelSettings::Assign(const TChannelSettings& other) { *this = other; }

void TTriggerSettings::ReadFrom(const TSLNamedCollection& d) {
    ReadKey(d, "TriggerOn", TriggerOn);
    ReadVariable(d);
    ReadKey(d, "TrigEvent", TrigEvent);
    ReadKey(d, "Level", Level);
}

Ref<TSLDictionary> TTriggerSettings::Write() const {
    Ref<TSLDictionary> d = New<TSLDictionary>();
    WriteKey(*d, "TriggerOn", TriggerOn);
    WriteVariable(*d);
    WriteKey(*d, "TrigEvent", TrigEvent);
    WriteKey(*d, "VarSize", VarSize);
    WriteKey(*d, "Level", Level);
    return d;
}

void TTriggerSettings::Assign(const TTriggerSettings& other) { *this = other; }

// Every channel and trigger is copied into its own new entry, so the copy shares no entry with
// other.
TGeneralSettings::TGeneralSettings(const TGeneralSettings& other) {
    AssignFields(other);
    for (const auto& c : other.channels_) channels_.push_back(std::make_unique<TChannelSettings>(*c));
    for (const auto& t : other.triggers_) triggers_.push_back(std::make_unique<TTriggerSettings>(*t));
}

TChannelSettings& TGeneralSettings::Channel(int i) { return At(channels_, i, "Channel"); }
const TChannelSettings& TGeneralSettings::Channel(int i) const {
    return At(channels_, i, "Channel");
}
TTriggerSettings& TGeneralSettings::Trigger(int i) { return At(triggers_, i, "Trigger"); }
const TTriggerSettings& TGeneralSettings::Trigger(int i) const {
    return At(triggers_, i, "Trigger");
}

// Entries are held through unique_ptr, so the returned reference stays valid when later additions
// grow the vector.
TChannelSettings& TGeneralSettings::AddChannel() { return *channels_.emplace_back(std::make_unique<TChannelSettings>()); }
TTriggerSettings& TGeneralSettings::AddTrigger() { return *triggers_.emplace_back(std::make_unique<TTriggerSettings>()); }

std::string TGeneralSettings::ReadFrom(const TSLNamedCollection& d) {
    try {
        ReadKey(d, "RecTime", RecTime);
        ReadKey(d, "RecTimeDispUnit", RecTimeDispUnit);
        std::string text;
        // The mode is read as text and then parsed into AcqMode.
        ReadKey(d, "AcqMode", text);
        ParseAcqMode(text, AcqMode);
        ReadKey(d, "ShowResult", ShowResult);
        ReadKey(d, "NrOfSamples", NrOfSamples);
        // The count is checked once it is read; a value outside 0 .. kMaxNrOfSamples raises into
        // the handler below.
        if (NrOfSamples < 0 || NrOfSamples > kMaxNrOfSamples)
            throw Exception(Format("NrOfSamples %d is out of range (0 to %d)", NrOfSamples, kMaxNrOfSamples));
        ReadKey(d, "Pretrigger", Pretrigger);
        ReadKey(d, "PretValue", PretValue);
        ReadKey(d, "Delay", Delay);
        ReadKey(d, "DelValue", DelValue);
        ReadKey(d, "IncrTime", IncrTime);
        ReadKey(d, "DelTimeDispUnit", DelTimeDispUnit);
        // The text is cleared so that, if the TrigCond key sets nothing, the AcqMode text is not
        // parsed as a condition.
        text.clear();
        ReadKey(d, "TrigCond", text);
        ParseTrigCond(text, TrigCond);
        // Channels read here are appended after any the settings already hold.
        if (const TSLArray* channels = ReadArrayKey(d, "Channels"))
            for (int32_t i = 0; i < channels->GetCount(); ++i) {
                // Only a channel read whole is appended.
                auto channel = std::make_unique<TChannelSettings>();
                channel->ReadFrom(RecordAt(*channels, i, "Channels"));
                channels_.push_back(std::move(channel));
            }
        if (const TSLArray* triggers = ReadArrayKey(d, "Triggers"))
            for (int32_t i = 0; i < triggers->GetCount(); ++i) {
                auto trigger = std::make_unique<TTriggerSettings>();
                trigger->ReadFrom(RecordAt(*triggers, i, "Triggers"));
                triggers_.push_back(std::move(trigger));
            }
    } catch (const Exception& e) {
        // Only Exception is caught. The scalar fields go back to their defaults, but channels and
        // triggers appended before the failure stay. The message is shown and returned; an empty
        // answer means the read succeeded.
        ResetFields();
        platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, e.Message(), {platform::TMsgDlgButton::OK});
        return e.Message();
    }
    return {};
}

Ref<TSLDictionary> TGeneralSettings::Write() const {
    Ref<TSLDictionary> d = New<TSLDictionary>();
    WriteKey(*d, "RecTime", RecTime);
    WriteKey(*d, "RecTimeDispUnit", RecTimeDispUnit);
    // AcqMode and TrigCond are stored by name, matching the parsing in ReadFrom.
    WriteKey(*d, "AcqMode", AcqModeName(AcqMode));
    WriteKey(*d, "ShowResult", ShowResult);
    WriteKey(*d, "NrOfSamples", NrOfSamples);
    WriteKey(*d, "Pretrigger", Pretrigger);
    WriteKey(*d, "PretValue", PretValue);
    WriteKey(*d, "Delay", Delay);
    WriteKey(*d, "DelValue", DelValue);
    WriteKey(*d, "IncrTime", IncrTime);
    WriteKey(*d, "DelTimeDispUnit", DelTimeDispUnit);
    WriteKey(*d, "TrigCond", TrigCondName(TrigCond));
    // SampPrdDispUnit, MaxBufferSize and TimeDivider are not written, though AssignFields copies
    // them.
    Ref<TSLArray> channels = New<TSLArray>();
    for (const auto& c : channels_) channels->Add(c->Write().get());
    d->AddObject("Channels", channels.get());
    Ref<TSLArray> triggers = New<TSLArray>();
    for (const auto& t : triggers_) triggers->Add(t->Write().get());
    d->AddObject("Triggers", triggers.get());
    return d;
}

void TGeneralSettings::Assign(const TGeneralSettings& other) {
    // Unlike the copy constructor, only as many channels and triggers as both sides have are
    // assigned. Surplus entries here stay, and missing ones are not added.
    if (&other == this) return;
    AssignFields(other);
    const size_t channels = std::min(channels_.size(), other.channels_.size());
    for (size_t i = 0; i < channels; ++i) channels_[i]->Assign(*other.channels_[i]);
    const size_t triggers = std::min(triggers_.size(), other.triggers_.size());
    for (size_t i = 0; i < triggers; ++i) triggers_[i]->Assign(*other.triggers_[i]);
}

void TGeneralSettings::AssignFields(const TGeneralSettings& o) {
    RecTime = o.RecTime;
    RecTimeDispUnit = o.RecTimeDispUnit;
    AcqMode = o.AcqMode;
    ShowResult = o.ShowResult;
    NrOfSamples = o.NrOfSamples;
    Pretrigger = o.Pretrigger;
    PretValue = o.PretValue;
    Delay = o.Delay;
    DelValue = o.DelValue;
    IncrTime = o.IncrTime;
    DelTimeDispUnit = o.DelTimeDispUnit;
    TrigCond = o.TrigCond;
    SampPrdDispUnit = o.SampPrdDispUnit;
    MaxBufferSize = o.MaxBufferSize;
    TimeDivider = o.TimeDivider;
}

// Only the scalar fields are reset, from a default-built temporary; channels and triggers are
// untouched.
void TGeneralSettings::ResetFields() { AssignFields(TGeneralSettings()); }

}  // namespace tarvik::scope
