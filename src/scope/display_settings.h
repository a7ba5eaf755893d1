// How an oscilloscope's traces are drawn: the time axis and four channel axes. Display settings
// are written into an existing dictionary, so keys that other parts of the program keep there
// survive.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "script/objects/dictionary.h"

namespace tarvik::scope {

class TAxisDisplayInfo {
public:
    bool Visible = false;
    int32_t Color = 0;
    double DivWidth = 1.0;  // value per division (seconds for the time axis)
    double Offset = 0.0;
    std::string DispUnit;   // a "Time" unit for the time axis

    // Absent keys leave the field; a value of the wrong kind raises naming its key.
    void ReadFrom(const script::TSLNamedCollection& d);
    // Each key is changed in place when present, added when absent; other keys stay.
    void WriteTo(script::TSLDictionary& d) const;
    bool operator==(const TAxisDisplayInfo&) const = default;
};

class TDisplaySettings {
public:
    // Always four channel axes, whatever the number of channels; views show the first ones.
    static constexpr int kChannelAxes = 4;

    TAxisDisplayInfo AxisXInfo;
    std::array<TAxisDisplayInfo, kChannelAxes> Axes;

    // "AxisXInfo" and at most the first four entries of "DisplayInfoArr"; missing ones keep
    // their defaults.
    void ReadFrom(const script::TSLNamedCollection& d);
    // Into an existing dictionary: "AxisXInfo" and "DisplayInfoArr" and their entries are reused
    // when present (entries updated in place, missing ones appended), so foreign keys survive.
    void WriteTo(script::TSLDictionary& d) const;
    void Assign(const TDisplaySettings& other) { *this = other; }
    bool operator==(const TDisplaySettings&) const = default;
};

}  // namespace tarvik::scope
