// The integer parameter types.
#include "params/int_parameters.h"

#include <cmath>

#include "debuglog/debug_manager.h"
#include "platform/text_format.h"
#include "units/description_keys.h"

namespace tarvik::params {

// Each type gives its name, property group, byte size, signedness and the full inclusive range of
// that width, used both for typed input checks and for cutting description limits.
const TIntType kUInt8Type{"UInt8", "UInt8 Parameter", 1, false, 0, 255};
const TIntType kSInt8Type{"SInt8", "SInt8 Parameter", 1, true, -128, 127};
const TIntType kUInt16Type{"UInt16", "UInt16 Parameter", 2, false, 0, 65535};
const TIntType kSInt16Type{"SInt16", "SInt16 Parameter", 2, true, -32768, 32767};
const TIntType kUInt32Type{"UInt32", "UInt32 Parameter", 4, false, 0, 4294967295};
const TIntType kSInt32Type{"SInt32", "SInt32 Parameter", 4, true, -2147483648LL, 2147483647};

int64_t ReadLittleEndian(std::span<const uint8_t> data, int size, bool is_signed) noexcept {
    uint64_t bits = 0;
    // Starts from the highest byte: size 2 with bytes 34 12 gives 0x1234; the caller must supply
    // at least size bytes.
    for (int i = size - 1; i >= 0; --i) bits = (bits << 8) | data[static_cast<size_t>(i)];
    if (is_signed && size < 8) {
        const uint64_t sign = uint64_t{1} << (size * 8 - 1);
        // Copies the sign bit into all higher bits: size 2 with 0xFFFE has 0x8000 set and becomes
        // -2; size 8 is skipped because its shift would reach 64.
        if (bits & sign) bits |= ~((sign << 1) - 1);
    }
    return static_cast<int64_t>(bits);
}

void AppendLittleEndian(std::vector<uint8_t>& bytes, uint64_t value, int size) {
    // Only the low size bytes are written, low byte first; higher bits of value are dropped.
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>((value >> (8 * i)) & 0xFF));
}

TGenericIntParameter::TGenericIntParameter(TParameterOwner& owner, const script::TSLNamedCollection* description,
                                           const TIntType& type)
    : TParameter(owner, description, type.name), type_(type) {
    SetPropertyGroup(type.group);
    // Without a description the UUID, unit, limits and default keep their member initial values.
    if (!description) return;
    uuid_ = static_cast<int32_t>(KeyInRange(*description, "UUID", INT32_MIN, INT32_MAX));
    // The unit found for the UUID is what GetUnitInfo converts with for every scaled text and
    // value.
    unit_ = owner.FindDeviceUnit(uuid_);
    min_ = KeyInTypeWidth(*description, "MinValue");
    max_ = KeyInTypeWidth(*description, "MaxValue");
    default_ = KeyInTypeWidth(*description, "DefValue");
    // This is only a warning: the parameter loads, but with MinValue above MaxValue every value
    // fails one of the two checks in SetNewValue.
    if (min_ > max_) debuglog::LogWarning(Format("Parameter %d: MinValue %d is above MaxValue %d", UPID(), min_, max_));
}

// Limits are stored in the type's own width: a description's -1 for a UInt32 is 4294967295. A
// value that had to be cut is logged, and the parameter loads.
int64_t TGenericIntParameter::KeyInTypeWidth(const script::TSLNamedCollection& description, std::string_view key) const {
    const int64_t value = units::DescriptionInt(description, key);
    const uint64_t bits = WireBits(value);
    const uint64_t sign = uint64_t{1} << (8 * type_.size - 1);
    // UInt32 with -1 gives 0xFFFFFFFF, kept as 4294967295; SInt16 with 40000 gives 0x9C40, whose
    // sign bit is set, so -25536. Both differ from the description and are logged.
    const int64_t cut = type_.is_signed && (bits & sign) ? static_cast<int64_t>(bits | ~((sign << 1) - 1))
                                                         : static_cast<int64_t>(bits);
    if (cut != value)
        debuglog::LogWarning(Format("Parameter %d: %s %d is outside %d..%d, taken as %d", UPID(), key, value, type_.min,
                                    type_.max, cut));
    return cut;
}

uint64_t TGenericIntParameter::WireBits(int64_t value) const noexcept {
    // Size 8 takes all bits, since shifting by 64 is undefined.
    const uint64_t mask = type_.size >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * type_.size)) - 1;
    return static_cast<uint64_t>(value) & mask;
}

void TGenericIntParameter::OutOfRange() const { throw Exception(Format("Value out of range of %s type!", type_.name)); }

void TGenericIntParameter::FormatValue(values::TValueText& text, int64_t value, TUnitSystem system, values::TValueFormat format) const {
    switch (format) {
        case values::TValueFormat::Scaled: {
            const TUnitInfo info = GetUnitInfo(system);
            text.Set(info.RawToText(value), info.caption);
            return;
        }
        // Hex and Bin show the two's-complement bits of the width, so SInt16 -1 shows the bits
        // 0xFFFF; Dec shows the signed value.
        case values::TValueFormat::Hex: text.Set(values::HexDigits(WireBits(value), 2 * type_.size) + "h"); return;
        case values::TValueFormat::Dec: text.Set(std::to_string(value)); return;
        case values::TValueFormat::Bin: text.Set(values::BinDigits(WireBits(value), 8 * type_.size)); return;
    }
}

void TGenericIntParameter::GetValueText(values::TValueText& text, TUnitSystem system, values::TValueFormat format) const {
    CheckValid();
    FormatValue(text, value_, system, format);
}

void TGenericIntParameter::GetDefaultText(values::TValueText& text, TUnitSystem system, values::TValueFormat format) const {
    FormatValue(text, default_, system, format);
}
void TGenericIntParameter::GetMinText(values::TValueText& text, TUnitSystem system, values::TValueFormat format) const {
    FormatValue(text, min_, system, format);
}
void TGenericIntParameter::GetMaxText(values::TValueText& text, TUnitSystem system, values::TValueFormat format) const {
    FormatValue(text, max_, system, format);
}

void TGenericIntParameter::SetValueText(std::string_view text, TUnitSystem system, values::TValueFormat format) {
    int64_t value = 0;
    switch (format) {
        case values::TValueFormat::Scaled: {
            // Checked as a double first: a huge text is out of range, never a wrapped integer.
            const double raw = GetUnitInfo(system).TextToRaw(text);
            // Written negated so that a NaN, for which every comparison is false, also counts as
            // out of range; the cast then truncates toward zero.
            if (!(raw >= static_cast<double>(type_.min) && raw <= static_cast<double>(type_.max))) OutOfRange();
            value = static_cast<int64_t>(raw);
            break;
        }
        case values::TValueFormat::Dec:
        // Both formats go through ParseInt32Text; the type range is checked below.
        case values::TValueFormat::Hex: value = values::ParseInt32Text(text); break;
        case values::TValueFormat::Bin: {
            bool overflow = false;
            const uint64_t bits = values::ParseBinText(text, overflow);
            // Binary text counts as unsigned, so for SInt8 "11111111" (255) exceeds 127 and is out
            // of range.
            if (overflow || bits > static_cast<uint64_t>(type_.max)) OutOfRange();
            value = static_cast<int64_t>(bits);
            break;
        }
    }
    // The type range is checked first (OutOfRange), then the parameter's own limits in
    // SetNewValue, each with its own exceptions.
    if (value < type_.min || value > type_.max) OutOfRange();
    SetNewValue(system, value);
}

void TGenericIntParameter::SetNewValue(TUnitSystem system, int64_t value) {
    if (value < min_) {
        const TUnitInfo info = GetUnitInfo(system);
        // The limit is shown converted to the requested unit system, followed by its unit caption.
        throw EParameterMinValueError("Value is too small. The minimum is " + info.RawToText(min_) + " " + info.caption);
    }
    if (value > max_) {
        const TUnitInfo info = GetUnitInfo(system);
        throw EParameterMaxValueError("Value is too big. The maximum is " + info.RawToText(max_) + " " + info.caption);
    }
    new_value_ = value;
}

void TGenericIntParameter::Commit() {
    CommitValue(value_, new_value_);
}

void TGenericIntParameter::SetToDefault(TUnitSystem system) {
    // A default outside MinValue..MaxValue throws here, so Commit is not reached and value_ keeps
    // its value.
    SetNewValue(system, default_);
    Commit();
}

std::string TGenericIntParameter::GetRawText(values::TValueFormat format) const {
    // Only Hex and Dec have a raw text; the SI system is passed, which these two formats do not
    // use.
    if (format != values::TValueFormat::Hex && format != values::TValueFormat::Dec) return {};
    values::TValueText text;
    GetValueText(text, TUnitSystem::SI, format);
    return text.value;
}

int64_t TGenericIntParameter::GetValue() const {
    CheckValid();
    return value_;
}

double TGenericIntParameter::GetScaledValue(TUnitSystem system) const {
    CheckValid();
    return GetUnitInfo(system).ToEngineering(static_cast<double>(value_));
}

double TGenericIntParameter::GetScaledDefault(TUnitSystem system) const {
    // Default, minimum and maximum also require CheckValid here, unlike their text getters.
    CheckValid();
    return GetUnitInfo(system).ToEngineering(static_cast<double>(default_));
}
double TGenericIntParameter::GetScaledMin(TUnitSystem system) const {
    CheckValid();
    return GetUnitInfo(system).ToEngineering(static_cast<double>(min_));
}
double TGenericIntParameter::GetScaledMax(TUnitSystem system) const {
    CheckValid();
    return GetUnitInfo(system).ToEngineering(static_cast<double>(max_));
}
int64_t TGenericIntParameter::GetMin() const {
    CheckValid();
    return min_;
}
int64_t TGenericIntParameter::GetMax() const {
    CheckValid();
    return max_;
}

TUnitInfo TGenericIntParameter::GetUnitInfo(TUnitSystem system) const { return units::UnitInfoOf(unit_, system); }

bool TGenericIntParameter::RequestRead() { return SendRead(); }

void TGenericIntParameter::ReadDone(bool failed, std::span<const uint8_t> data) {
    // An answer that fails or that AnswerFits rejects leaves new_value_ and value_ unchanged.
    if (failed || !AnswerFits(data, static_cast<size_t>(type_.size))) return;
    new_value_ = ReadLittleEndian(data, type_.size, type_.is_signed);
    Commit();
}

bool TGenericIntParameter::RequestWrite() {
    std::vector<uint8_t> value;
    // Masking to the width sends a negative value as its two's complement, so SInt16 -2 goes out
    // as FE FF.
    AppendLittleEndian(value, WireBits(new_value_), type_.size);
    return SendWrite(value);
}

void TGenericIntParameter::WriteDone(bool failed, int kind) {
    // value_ takes the sent value only when WriteCommits approves the outcome.
    if (WriteCommits(failed, kind)) Commit();
}

}  // namespace tarvik::params
