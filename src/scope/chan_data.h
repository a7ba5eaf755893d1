// TChanData: the recorded samples of one oscilloscope channel as raw controller words, with what
// turns them into values (type, scale, offset, bit mask) and places them in time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scope/data_array.h"

namespace tarvik::scope {

class TChannelSettings;

class TChanData {
public:
    static constexpr size_t kMaxUnitLength = 31;

    // One value, 0, until a recording or a file gives more.
    TChanData();

    uint8_t ChannelOn = 0;
    int32_t DataAddr = 0;  // controller RAM address of the samples
    std::string Caption;
    double Scale = 1.0;
    double Offset = 0.0;
    int32_t VarType = 2;
    int32_t BitMask = 0;  // 1 shl the bit number, for Bool16
    double SampleTime = 1.0;       // seconds between samples
    double FirstSampleTime = 0.0;  // seconds, time of sample 0

    const std::string& Unit() const noexcept { return unit_; }
    // Cut to 31 characters.
    void SetUnit(std::string_view unit);

    // "DirName: VarName", or the variable name alone when the group name is empty.
    static std::string MakeCaption(std::string_view dir_name, std::string_view var_name);
    // Takes "ChannelOn", the caption, scale, offset, unit, type and bit mask of a channel of a
    // recording's settings, and the time between samples.
    void TakeChannel(const TChannelSettings& channel, double sample_time);

    // A sample of size bytes, little-endian, as the controller sends it: assembled in 64 bits
    // (48-bit samples fit) and cut to the 32 the array keeps. Sizes above 8 use the first 8 bytes.
    static int32_t AssembleRaw(const uint8_t* bytes, size_t size) noexcept;

    int ValueCount() const noexcept { return values_.ColumnCount(); }
    // Grows with zeros or cuts at the end; raises for a negative or unreasonably large count.
    void SetValueCount(int count);
    // Raise for an index outside 0 .. ValueCount() - 1.
    int32_t Raw(int index) const { return values_.Cell(0, index); }
    void SetRaw(int index, int32_t raw) { values_.SetCell(0, index, raw); }
    const TDataArray& Values() const noexcept { return values_; }

    // The value of sample index by the type: signed types 1, 3, 5 and 11 (1 and 11 by their width),
    // unsigned 2, 4, 6 and 12, bit types 7 (BitMask) and 10 as 0.0 or 1.0. Another type shows
    // ".GetData: unknown variable type." and gives 0.
    double Value(int index) const;
    // Every value, the message for an unknown type shown once.
    std::vector<double> ScaledValues() const;
    // The smallest and largest value; 0 and 1 for the bit types, for a channel without values,
    // and, after ".GetMaxMin: unknown variable type.", for another type.
    void GetMaxMin(double& max, double& min) const;

    // The inverse of Value for every element, the value count becoming the length: a bit type
    // stores BitMask (Bool16; 1 when the mask is 0) or 1 for x != 0, and 0 otherwise; the others
    // round((x - Offset) / Scale). Raises, leaving the samples unchanged, when Scale is 0 or not
    // finite, or a result is not a number or does not fit 32 bits (unsigned types 0 .. 2^32 - 1,
    // the others signed), or the type is unknown.
    void LoadValues(std::span<const double> values);

private:
    double ScaleRaw(int32_t raw) const noexcept;
    void ShowUnknownType(const char* operation) const;

    std::string unit_;
    TDataArray values_;
};

// Types whose raw samples are unsigned (2, 4, 6, 12).
bool IsUnsignedType(int32_t var_type) noexcept;

}  // namespace tarvik::scope
