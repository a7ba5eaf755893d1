// Saving an oscilloscope into its dictionary and reading one back, checked before it is applied.
#include "scope/osci_file.h"

#include <utility>

#include "platform/exception.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "scope/chan_data.h"
#include "scope/osci_protocol.h"
#include "scope/settings_keys.h"
#include "script/notation/encoder.h"
#include "script/notation/notation.h"
#include "script/objects/array.h"
#include "units/description_keys.h"

namespace tarvik::scope {

using script::New;
using script::Ref;
using script::TSLArray;
using script::TSLDictionary;
using script::TSLNamedCollection;

namespace {

// Builds the saved-oscilloscope dictionary from the settings, the display, the description and the
// channel values. It also reads such a dictionary into a TLoadedOscilloscope without touching any
// live object, so that ApplyLoadedOscilloscope can assign it afterwards and restore the earlier
// state if an assignment throws. Reading checks shape and sizes up front: at most
// kMaxScopeChannels channel entries and kMaxNrOfSamples values per entry. Channel entries are
// positional: when saving and when applying, entry k belongs to the k-th channel that is on. The
// ".tko" functions wrap the dictionary in the notation's text encoding, and reading refuses a root
// that is not a dictionary.
Ref<TSLDictionary> DescriptionDictionary(const TSavedDescription& desc) {
    Ref<TSLDictionary> d = New<TSLDictionary>();
    WriteKey(*d, "AddrRes", desc.addrRes);
    WriteKey(*d, "IncrTime", desc.incrTime);
    WriteKey(*d, "MaxBufSize", desc.maxBufSize);
    WriteKey(*d, "ChanCount", desc.chanCount);
    WriteKey(*d, "TrigChanCount", desc.trigChanCount);
    return d;
}

// An empty dictionary is still produced when values are left out or the channel holds none, so the
// number of entries keeps matching the number of channels that are on.
Ref<TSLDictionary> ChannelDictionary(const TChanData& chan, bool with_values) {
    Ref<TSLDictionary> d = New<TSLDictionary>();
    if (with_values && chan.ValueCount() > 0) d->AddObject("DataArray", ScaledValueArray(chan).get());
    return d;
}

// The count is checked before the vector is allocated, so an oversized array raises without
// reserving memory for it; an element that is not a TSLNumber is reported through ThrowKeyCast
// with the key "DataArray".
std::vector<double> ReadDataArray(const TSLArray& a) {
    if (a.GetCount() > kMaxNrOfSamples)
        throw Exception(Format("DataArray holds %d values; a recording has at most %d", a.GetCount(), kMaxNrOfSamples));
    std::vector<double> values(static_cast<size_t>(a.GetCount()));
    for (int32_t i = 0; i < a.GetCount(); ++i) {
        const auto* n = script::TryCast<script::TSLNumber>(a.GetObjAtIndex(i));
        if (!n) units::ThrowKeyCast("DataArray");
        values[static_cast<size_t>(i)] = n->GetDouble();
    }
    return values;
}

}  // namespace

// Each element is a new TSLDouble holding one of the channel's ScaledValues, in the same order;
// Reserve sizes the array once for all of them.
Ref<TSLArray> ScaledValueArray(const TChanData& chan) {
    const std::vector<double> scaled = chan.ScaledValues();
    Ref<TSLArray> values = New<TSLArray>();
    values->Reserve(static_cast<int32_t>(scaled.size()));
    for (double v : scaled) values->Add(New<script::TSLDouble>(v).get());
    return values;
}

Ref<TSLDictionary> SaveOscilloscope(const TOsciSaveParts& parts) {
    Ref<TSLDictionary> d = New<TSLDictionary>();
    d->AddObject("GeneralSettings", parts.settings.Write().get());
    // The time axis offset of the data (where the trigger put sample 0) is the oscilloscope's,
    // not the display's: loading takes it back from here.
    TDisplaySettings display = parts.display;
    // Only the local copy is changed, so the caller's display settings keep their own offset.
    display.AxisXInfo.Offset = parts.timeAxisOffset;
    Ref<TSLDictionary> display_dict = New<TSLDictionary>();
    display.WriteTo(*display_dict);
    d->AddObject("DisplaySettings", display_dict.get());
    d->AddObject("OsciDescription", DescriptionDictionary(parts.description).get());
    Ref<TSLArray> chan_data = New<TSLArray>();
    // Null pointers and channels that are off get no entry, which is what keeps entry k aligned
    // with the k-th channel that is on when the file is applied.
    for (const TChanData* chan : parts.channels)
        if (chan && chan->ChannelOn) chan_data->Add(ChannelDictionary(*chan, parts.withValues).get());
    d->AddObject("ChanDataArray", chan_data.get());
    return d;
}

TLoadedOscilloscope ReadSavedOscilloscope(const TSLNamedCollection& d) {
    TLoadedOscilloscope loaded;
    // Every section is optional: an absent key leaves its member empty, and applying then keeps
    // the target's current value. The general settings are read into a fresh object, and a
    // non-empty error raises before that object reaches the result.
    if (const TSLNamedCollection* general = ReadRecordKey(d, "GeneralSettings")) {
        auto settings = std::make_unique<TGeneralSettings>();
        const std::string error = settings->ReadFrom(*general);
        if (!error.empty()) throw Exception(error);
        loaded.settings = std::move(settings);
    }
    if (const TSLNamedCollection* display = ReadRecordKey(d, "DisplaySettings")) {
        TDisplaySettings settings;
        settings.ReadFrom(*display);
        loaded.display = settings;
        // The HasName check, not the value read, decides whether timeAxisOffset is set, so a file
        // without "Offset" leaves the target's offset alone instead of forcing 0.
        if (const TSLNamedCollection* axis = ReadRecordKey(*display, "AxisXInfo")) {
            double offset = 0.0;
            ReadKey(*axis, "Offset", offset);
            if (axis->HasName("Offset")) loaded.timeAxisOffset = offset;
        }
    }
    if (const TSLNamedCollection* desc = ReadRecordKey(d, "OsciDescription")) {
        // Starts from the TSavedDescription defaults before the five keys are read into it.
        TSavedDescription values;
        ReadKey(*desc, "AddrRes", values.addrRes);
        ReadKey(*desc, "IncrTime", values.incrTime);
        ReadKey(*desc, "MaxBufSize", values.maxBufSize);
        ReadKey(*desc, "ChanCount", values.chanCount);
        ReadKey(*desc, "TrigChanCount", values.trigChanCount);
        loaded.description = values;
    }
    if (const TSLArray* entries = ReadArrayKey(d, "ChanDataArray")) {
        // For example, nine entries raise when kMaxScopeChannels is 8, before any entry is read.
        if (entries->GetCount() > kMaxScopeChannels)
            throw Exception(Format("ChanDataArray holds %d entries; an oscilloscope has at most %d channels",
                                   entries->GetCount(), kMaxScopeChannels));
        for (int32_t k = 0; k < entries->GetCount(); ++k) {
            const TSLNamedCollection& entry = RecordAt(*entries, k, "ChanDataArray");
            const TSLArray* data = ReadArrayKey(entry, "DataArray");
            if (data)
                loaded.channelData.emplace_back(ReadDataArray(*data));
            else
                loaded.channelData.emplace_back(std::nullopt);
        }
    }
    return loaded;
}

void ApplyLoadedOscilloscope(const TLoadedOscilloscope& loaded, const TOsciLoadTarget& target) {
    // Everything the import changes, to put back when a value cannot be stored.
    const TGeneralSettings old_settings(target.settings);
    const TDisplaySettings old_display = target.display;
    const double old_offset = target.timeAxisOffset;
    std::vector<TChanData> old_channels;
    // Copies each channel by value, so every pointer in target.channels must be non-null here,
    // unlike the channels given to saving.
    for (const TChanData* chan : target.channels) old_channels.push_back(*chan);
    try {
        // Settings and display come first because prepareRecordingCopy rebuilds each channel's
        // ChannelOn, scale and other recording fields from them; the channel loop below then sees
        // the new ChannelOn.
        if (loaded.settings) target.settings.Assign(*loaded.settings);
        if (loaded.display) target.display.Assign(*loaded.display);
        target.prepareRecordingCopy();
        // Set after prepareRecordingCopy and before the loop that copies it into every channel's
        // FirstSampleTime.
        if (loaded.timeAxisOffset) target.timeAxisOffset = *loaded.timeAxisOffset;
        size_t k = 0;
        for (TChanData* chan : target.channels) {
            if (!chan->ChannelOn) continue;
            chan->FirstSampleTime = target.timeAxisOffset;
            // Example: with channels 0 and 2 on and three entries, channel 0 gets entry 0, channel
            // 2 gets entry 1, and entry 2 is ignored; a missing entry or a nullopt one clears the
            // channel.
            if (k < loaded.channelData.size() && loaded.channelData[k])
                chan->LoadValues(*loaded.channelData[k]);
            else
                chan->SetValueCount(0);
            ++k;
        }
    } catch (...) {
        target.settings.Assign(old_settings);
        target.display.Assign(old_display);
        target.timeAxisOffset = old_offset;
        target.prepareRecordingCopy();
        // The indices match because the snapshot was built from the same span, in the same order.
        for (size_t i = 0; i < old_channels.size(); ++i) *target.channels[i] = old_channels[i];
        throw;
    }
}

void WriteOsciFile(const std::string& path, const TSLDictionary& saved) {
    // The whole dictionary is encoded into a string before any writing starts.
    platform::WriteFileAtomically(platform::NativePath(path), script::EncodeToString(&saved));
}

Ref<TSLDictionary> ReadOsciFile(const std::string& path) {
    const Ref<script::TSLObject> root = script::DecodeText(platform::ReadWholeFile(platform::NativePath(path)), false, path);
    auto* d = script::TryCast<TSLDictionary>(root.get());
    if (!d) throw Exception(Format("'%s' is not an oscilloscope file: it holds no dictionary.", path));
    return Ref<TSLDictionary>(d);
}

}  // namespace tarvik::scope
