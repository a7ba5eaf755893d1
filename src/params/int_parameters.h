// The six integer parameter types: "UInt8", "SInt8", "UInt16", "SInt16", "UInt32", "SInt32".
// One class does the work; the types differ by their width and signedness.
#pragma once

#include <cstdint>

#include "params/parameter.h"
#include "units/device_unit.h"

namespace tarvik::params {

// What sets an integer type apart.
struct TIntType {
    const char* name;   // the registered name, also in "Value out of range of <name> type!"
    const char* group;  // the property group caption
    int size;           // bytes on the wire
    bool is_signed;
    int64_t min;
    int64_t max;
};

class TGenericIntParameter : public TParameter {
public:
    // Reads UUID, MinValue, MaxValue and DefValue; a limit outside the type's range, or a
    // minimum above the maximum, refuses the parameter with a message naming UPID and key.
    TGenericIntParameter(TParameterOwner& owner, const script::TSLNamedCollection* description, const TIntType& type);

    void GetValueText(values::TValueText& text, TUnitSystem system, values::TValueFormat format) const override;
    void SetValueText(std::string_view text, TUnitSystem system, values::TValueFormat format) override;
    void GetDefaultText(values::TValueText& text, TUnitSystem system, values::TValueFormat format) const override;
    std::string GetRawText(values::TValueFormat format) const override;
    int64_t GetValue() const override;
    double GetScaledValue(TUnitSystem system) const override;
    void SetToDefault(TUnitSystem system) override;
    bool HasValue() const override { return true; }
    TUnitInfo GetUnitInfo(TUnitSystem system) const override;
    void Commit() override;
    bool RequestRead() override;
    void ReadDone(bool failed, std::span<const uint8_t> data) override;
    bool RequestWrite() override;
    void WriteDone(bool failed, int kind) override;
    void SetNewValue(TUnitSystem system, int64_t value) override;
    void GetMinText(values::TValueText& text, TUnitSystem system, values::TValueFormat format) const override;
    void GetMaxText(values::TValueText& text, TUnitSystem system, values::TValueFormat format) const override;
    double GetScaledDefault(TUnitSystem system) const override;
    double GetScaledMin(TUnitSystem system) const override;
    double GetScaledMax(TUnitSystem system) const override;
    int64_t GetMin() const override;
    int64_t GetMax() const override;
    int64_t GetDefault() const override { return default_; }

    const TIntType& Type() const noexcept { return type_; }
    int32_t UUID() const noexcept { return uuid_; }
    const units::TDeviceUnit* DeviceUnit() const noexcept { return unit_; }
    int64_t NewValue() const noexcept { return new_value_; }

private:
    // A raw value in a format: the rules every value, default and limit text follows.
    void FormatValue(values::TValueText& text, int64_t value, TUnitSystem system, values::TValueFormat format) const;
    // The value's bits in the type's width (two's complement for negative values).
    uint64_t WireBits(int64_t value) const noexcept;
    // A limit or default of the description, cut to the type's width.
    int64_t KeyInTypeWidth(const script::TSLNamedCollection& description, std::string_view key) const;
    [[noreturn]] void OutOfRange() const;

    const TIntType& type_;
    int32_t uuid_ = 0;
    const units::TDeviceUnit* unit_ = nullptr;
    int64_t default_ = 0;
    int64_t min_ = 0;
    int64_t max_ = 0;
    int64_t new_value_ = 0;
    int64_t value_ = 0;
};

extern const TIntType kUInt8Type;
extern const TIntType kSInt8Type;
extern const TIntType kUInt16Type;
extern const TIntType kSInt16Type;
extern const TIntType kUInt32Type;
extern const TIntType kSInt32Type;

#define TARVIK_INT_PARAMETER(Class, type)                                                     \
    class Class final : public TGenericIntParameter {                                         \
    public:                                                                                   \
        Class(TParameterOwner& owner, const script::TSLNamedCollection* description)               \
            : TGenericIntParameter(owner, description, type) {}                               \
        const char* ClassName() const override { return #Class; }                             \
    };
TARVIK_INT_PARAMETER(TUInt8Parameter, kUInt8Type)
TARVIK_INT_PARAMETER(TSInt8Parameter, kSInt8Type)
TARVIK_INT_PARAMETER(TUInt16Parameter, kUInt16Type)
TARVIK_INT_PARAMETER(TSInt16Parameter, kSInt16Type)
TARVIK_INT_PARAMETER(TUInt32Parameter, kUInt32Type)
TARVIK_INT_PARAMETER(TSInt32Parameter, kSInt32Type)
#undef TARVIK_INT_PARAMETER

// Reads a little-endian value of `size` bytes, sign-extended when `is_signed`.
int64_t ReadLittleEndian(std::span<const uint8_t> data, int size, bool is_signed) noexcept;
// Appends the low `size` bytes of value, least significant first.
void AppendLittleEndian(std::vector<uint8_t>& bytes, uint64_t value, int size);

}  // namespace tarvik::params
