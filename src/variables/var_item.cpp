// Display and entry of variable items, their data and their description dictionaries.
#include "variables/var_item.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/exception.h"
#include "platform/blanks.h"
#include "platform/text_format.h"
#include "script/objects/number_text.h"
#include "units/description_keys.h"
#include "variables/tvk_float.h"

namespace tarvik::variables {

using values::TValueFormat;
using namespace tarvik::script;

// Fields: quoted class name, registered name, type code, size in bytes and signedness. TIntVarItem
// keeps a reference to one of these, so they must live as long as the items; UInt16 is code 2 with
// 2 bytes.
const TIntVarType kUInt8Var{"TUInt8VarItem", "UInt8", 12, 1, false};
const TIntVarType kSInt8Var{"TSInt8VarItem", "SInt8", 11, 1, true};
const TIntVarType kUInt16Var{"TUInt16VarItem", "UInt16", 2, 2, false};
const TIntVarType kSInt16Var{"TSInt16VarItem", "SInt16", 1, 2, true};
const TIntVarType kUInt32Var{"TUInt32VarItem", "UInt32", 4, 4, false};
const TIntVarType kSInt32Var{"TSInt32VarItem", "SInt32", 3, 4, true};
const TIntVarType kUInt48Var{"TUInt48VarItem", "UInt48", 6, 6, false};
const TIntVarType kSInt48Var{"TSInt48VarItem", "SInt48", 5, 6, true};

namespace {

// The HEX and BIN overflow message of the 48-bit integers and of TvkFloat; the other integers name
// their bit range instead.
constexpr const char* kDataTooLong = "Data length to big for this data type";

// DEC entry. Blanks are trimmed and one leading "+" is dropped, since from_chars takes no plus
// sign. The whole rest must be consumed, so "12 " passes and "1 2" does not. Values beyond 64 bits
// also end in ThrowNotInteger with the untrimmed text.
int64_t ParseDec(std::string_view text) {
    std::string_view t = TrimBlanks(text);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) ThrowNotInteger(text);
    return value;
}

// HEX entry: blanks around and a trailing "h" allowed; more significant digits than `digits`
// raise `too_long`.
uint64_t ParseHex(std::string_view text, int digits, const std::string& too_long) {
    std::string_view t = TrimBlanks(text);
    if (!t.empty() && (t.back() == 'h' || t.back() == 'H')) t.remove_suffix(1);
    t = TrimBlanks(t);
    if (t.empty()) throw Exception("Invalid Hexadecimal Value!");
    uint64_t value = 0;
    size_t significant = 0;
    for (char c : t) {
        int d = 0;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else ThrowNotInteger(text);
        // Leading zeros are not counted. With digits 4, "00001234" passes and "12345" raises
        // too_long; the bound also keeps value inside 64 bits.
        if (significant > 0 || d != 0) ++significant;
        if (significant > static_cast<size_t>(digits)) throw Exception(too_long);
        value = value * 16 + static_cast<uint64_t>(d);
    }
    return value;
}

// BIN entry within `bits` bits, else `too_long`.
uint64_t ParseBin(std::string_view text, int bits, const std::string& too_long) {
    bool overflow = false;
    const uint64_t value = values::ParseBinText(TrimBlanks(text), overflow);
    // The bits < 64 guard avoids a shift by the full width. With bits 8, "100000000" is 256, and
    // 256 >> 8 is non-zero, so it raises.
    if (overflow || (bits < 64 && value >> bits) != 0) throw Exception(too_long);
    return value;
}

// A double raw value as a 64-bit integer; beyond it saturates, so range checks refuse it.
int64_t Saturated(double raw) {
    // 9.2e18 lies below 2^63, so the cast cannot overflow. A NaN fails the first test and becomes
    // the maximum, which every type's range check then refuses.
    if (!(raw < 9.2e18)) return std::numeric_limits<int64_t>::max();
    if (!(raw > -9.2e18)) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(raw);
}

// Splits "1.5 mm" into the number and the unit text after it.
void SplitUnit(std::string_view text, std::string_view& number, std::string_view& unit) {
    // The number ends at the first blank or tab. "1.5 mm" gives "1.5" and "mm"; "1.5" alone gives
    // an empty unit, which CheckUnit lets pass.
    const std::string_view t = TrimBlanks(text);
    const size_t blank = t.find_first_of(" \t");
    number = t.substr(0, blank);
    unit = blank == std::string_view::npos ? std::string_view() : TrimBlanks(t.substr(blank));
}

void CheckUnit(std::string_view found, const std::string& expected) {
    // Omitting the unit is allowed; a given unit must match exactly, case included.
    if (!found.empty() && found != expected)
        throw Exception("Wrong Unit! Unit '" + expected + "' expected, but '" + std::string(found) + "' found!");
}

bool ParseBool(std::string_view text) {
    // Case and surrounding blanks are ignored, so " true " counts as TRUE.
    const std::string upper = UpperCase(TrimBlanks(text));
    if (upper == "TRUE") return true;
    if (upper == "FALSE") return false;
    throw Exception(Format("'%s' is not a valid boolean value", text));
}

int64_t IntKey(const TSLNamedCollection& d, std::string_view key, int64_t min, int64_t max) {
    const int64_t v = units::DescriptionInt(d, key);
    // The range is checked before callers narrow the value, so an AddrUsage of 70000 raises
    // instead of wrapping.
    if (v < min || v > max) throw Exception(Format("Value out of range: key '%s'", key));
    return v;
}

}  // namespace

TVarItem::TVarItem(std::string name, TAddressing addressing, size_t data_size)
    : name_(std::move(name)), addressing_(addressing), data_(data_size, 0) {}

void TVarItem::StoreData(std::span<const uint8_t> bytes) {
    // A text answers its characters, at most MaxSize of them; the rest of the data is zeros.
    const bool text_fits = TypeCode() == 8 && bytes.size() <= data_.size();
    // Type code 8 is String, whose answer may be shorter than MaxSize. The check runs before any
    // copy, so a refused answer leaves the data as they were. A 5-byte answer into 64 bytes copies
    // 5 and zeros the other 59.
    if (bytes.size() != data_.size() && !text_fits) throw Exception("internal error: data size error");
    std::fill(std::copy(bytes.begin(), bytes.end(), data_.begin()), data_.end(), uint8_t{0});
    known_ = true;
    SetState(kStateDataChanged);
}

uint64_t TVarItem::DataBits() const noexcept {
    uint64_t bits = 0;
    // Walks from the highest of the first eight bytes down, so byte 0 ends least significant:
    // {0x34, 0x12} gives 0x1234. Bytes past the eighth are ignored.
    for (size_t i = std::min<size_t>(data_.size(), 8); i-- > 0;) bits = (bits << 8) | data_[i];
    return bits;
}

void TVarItem::SetDataBits(uint64_t bits) noexcept {
    // Bits beyond the data size are dropped: 0x12345 into a 2-byte item stores 0x45, 0x23.
    for (size_t i = 0; i < data_.size() && i < 8; ++i) data_[i] = static_cast<uint8_t>(bits >> (8 * i));
}

Ref<TSLDictionary> TVarItem::Describe() const {
    Ref<TSLDictionary> d = New<TSLDictionary>();
    const auto str = [&](const char* key, std::string v) { d->AddObject(key, New<TSLString>(std::move(v)).get()); };
    const auto num = [&](const char* key, int64_t v) { d->AddObject(key, New<TSLLongint>(v).get()); };
    str("Name", name_);
    str("VarType", VarType());
    str("DisplayMode", values::ValueFormatName(display_mode_));
    str("Caption", caption_);
    num("AddrUsage", AddrUsage);
    num("Permission", Permission);
    std::string data;
    try {
        data = GetDisplayString();
    } catch (const Exception&) {
        // A description is written whatever the data: their text stays empty.
    }
    str("Data", std::move(data));
    if (addressing_ == TAddressing::ByAddress)
        str("Address", AddressText(Address, TypeCode() == 7));
    else
        num("UPID", UPID);
    DescribeMore(*d);
    return d;
}

void TVarItem::LoadDescription(const TSLNamedCollection& d) {
    // The name must match exactly; any other text leaves the display mode unchanged.
    if (d.HasName("DisplayMode")) {
        const std::string& mode = units::DescriptionStr(d, "DisplayMode");
        for (TValueFormat f : {TValueFormat::Scaled, TValueFormat::Dec, TValueFormat::Hex, TValueFormat::Bin})
            if (mode == values::ValueFormatName(f)) display_mode_ = f;
    }
    if (d.HasName("Caption")) caption_ = units::DescriptionStr(d, "Caption");
    if (d.HasName("AddrUsage")) AddrUsage = static_cast<uint16_t>(IntKey(d, "AddrUsage", 0, 0xFFFF));
    if (d.HasName("Permission")) Permission = static_cast<uint8_t>(IntKey(d, "Permission", 0, 0xFF));
    // The bit is parsed only for Bool16, so a bit part on any other type's address raises.
    if (addressing_ == TAddressing::ByAddress && d.HasName("Address"))
        Address = ParseAddressText(units::DescriptionStr(d, "Address"), TypeCode() == 7);
    if (addressing_ == TAddressing::ByUPID && d.HasName("UPID")) UPID = static_cast<int32_t>(IntKey(d, "UPID", -1, 0xFFFF));
    // LoadMore runs before "Data", so Scale, Offset, unit, limits or MaxSize from the same
    // dictionary govern how the data text is parsed. The data count as known only once
    // SetDisplayString has accepted it.
    LoadMore(d);
    if (d.HasName("Data")) {
        SetDisplayString(units::DescriptionStr(d, "Data"));
        known_ = true;
    }
}

// Integers.

TIntVarItem::TIntVarItem(std::string name, TAddressing addressing, const TIntVarType& type)
    : TVarItem(std::move(name), addressing, static_cast<size_t>(type.size)), type_(type) {}

int64_t TIntVarItem::Value() const noexcept {
    const int bits = 8 * type_.size;
    const uint64_t raw = DataBits();
    // Sign extension. SInt8 data 0xFF has bit 7 set, so the bits above 8 are filled and the value
    // is -1. Sizes reach at most 6 bytes, so the shift stays below 64.
    if (type_.isSigned && ((raw >> (bits - 1)) & 1u)) return static_cast<int64_t>(raw | (~uint64_t{0} << bits));
    return static_cast<int64_t>(raw);
}

units::TUnitInfo TIntVarItem::UnitInfo() const {
    // Address items scale by their own fields, with a zero Scale shown as 1; UPID items without an
    // owner get an empty unit info.
    if (Addressing() == TAddressing::ByAddress) return {UnitStr, Offset, Scale == 0.0 ? 1.0 : Scale};
    const TVarItemOwner* owner = Owner();
    if (!owner) return {};
    return units::UnitInfoOf(owner->FindDeviceUnit(UUID), owner->UnitSystem());
}

std::string TIntVarItem::UnitText() const { return UnitInfo().caption; }

std::string TIntVarItem::Format(int64_t raw, TValueFormat mode) const {
    // Cuts raw to the type's width, so SInt16 -1 shows as "FFFFh" in HEX and as sixteen ones in
    // BIN.
    const uint64_t bits = static_cast<uint64_t>(raw) & (~uint64_t{0} >> (64 - 8 * type_.size));
    switch (mode) {
    case TValueFormat::Scaled:
        // Address items compute raw × Scale + Offset: raw 250, Scale 0.1 and Offset 0 give 25.
        if (Addressing() == TAddressing::ByAddress) return script::FormatGeneral(raw * Scale + Offset);
        return UnitInfo().RawToText(raw);
    case TValueFormat::Dec: return std::to_string(raw);
    case TValueFormat::Hex: return values::HexDigits(bits, 2 * type_.size) + "h";
    case TValueFormat::Bin: return values::BinDigits(bits, 8 * type_.size);
    }
    return {};
}

int64_t TIntVarItem::ParseScaled(std::string_view text) const {
    std::string_view number, unit;
    SplitUnit(text, number, unit);
    if (Addressing() == TAddressing::ByAddress) {
        // A zero scale is refused before the text is converted back to a raw value.
        if (Scale == 0.0) throw Exception("Scale must not be zero!");
        CheckUnit(unit, UnitStr);
        return Saturated(units::TUnitInfo{UnitStr, Offset, Scale}.TextToRaw(number));
    }
    const TVarItemOwner* owner = Owner();
    const units::TDeviceUnit* device_unit = owner ? owner->FindDeviceUnit(UUID) : nullptr;
    if (!device_unit) throw Exception("Unit not found!");
    // A given unit must equal the device unit's caption in the owner's unit system.
    CheckUnit(unit, device_unit->GetCaption(owner->UnitSystem()));
    return Saturated(device_unit->TextToRaw(owner->UnitSystem(), number));
}

void TIntVarItem::CheckRange(int64_t raw, bool from_bits) const {
    const int bits = 8 * type_.size;
    // HEX and BIN texts skip the type bounds, since ParseHex and ParseBin already limited their
    // digits and the value was sign-extended. A UInt8 DEC 256 raises "Value out of 8 bit integer
    // range!"; 48-bit types give their own too-big and too-small messages.
    if (!from_bits) {
        const int64_t min = type_.isSigned ? -(int64_t{1} << (bits - 1)) : 0;
        const int64_t max = type_.isSigned ? (int64_t{1} << (bits - 1)) - 1 : (int64_t{1} << bits) - 1;
        if (type_.size == 6) {
            if (raw > max) throw Exception(tarvik::Format("%s.DefaultDispStrToInt: value too big", ClassName()));
            if (raw < min) throw Exception(tarvik::Format("%s.DefaultDispStrToInt: value too small", ClassName()));
        } else if (raw < min || raw > max) {
            throw Exception(tarvik::Format("Value out of %d bit integer range!", bits));
        }
    }
    // Only both limits at zero means none; a single non-zero limit makes the other one apply too.
    if (MinValue == 0 && MaxValue == 0) return;  // no limits declared
    const auto limit = [&](int64_t v) {
        // Limits are quoted in the display mode, with the unit added in SCALED: a DEC maximum of
        // 100 reads "The maximum is 100".
        std::string text = Format(v, DisplayMode());
        if (DisplayMode() == TValueFormat::Scaled && !UnitText().empty()) text += " " + UnitText();
        return text;
    };
    if (raw > MaxValue) throw Exception("Value is too big! The maximum is " + limit(MaxValue));
    if (raw < MinValue) throw Exception("Value is too small The minimum is " + limit(MinValue));
}

void TIntVarItem::SetDisplayString(std::string_view text) {
    const int bits = 8 * type_.size;
    const std::string too_long =
        type_.size == 6 ? std::string(kDataTooLong) : tarvik::Format("Value out of %d bit integer range!", bits);
    int64_t raw = 0;
    bool from_bits = false;
    switch (DisplayMode()) {
    case TValueFormat::Scaled: raw = ParseScaled(text); break;
    case TValueFormat::Dec: raw = ParseDec(text); break;
    case TValueFormat::Hex:
    case TValueFormat::Bin: {
        const uint64_t u = DisplayMode() == TValueFormat::Hex ? ParseHex(text, 2 * type_.size, too_long)
                                                              : ParseBin(text, bits, too_long);
        // Sign-extends entered bits like Value does, so SInt8 "FF" becomes -1 and is compared with
        // MinValue and MaxValue as a signed number.
        raw = type_.isSigned && ((u >> (bits - 1)) & 1u) ? static_cast<int64_t>(u | (~uint64_t{0} << bits))
                                                          : static_cast<int64_t>(u);
        from_bits = true;
        break;
    }
    }
    // Checks come before the write, so a refused text leaves the data unchanged; a negative raw
    // value is stored as its low bytes, so -1 in two bytes becomes FF FF.
    CheckRange(raw, from_bits);
    SetDataBits(static_cast<uint64_t>(raw));
}

void TIntVarItem::DescribeMore(TSLDictionary& d) const {
    d.AddObject("Scale", New<TSLDouble>(Scale).get());
    d.AddObject("Offset", New<TSLDouble>(Offset).get());
    d.AddObject("UnitStr", New<TSLString>(UnitStr).get());
    d.AddObject("UUID", New<TSLLongint>(UUID).get());
    d.AddObject("MinValue", New<TSLLongint>(MinValue).get());
    d.AddObject("MaxValue", New<TSLLongint>(MaxValue).get());
    d.AddObject("DefValue", New<TSLLongint>(DefValue).get());
}

void TIntVarItem::LoadMore(const TSLNamedCollection& d) {
    if (d.HasName("Scale")) Scale = units::DescriptionReal(d, "Scale");
    if (d.HasName("Offset")) Offset = units::DescriptionReal(d, "Offset");
    if (d.HasName("UnitStr")) UnitStr = units::DescriptionStr(d, "UnitStr");
    // UUID must fit in 32 signed bits before the cast.
    if (d.HasName("UUID")) UUID = static_cast<int32_t>(IntKey(d, "UUID", INT32_MIN, INT32_MAX));
    if (d.HasName("MinValue")) MinValue = units::DescriptionInt(d, "MinValue");
    if (d.HasName("MaxValue")) MaxValue = units::DescriptionInt(d, "MaxValue");
    if (d.HasName("DefValue")) DefValue = units::DescriptionInt(d, "DefValue");
}

// TvkFloat.

double TFloat32VarItem::Value() const noexcept {
    const auto d = Data();
    // The four bytes in received order, b0 first, as TvkFloatToDouble expects.
    return TvkFloatToDouble({d[0], d[1], d[2], d[3]});
}

std::string TFloat32VarItem::GetDisplayString() const {
    const uint64_t bits = DataBits();
    switch (DisplayMode()) {
    case TValueFormat::Scaled: return FormatFixed15(Value());
    // DEC, HEX and BIN show the raw 32-bit pattern, not the number it encodes.
    case TValueFormat::Dec: return std::to_string(bits);
    case TValueFormat::Hex: return values::HexDigits(bits, 8) + "h";
    case TValueFormat::Bin: return values::BinDigits(bits, 32);
    }
    return {};
}

void TFloat32VarItem::SetDisplayString(std::string_view text) {
    uint64_t bits = 0;
    switch (DisplayMode()) {
    case TValueFormat::Scaled: {
        double value = 0.0;
        try {
            // Any parse error is replaced by ThrowNotReal's message with the original text;
            // DoubleToTvkFloat then raises for values out of range.
            value = ParseReal(TrimBlanks(text));
        } catch (const Exception&) {
            ThrowNotReal(text);
        }
        const TTvkFloatBytes b = DoubleToTvkFloat(value);
        // Packs the bytes little-endian, the same order DataBits reads back.
        bits = b[0] | (uint64_t{b[1]} << 8) | (uint64_t{b[2]} << 16) | (uint64_t{b[3]} << 24);
        break;
    }
    case TValueFormat::Dec: {
        const int64_t v = ParseDec(text);
        // In DEC the text is the raw pattern itself, so it must lie within 0..0xFFFFFFFF.
        if (v > 0xFFFFFFFF) throw Exception(tarvik::Format("%s.DefaultDispStrToInt: value too big", ClassName()));
        if (v < 0) throw Exception(tarvik::Format("%s.DefaultDispStrToInt: value too small", ClassName()));
        bits = static_cast<uint64_t>(v);
        break;
    }
    case TValueFormat::Hex: bits = ParseHex(text, 8, kDataTooLong); break;
    case TValueFormat::Bin: bits = ParseBin(text, 32, kDataTooLong); break;
    }
    SetDataBits(bits);
}

// Booleans and strings.

void TBoolVarItem::SetDisplayString(std::string_view text) { SetDataBits(ParseBool(text) ? 1 : 0); }

void TBool16VarItem::SetDisplayString(std::string_view text) {
    // A read-modify-write: only this bit changes, and the others keep the last data. With bit 3
    // and data 0x0001, TRUE stores 0x0009.
    const uint64_t mask = uint64_t{1} << (Address.bit & 0xF);
    SetDataBits(ParseBool(text) ? (DataBits() | mask) : (DataBits() & ~mask));
}

void TStringVarItem::SetMaxSize(size_t size) {
    if (size == 0 || size > 255) throw Exception(tarvik::Format("%s.SetMaxSize: invalid size %d", ClassName(), size));
    // Resizing keeps the leading bytes; a larger size pads with zeros and a smaller one cuts the
    // text.
    MutableData().resize(size, 0);
}

std::string TStringVarItem::GetDisplayString() const {
    const auto d = Data();
    std::string text;
    for (uint8_t c : d) {
        // A buffer with no zero byte yields all MaxSize characters.
        if (c == 0) break;
        text += static_cast<char>(c);
    }
    return text;
}

void TStringVarItem::SetDisplayString(std::string_view text) {
    std::vector<uint8_t>& d = MutableData();
    // Cleared first, so a shorter text leaves no characters of the old one behind.
    std::fill(d.begin(), d.end(), 0);
    // A zero byte ends the string, as it ends the shown text.
    for (size_t i = 0; i < text.size() && i < d.size() && text[i] != '\0'; ++i) d[i] = static_cast<uint8_t>(text[i]);
}

void TStringVarItem::DescribeMore(TSLDictionary& d) const {
    d.AddObject("MaxSize", New<TSLLongint>(static_cast<int64_t>(MaxSize())).get());
}

void TStringVarItem::LoadMore(const TSLNamedCollection& d) {
    // The key is range-checked here and again by SetMaxSize.
    if (d.HasName("MaxSize")) SetMaxSize(static_cast<size_t>(IntKey(d, "MaxSize", 1, 255)));
}

// Enumerators.

TEnumDirVarItem::TEnumDirVarItem(std::string name, TAddressing addressing, bool wide)
    : TIntVarItem(std::move(name), addressing, wide ? kUInt16Var : kUInt8Var), wide_(wide) {}

std::string TEnumDirVarItem::Format(int64_t raw, TValueFormat mode) const {
    // HEX, DEC and BIN fall back to integer formatting. In SCALED the first child with the value
    // gives the caption, and a missing child yields a message as text rather than raising.
    if (mode != TValueFormat::Scaled) return TIntVarItem::Format(raw, mode);
    if (children_.empty()) return "No Child Found!";
    for (const TEnumChild& child : children_)
        if (child.value == raw) return child.caption;
    return "No Valid Child Found!";
}

int64_t TEnumDirVarItem::ParseScaled(std::string_view text) const {
    // The first child whose caption matches the trimmed text, ignoring case, gives the value.
    // SetDisplayString then checks that value against the UInt8 or UInt16 range and the limits.
    const std::string_view t = TrimBlanks(text);
    for (const TEnumChild& child : children_)
        if (EqualsIgnoreCase(child.caption, t)) return child.value;
    throw Exception("No Valid Child Found!");
}

}  // namespace tarvik::variables
