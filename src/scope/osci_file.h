// A saved oscilloscope: its settings, display settings, the controller description and the scaled
// values of the channels that are on, as one dictionary. The same dictionary is the "Data" of a
// module service data item and the content of a ".tko" file. Reading checks the whole dictionary
// before anything is changed, so a bad file leaves the oscilloscope as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scope/display_settings.h"
#include "scope/general_settings.h"
#include "script/objects/dictionary.h"

namespace tarvik::script {
class TSLArray;
}  // namespace tarvik::script

namespace tarvik::scope {

class TChanData;

inline constexpr const char* kOsciFileExt = ".tko";

// The five keys of "OsciDescription".
struct TSavedDescription {
    int32_t addrRes = 3;
    double incrTime = 0.0003124;
    int32_t maxBufSize = 4096;
    int32_t chanCount = 4;
    int32_t trigChanCount = 2;
};

// What an oscilloscope is saved from. `channels` is the oscilloscope's channel data in channel
// order; those whose ChannelOn is set are saved.
struct TOsciSaveParts {
    const TGeneralSettings& settings;  // the user settings
    const TDisplaySettings& display;
    const TSavedDescription& description;
    std::span<const TChanData* const> channels;
    double timeAxisOffset = 0.0;  // saved as "AxisXInfo" "Offset"
    bool withValues = true;       // false: no "DataArray" (the channels hold no complete recording)
};

// The channel's scaled values as an array of reals: its "DataArray".
script::Ref<script::TSLArray> ScaledValueArray(const TChanData& chan);

// "GeneralSettings", "DisplaySettings" (its time axis offset replaced by the oscilloscope's),
// "OsciDescription", "ChanDataArray" (one dictionary per channel that is on, with "DataArray" of
// scaled values when it has any).
script::Ref<script::TSLDictionary> SaveOscilloscope(const TOsciSaveParts& parts);

// A saved oscilloscope read and checked whole.
struct TLoadedOscilloscope {
    std::unique_ptr<TGeneralSettings> settings;  // null when "GeneralSettings" is absent
    std::optional<TDisplaySettings> display;     // absent: none
    std::optional<double> timeAxisOffset;        // "AxisXInfo" "Offset", when present
    std::optional<TSavedDescription> description;
    // Entry k of "ChanDataArray": its "DataArray", or nullopt when the entry has none.
    std::vector<std::optional<std::vector<double>>> channelData;
};

// Raises with the message for a dictionary of the wrong shape: a key holding the wrong kind of
// object, a "DataArray" element that is not a number. The general settings' reader shows its own
// error as well.
TLoadedOscilloscope ReadSavedOscilloscope(const script::TSLNamedCollection& d);

// The oscilloscope a loaded one is applied to.
struct TOsciLoadTarget {
    TGeneralSettings& settings;  // the user settings
    TDisplaySettings& display;
    std::span<TChanData* const> channels;
    double& timeAxisOffset;
    // Rebuilds the recording copy and the channel data's recording fields from the user settings
    // (ChannelOn, caption, scale, offset, unit, type, mask, sample time).
    std::function<void()> prepareRecordingCopy;
};

// A file import: the settings present are assigned (the channel and trigger counts stay), the
// recording copy is prepared, the time-axis offset is taken from "AxisXInfo", and entry k of
// "ChanDataArray" goes to the k-th channel that is on (surplus entries are ignored, a channel that
// is on without an entry or without "DataArray" is left without values), each channel's first
// sample at the time-axis offset. A value that cannot be stored (scale 0, beyond 32 bits) raises
// after everything has been put back as it was.
void ApplyLoadedOscilloscope(const TLoadedOscilloscope& loaded, const TOsciLoadTarget& target);

// ".tko" files: the dictionary in the notation's text form, replaced atomically; reading accepts
// any line ends. Raise with the message of the failure.
void WriteOsciFile(const std::string& path, const script::TSLDictionary& saved);
script::Ref<script::TSLDictionary> ReadOsciFile(const std::string& path);

}  // namespace tarvik::scope
