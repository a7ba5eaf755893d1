// Radio groups and enumerations with their children.
#include "params/select_parameters.h"

#include "params/bool_parameter.h"
#include "params/int_parameters.h"
#include "platform/text_format.h"
#include "units/description_keys.h"

namespace tarvik::params {

namespace {

// Group values travel as 2 little-endian bytes, which is why kSelectMax is 65535.
constexpr int kWireSize = 2;
constexpr int64_t kSelectMax = 65535;

// Thrown by SetValueText for any parsed value outside 0..kSelectMax.
[[noreturn]] void SelectOutOfRange() { throw Exception("Value out of range of UInt16 type!"); }

}  // namespace

// Compares the group's current value, not its new one, with each child's ChildValue. Children that
// are not TSelectChildParameter are skipped, and when two children share a value the first one
// wins.
TParameter* TSelectGroup::SelectedChild() {
    const int64_t value = Selection();
    for (TParameter* child : GroupParameter().Children())
        if (dynamic_cast<TSelectChildParameter*>(child) && child->GetChildValue() == value) return child;
    return nullptr;
}

template <class Base>
template <class... BaseArgs>
TSelectDir<Base>::TSelectDir(TParameterOwner& owner, const script::TSLNamedCollection* description, int hex_digits,
                             BaseArgs&&... base_args)
    : Base(owner, description, std::forward<BaseArgs>(base_args)...), hex_digits_(hex_digits) {
    // Without a description the default stays 0. Otherwise DefValue is read through KeyInRange
    // with the bounds 0..65535.
    if (description) default_ = this->KeyInRange(*description, "DefValue", 0, kSelectMax);
}

template <class Base>
void TSelectDir<Base>::GetValueText(values::TValueText& text, TUnitSystem, values::TValueFormat) const {
    // CheckValid runs before the value is shown. The unit system and format are ignored, so value
    // 10 shows "10" even when Hex is asked for.
    this->CheckValid();
    text.Set(std::to_string(value_));
}

template <class Base>
void TSelectDir<Base>::SetValueText(std::string_view text, TUnitSystem, values::TValueFormat) {
    // An empty text returns before parsing and leaves the staged new_value_ as it was.
    if (text.empty()) return;
    // Parsed as a 32-bit integer, then limited to 16 bits: "70000" parses but throws. Only
    // new_value_ changes; value_ waits for Commit.
    const int64_t value = values::ParseInt32Text(text);
    if (value < 0 || value > kSelectMax) SelectOutOfRange();
    new_value_ = value;
}

template <class Base>
void TSelectDir<Base>::GetDefaultText(values::TValueText& text, TUnitSystem, values::TValueFormat) const {
    // Unlike GetValueText there is no CheckValid here: the default comes from the description, not
    // from a read.
    text.Set(std::to_string(default_));
}

template <class Base>
std::string TSelectDir<Base>::GetRawText(values::TValueFormat format) const {
    // Hex pads to the group's hex width and appends "h", and Dec gives plain decimal. Any other
    // format gives an empty text.
    if (format == values::TValueFormat::Hex) return values::HexDigits(static_cast<uint64_t>(value_), hex_digits_) + "h";
    if (format == values::TValueFormat::Dec) return std::to_string(value_);
    return {};
}

template <class Base>
int64_t TSelectDir<Base>::GetValue() const {
    this->CheckValid();
    return value_;
}

template <class Base>
void TSelectDir<Base>::SetToDefault(TUnitSystem) {
    // Sets both the new and the current value to the default through Commit, with no write to the
    // device.
    new_value_ = default_;
    Commit();
}

template <class Base>
void TSelectDir<Base>::Commit() {
    // SetToDefault, ReadDone and WriteDone all change value_ only through here, passing both
    // values to the base's CommitValue.
    this->CommitValue(value_, new_value_);
}

template <class Base>
void TSelectDir<Base>::ReadDone(bool failed, std::span<const uint8_t> data) {
    // A failed read, or an answer that does not fit 2 bytes, leaves both values unchanged.
    // Otherwise the 2-byte little-endian answer becomes the new value and is committed.
    if (failed || !this->AnswerFits(data, kWireSize)) return;
    new_value_ = ReadLittleEndian(data, kWireSize, false);
    Commit();
}

template <class Base>
bool TSelectDir<Base>::RequestWrite() {
    std::vector<uint8_t> value;
    // Sends the staged new_value_, not value_, as 2 little-endian bytes; SendWrite's result goes
    // back to the caller.
    AppendLittleEndian(value, static_cast<uint64_t>(new_value_), kWireSize);
    return this->SendWrite(value);
}

template <class Base>
void TSelectDir<Base>::WriteDone(bool failed, int kind) {
    // Commits only when WriteCommits accepts the outcome; otherwise new_value_ stays staged and
    // value_ keeps the old value.
    if (this->WriteCommits(failed, kind)) Commit();
}

// Explicit instantiations for the two bases, matching the extern template declarations in the
// header.
template class TSelectDir<TGenericDirParameter>;
template class TSelectDir<TParameter>;

TRadioDir16Parameter::TRadioDir16Parameter(TParameterOwner& owner, const script::TSLNamedCollection* description)
    : TSelectDir<TGenericDirParameter>(owner, description, 4, "RadioDir16", kDirectoryImage) {
    SetPropertyGroup("UInt16 RadioDir Parameter");
}

TRadioDirBitParameter::TRadioDirBitParameter(TParameterOwner& owner, const script::TSLNamedCollection* description)
    : TSelectDir<TGenericDirParameter>(owner, description, 1, "RadioDirBit", kDirectoryImage) {
    SetPropertyGroup("Bit RadioDir Parameter");
}

TEnumDir16Parameter::TEnumDir16Parameter(TParameterOwner& owner, const script::TSLNamedCollection* description)
    : TSelectDir<TParameter>(owner, description, 4, "EnumDir16") {
    SetPropertyGroup("UInt16 Enumerator Parameter");
}

TEnumDir8Parameter::TEnumDir8Parameter(TParameterOwner& owner, const script::TSLNamedCollection* description)
    : TSelectDir<TParameter>(owner, description, 2, "EnumDir8") {
    SetPropertyGroup("UInt8 Enumerator Parameter");
}

TSelectChildParameter::TSelectChildParameter(TParameterOwner& owner, const script::TSLNamedCollection* description,
                                             std::string type_name, std::string group, int hex_digits)
    : TParameter(owner, description, std::move(type_name)), hex_digits_(hex_digits) {
    SetPropertyGroup(std::move(group), true);
    // Without a description the child keeps ChildValue 0 and no visibility flags.
    if (!description) return;
    child_value_ = KeyInRange(*description, "ChildValue", 0, kSelectMax);
    set_vflags_ = ReadSetVFlags(*description);
    // A child that lists set flags is marked kFlagDrivesVFlags, which Notify later passes up to
    // its parent.
    if (!set_vflags_.empty()) SetFlags(kFlagDrivesVFlags);
}

// nullptr when the parent is not a group. The forwarding methods below then do nothing, IsValid
// gives false and GetBool gives false.
TSelectGroup* TSelectChildParameter::Group() const { return dynamic_cast<TSelectGroup*>(Parent()); }

// The child has no value of its own to transfer, so reading it reads its whole group.
void TSelectChildParameter::Update(devices::TServiceClient* client) {
    if (TSelectGroup* group = Group()) group->GroupParameter().Update(client);
}

void TSelectChildParameter::Modify(devices::TServiceClient* client) {
    if (TSelectGroup* group = Group()) group->GroupParameter().Modify(client);
}

void TSelectChildParameter::Invalidate(devices::TServiceClient* client) {
    if (TSelectGroup* group = Group()) group->GroupParameter().Invalidate(client);
}

bool TSelectChildParameter::IsValid() const {
    TSelectGroup* group = Group();
    return group && group->GroupParameter().IsValid();
}

// Hex and Dec give this child's ChildValue in the group's width; any other format gives the
// caption.
std::string TSelectChildParameter::GetChildRawText(values::TValueFormat format) const {
    if (format == values::TValueFormat::Hex) return values::HexDigits(static_cast<uint64_t>(child_value_), hex_digits_) + "h";
    if (format == values::TValueFormat::Dec) return std::to_string(child_value_);
    return Caption();
}

void TSelectChildParameter::GetValueText(values::TValueText& text, TUnitSystem, values::TValueFormat format) const {
    text.Set(GetChildRawText(format));
}

// Checked exactly while the group's current value equals this child's ChildValue.
bool TSelectChildParameter::GetBool() const {
    TSelectGroup* group = Group();
    return group && group->Selection() == child_value_;
}

void TSelectChildParameter::SetNewBool(bool value) {
    // Only true acts, setting the group's new value to this ChildValue. False changes nothing,
    // since a selection moves only by choosing another child.
    if (TSelectGroup* group = Group(); group && value) group->SelectNew(child_value_);
}

void TSelectChildParameter::Notify(bool flag) {
    // Passes kFlagDrivesVFlags to the parent only for a true flag on a child marked at
    // construction.
    if (flag && TestFlags(kFlagDrivesVFlags) && Parent()) Parent()->SetFlags(kFlagDrivesVFlags);
}

TRadioChildParameter::TRadioChildParameter(TParameterOwner& owner, const script::TSLNamedCollection* description)
    : TSelectChildParameter(owner, description, "RadioChild", "UInt16 RadioChild", 4) {}

TRadioChildBitParameter::TRadioChildBitParameter(TParameterOwner& owner, const script::TSLNamedCollection* description)
    : TSelectChildParameter(owner, description, "RadioChildBit", "Bit RadioChild", 1) {}

TEnumChild16Parameter::TEnumChild16Parameter(TParameterOwner& owner, const script::TSLNamedCollection* description)
    : TSelectChildParameter(owner, description, "EnumChild16", "EnumChild16", 4) {}

TEnumChild8Parameter::TEnumChild8Parameter(TParameterOwner& owner, const script::TSLNamedCollection* description)
    : TSelectChildParameter(owner, description, "EnumChild8", "UInt8 EnumChild", 2) {}

}  // namespace tarvik::params
