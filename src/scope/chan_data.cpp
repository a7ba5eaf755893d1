// TChanData: raw samples to values by the variable type, and values back to raw samples.
#include "scope/chan_data.h"

#include <algorithm>
#include <cmath>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "platform/ui.h"
#include "scope/general_settings.h"
#include "scope/osci_types.h"
#include "script/objects/number_text.h"

namespace tarvik::scope {

namespace {
constexpr double kTwoPow31 = 2147483648.0;
constexpr double kTwoPow32 = 4294967296.0;
}  // namespace

bool IsUnsignedType(int32_t var_type) noexcept {
    return var_type == kVarUInt16 || var_type == kVarUInt32 || var_type == kVarUInt48 || var_type == kVarUInt8;
}

TChanData::TChanData() {
    // Row 0 holds every sample, one per column; SetValueCount changes the number of columns.
    values_.SetRowCount(1);
    values_.SetColumnCount(1);
}

// Keeps at most kMaxUnitLength characters.
void TChanData::SetUnit(std::string_view unit) { unit_ = std::string(unit.substr(0, kMaxUnitLength)); }

std::string TChanData::MakeCaption(std::string_view dir_name, std::string_view var_name) {
    // With a group the caption is "group: name", for example "Motor: Speed". Without one it is the
    // name alone.
    if (dir_name.empty()) return std::string(var_name);
    std::string caption(dir_name);
    caption += ": ";
    caption += var_name;
    return caption;
}

void TChanData::TakeChannel(const TChannelSettings& channel, double sample_time) {
    ChannelOn = channel.ChannelOn ? 1 : 0;
    // What the user reads on axes and cursor lines: the variable's own caption once the
    // variable service resolved it, else its group and name.
    Caption = channel.VarCaption.empty() ? MakeCaption(channel.DirName, channel.VarName) : channel.VarCaption;
    Scale = channel.VarScale;
    Offset = channel.VarOffset;
    SetUnit(channel.VarUnit);
    VarType = channel.VarType;
    // A bit number the word cannot hold selects nothing rather than shifting out of range.
    BitMask = channel.BitValue >= 0 && channel.BitValue < 32 ? static_cast<int32_t>(uint32_t{1} << channel.BitValue) : 0;
    SampleTime = sample_time;
}

int32_t TChanData::AssembleRaw(const uint8_t* bytes, size_t size) noexcept {
    uint64_t word = 0;
    // Little-endian: bytes[0] is the lowest byte, so {0x34, 0x12} give 0x1234. At most eight bytes
    // are read, and only the low 32 bits are kept.
    for (size_t i = size < 8 ? size : 8; i-- > 0;) word = (word << 8) | bytes[i];
    return static_cast<int32_t>(static_cast<uint32_t>(word));
}

void TChanData::SetValueCount(int count) { values_.SetColumnCount(count); }

double TChanData::ScaleRaw(int32_t raw) const noexcept {
    switch (VarType) {
        case kVarSInt16: {
            // A 16-bit word arrives zero-extended, so values above 0x7FFF fold back to negative:
            // 0xFFFF becomes -1 before Scale and Offset apply.
            const int64_t r = raw > 0x7FFF ? int64_t{raw} - 0x10000 : raw;
            return static_cast<double>(r) * Scale + Offset;
        }
        case kVarSInt8: {
            // In the same way, the byte 200 becomes -56.
            const int64_t r = raw >= 128 ? int64_t{raw} - 256 : raw;
            return static_cast<double>(r) * Scale + Offset;
        }
        case kVarSInt32:
        case kVarSInt48:
            return static_cast<double>(raw) * Scale + Offset;
        case kVarUInt16:
        case kVarUInt32:
        case kVarUInt48:
        case kVarUInt8:
            // Read as unsigned, so a raw of -1 counts as 4294967295 before scaling.
            return static_cast<double>(static_cast<uint32_t>(raw)) * Scale + Offset;
        case kVarBool16:
            // Bit types ignore Scale and Offset. A mask of 0 always yields 0.
            return (raw & BitMask) != 0 ? 1.0 : 0.0;
        case kVarBool:
            return raw != 0 ? 1.0 : 0.0;
        default:
            return 0.0;
    }
}

void TChanData::ShowUnknownType(const char* operation) const {
    platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error,
                                     Format("TChanData.%s: unknown variable type.", operation),
                                     {platform::TMsgDlgButton::OK});
}

double TChanData::Value(int index) const {
    const int32_t raw = Raw(index);
    if (!IsRecordableType(VarType)) {
        ShowUnknownType("GetData");
        return 0.0;
    }
    return ScaleRaw(raw);
}

std::vector<double> TChanData::ScaledValues() const {
    const int count = ValueCount();
    std::vector<double> out(static_cast<size_t>(count), 0.0);
    if (!IsRecordableType(VarType)) {
        // An empty channel of unknown type returns zeros silently. Otherwise the message is shown
        // once per call, not once per sample.
        if (count > 0) ShowUnknownType("GetData");
        return out;
    }
    const int32_t* raw = values_.RowData(0);
    for (int i = 0; i < count; ++i) out[static_cast<size_t>(i)] = ScaleRaw(raw[i]);
    return out;
}

void TChanData::GetMaxMin(double& max, double& min) const {
    // Bit channels, empty channels and unknown types all report the range 0 to 1.
    max = 1.0;
    min = 0.0;
    if (!IsRecordableType(VarType)) {
        ShowUnknownType("GetMaxMin");
        return;
    }
    const int count = ValueCount();
    if (IsBitType(VarType) || count == 0) return;
    const int32_t* raw = values_.RowData(0);
    max = min = ScaleRaw(raw[0]);
    for (int i = 1; i < count; ++i) {
        const double v = ScaleRaw(raw[i]);
        if (v > max) max = v;
        if (v < min) min = v;
    }
}

void TChanData::LoadValues(std::span<const double> values) {
    if (!IsRecordableType(VarType))
        throw Exception(Format("TChanData.LoadData: unknown variable type %d.", VarType));
    // Both checks run before any conversion, so a refused load leaves the stored samples as they
    // were.
    if (values.size() > static_cast<size_t>(TDataArray::kMaxCells))
        throw Exception(Format("TChanData.LoadData: %d values are too many.", static_cast<int64_t>(values.size())));
    const bool bits = IsBitType(VarType);
    if (!bits && (Scale == 0.0 || !std::isfinite(Scale)))
        throw Exception("TChanData.LoadData: the scale of the channel is 0.");
    const double low = IsUnsignedType(VarType) ? 0.0 : -kTwoPow31;
    const double high = IsUnsignedType(VarType) ? kTwoPow32 : kTwoPow31;
    std::vector<int32_t> raw(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const double x = values[i];
        if (bits) {
            // A Bool16 channel with a mask sets just its bit. Other bit types, or a zero mask,
            // store 1.
            const int32_t on = VarType == kVarBool16 && BitMask != 0 ? BitMask : 1;
            raw[i] = x != 0.0 ? on : 0;
            continue;
        }
        // The inverse of ScaleRaw. With Scale 0.5 and Offset 10, the value 11.3 gives 2.6, which
        // is stored as 3.
        const double r = std::nearbyint((x - Offset) / Scale);  // the default rounding: ties to even
        // Negated so that a NaN, which fails every comparison, is refused as well. For an unsigned
        // type, 4294967296 is out of range.
        if (!(r >= low && r < high))
            throw Exception(Format("TChanData.LoadData: value %s (sample %d) does not fit in 32 bits.",
                                   script::FormatGeneral(x), static_cast<int64_t>(i)));
        // Going through int64 and uint32 keeps unsigned values above 2^31 as their bit pattern.
        // For example, 3000000000 is stored as a negative int32, and ScaleRaw reads it back as
        // unsigned.
        raw[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(r)));
    }
    // The channel is resized and overwritten only after every sample has passed the checks.
    SetValueCount(static_cast<int>(raw.size()));
    std::copy(raw.begin(), raw.end(), values_.RowData(0));
}

}  // namespace tarvik::scope
