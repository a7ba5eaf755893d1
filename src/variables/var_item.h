// TVarItem: one live controller value of a variable section, addressed by UPID or by memory
// address, with its raw bytes as received (least significant first), its state bits and how it is
// shown and entered in the display modes "SCALED", "DEC", "HEX" and "BIN". The classes differ by
// their data: integers of 8 to 48 bits (TIntVarItem, one class for eight types), TvkFloat, Bool,
// Bool16 (one bit of a word, address items only), String and the two enumerators.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "values/value_text.h"
#include "script/objects/dictionary.h"
#include "units/device_unit.h"
#include "variables/var_address.h"

namespace tarvik::variables {

enum class TAddressing : uint8_t { ByUPID = 0, ByAddress = 1 };

// State bit numbers.
inline constexpr int kStateError = 1;
inline constexpr int kStateReadRequested = 7;
inline constexpr int kStateWriteRequested = 8;
inline constexpr int kStateReadRunning = 9;
inline constexpr int kStateWriteRunning = 10;
inline constexpr int kStateDeleted = 12;
inline constexpr int kStateDescriptionChanged = 13;
inline constexpr int kStateDataChanged = 14;

// What items need of the service they belong to: the device units and the unit system that
// SCALED texts of UPID items go through.
class TVarItemOwner {
public:
    virtual ~TVarItemOwner() = default;
    virtual const units::TDeviceUnit* FindDeviceUnit(int32_t uuid) const = 0;
    virtual units::TUnitSystem UnitSystem() const = 0;
};

class TVarItem {
public:
    TVarItem(std::string name, TAddressing addressing, size_t data_size);
    virtual ~TVarItem() = default;
    TVarItem(const TVarItem&) = delete;
    TVarItem& operator=(const TVarItem&) = delete;

    // The class name messages quote ("TUInt16VarItem").
    virtual const char* ClassName() const = 0;
    // The registered class name ("UInt16").
    virtual const char* VarType() const = 0;
    virtual int32_t TypeCode() const = 0;

    const std::string& Name() const noexcept { return name_; }
    const std::string& Caption() const noexcept { return caption_; }
    void SetCaption(std::string caption) { caption_ = std::move(caption); }
    TAddressing Addressing() const noexcept { return addressing_; }
    values::TValueFormat DisplayMode() const noexcept { return display_mode_; }
    void SetDisplayMode(values::TValueFormat mode) noexcept { display_mode_ = mode; }
    uint8_t Permission = 3;
    uint16_t AddrUsage = 257;
    int32_t UPID = -1;
    int32_t UUID = -1;
    TVarAddress Address;
    int64_t MinValue = 0;
    int64_t MaxValue = 0;
    int64_t DefValue = 0;

    std::span<const uint8_t> Data() const noexcept { return data_; }
    size_t DataSize() const noexcept { return data_.size(); }
    // The bytes of a read answer; another size raises "internal error: data size error" and the
    // data stay (a String takes up to MaxSize bytes, zeros after them). Sets the data changed bit.
    void StoreData(std::span<const uint8_t> bytes);
    // Whether the data came from somewhere (a read, a write, a stored description): until then
    // they are zeros nobody knows to be the value, and views show nothing.
    bool Known() const noexcept { return known_; }

    bool TestState(int bit) const noexcept { return (state_ >> bit) & 1u; }
    void SetState(int bit) noexcept { state_ |= 1u << bit; }
    void ClearState(int bit) noexcept { state_ &= ~(1u << bit); }
    uint32_t State() const noexcept { return state_; }

    void SetOwner(const TVarItemOwner* owner) noexcept { owner_ = owner; }

    // The data as text in the display mode.
    virtual std::string GetDisplayString() const = 0;
    // The unit a SCALED text is in (empty when none).
    virtual std::string UnitText() const { return {}; }
    // Parses text in the display mode into the data; a refused text raises its message and
    // leaves the item unchanged.
    virtual void SetDisplayString(std::string_view text) = 0;

    // "Name", "VarType", "DisplayMode", "Caption", "AddrUsage", "Permission", "Data", then
    // "Address" (address items) or "UPID" (UPID items), then what the class adds.
    script::Ref<script::TSLDictionary> Describe() const;
    // Takes the keys present; "Data" last, through the display mode. A value of the wrong kind or
    // a refused text raises.
    void LoadDescription(const script::TSLNamedCollection& d);

protected:
    virtual void DescribeMore(script::TSLDictionary&) const {}
    virtual void LoadMore(const script::TSLNamedCollection&) {}
    std::vector<uint8_t>& MutableData() noexcept { return data_; }
    const TVarItemOwner* Owner() const noexcept { return owner_; }
    // The data as an unsigned little-endian number (at most 8 bytes).
    uint64_t DataBits() const noexcept;
    void SetDataBits(uint64_t bits) noexcept;

private:
    std::string name_;
    std::string caption_;
    TAddressing addressing_;
    bool known_ = false;
    values::TValueFormat display_mode_ = values::TValueFormat::Hex;
    std::vector<uint8_t> data_;
    uint32_t state_ = 0;
    const TVarItemOwner* owner_ = nullptr;
};

// What sets an integer class apart.
struct TIntVarType {
    const char* className;  // "TUInt16VarItem"
    const char* varType;    // "UInt16"
    int32_t code;
    int size;  // bytes
    bool isSigned;
};

class TIntVarItem : public TVarItem {
public:
    TIntVarItem(std::string name, TAddressing addressing, const TIntVarType& type);
    const char* ClassName() const override { return type_.className; }
    const char* VarType() const override { return type_.varType; }
    int32_t TypeCode() const override { return type_.code; }

    // Scaling of address items; UPID items scale through their device unit.
    double Scale = 1.0;
    double Offset = 0.0;
    std::string UnitStr;

    int64_t Value() const noexcept;
    std::string GetDisplayString() const override { return Format(Value(), DisplayMode()); }
    std::string UnitText() const override;
    void SetDisplayString(std::string_view text) override;

protected:
    // A raw value as text in a mode.
    virtual std::string Format(int64_t raw, values::TValueFormat mode) const;
    // SCALED text to a raw value (range-checked by the caller).
    virtual int64_t ParseScaled(std::string_view text) const;
    void DescribeMore(script::TSLDictionary& d) const override;
    void LoadMore(const script::TSLNamedCollection& d) override;
    const TIntVarType& Type() const noexcept { return type_; }

private:
    units::TUnitInfo UnitInfo() const;
    // Refuses a raw value outside the type, then outside MinValue..MaxValue (when set).
    void CheckRange(int64_t raw, bool from_bits) const;
    const TIntVarType& type_;
};

extern const TIntVarType kUInt8Var, kSInt8Var, kUInt16Var, kSInt16Var, kUInt32Var, kSInt32Var, kUInt48Var, kSInt48Var;

class TFloat32VarItem final : public TVarItem {
public:
    TFloat32VarItem(std::string name, TAddressing addressing) : TVarItem(std::move(name), addressing, 4) {}
    const char* ClassName() const override { return "TFloat32VarItem"; }
    const char* VarType() const override { return "TvkFloat"; }
    int32_t TypeCode() const override { return 9; }
    double Value() const noexcept;
    std::string GetDisplayString() const override;
    void SetDisplayString(std::string_view text) override;
};

class TBoolVarItem final : public TVarItem {
public:
    TBoolVarItem(std::string name, TAddressing addressing) : TVarItem(std::move(name), addressing, 2) {}
    const char* ClassName() const override { return "TBoolVarItem"; }
    const char* VarType() const override { return "Bool"; }
    int32_t TypeCode() const override { return 10; }
    bool Value() const noexcept { return DataBits() != 0; }
    std::string GetDisplayString() const override { return Value() ? "TRUE" : "FALSE"; }
    void SetDisplayString(std::string_view text) override;
};

// One bit (Address.bit) of a 16-bit word; address items only.
class TBool16VarItem final : public TVarItem {
public:
    // By UPID the item is bit 0 of the parameter's word (a UPID item has no bit number).
    TBool16VarItem(std::string name, TAddressing addressing) : TVarItem(std::move(name), addressing, 2) {}
    const char* ClassName() const override { return "TBool16VarItem"; }
    const char* VarType() const override { return "Bool16"; }
    int32_t TypeCode() const override { return 7; }
    bool Value() const noexcept { return (DataBits() >> (Address.bit & 0xF)) & 1u; }
    std::string GetDisplayString() const override { return Value() ? "TRUE" : "FALSE"; }
    void SetDisplayString(std::string_view text) override;
};

class TStringVarItem final : public TVarItem {
public:
    static constexpr size_t kDefaultMaxSize = 64;
    TStringVarItem(std::string name, TAddressing addressing) : TVarItem(std::move(name), addressing, kDefaultMaxSize) {}
    const char* ClassName() const override { return "TStringVarItem"; }
    const char* VarType() const override { return "String"; }
    int32_t TypeCode() const override { return 8; }
    size_t MaxSize() const noexcept { return DataSize(); }
    // The data take MaxSize bytes; 0 is refused.
    void SetMaxSize(size_t size);
    // The bytes up to the first zero.
    std::string GetDisplayString() const override;
    // The text up to a zero byte, cut to MaxSize, padded with zeros.
    void SetDisplayString(std::string_view text) override;

protected:
    void DescribeMore(script::TSLDictionary& d) const override;
    void LoadMore(const script::TSLNamedCollection& d) override;
};

// An enumerator's named value.
struct TEnumChild {
    std::string caption;
    int64_t value = 0;
    uint8_t permission = 3;
};

// UInt8 or UInt16 data shown in SCALED as the caption of the child whose value it holds.
class TEnumDirVarItem final : public TIntVarItem {
public:
    TEnumDirVarItem(std::string name, TAddressing addressing, bool wide);
    const char* ClassName() const override { return wide_ ? "TEnumDir16VarItem" : "TEnumDir8VarItem"; }
    const char* VarType() const override { return wide_ ? "EnumDir16" : "EnumDir8"; }
    int32_t TypeCode() const override { return wide_ ? 13 : 15; }
    bool Wide() const noexcept { return wide_; }
    void AddChild(TEnumChild child) { children_.push_back(std::move(child)); }
    const std::vector<TEnumChild>& Children() const noexcept { return children_; }
    std::string UnitText() const override { return {}; }

protected:
    std::string Format(int64_t raw, values::TValueFormat mode) const override;
    int64_t ParseScaled(std::string_view text) const override;

private:
    bool wide_;
    std::vector<TEnumChild> children_;
};

}  // namespace tarvik::variables
