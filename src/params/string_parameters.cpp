// The string parameter types.
#include "params/string_parameters.h"

#include <algorithm>

#include "platform/text_format.h"
#include "units/description_keys.h"

namespace tarvik::params {

// Without a description the default stays empty and MaxSize stays zero. The default is cut to 64
// characters, like every new string. MaxSize is checked here only for its sign: with MaxSize -1 on
// UPID 12, this throws "Parameter 12: MaxSize -1 is negative".
template <class Base>
template <class... BaseArgs>
TStringValue<Base>::TStringValue(TParameterOwner& owner, const script::TSLNamedCollection* description,
                                 BaseArgs&&... base_args)
    : Base(owner, description, std::forward<BaseArgs>(base_args)...) {
    if (!description) return;
    default_ = units::DescriptionStr(*description, "DefValue").substr(0, kStringLength);
    max_size_ = units::DescriptionInt(*description, "MaxSize");
    if (max_size_ < 0) throw Exception(Format("Parameter %d: MaxSize %d is negative", this->UPID(), max_size_));
}

template <class Base>
void TStringValue<Base>::GetValueText(values::TValueText& text, TUnitSystem, values::TValueFormat) const {
    this->CheckValid();
    text.Set(value_);
}

template <class Base>
void TStringValue<Base>::SetValueText(std::string_view text, TUnitSystem, values::TValueFormat) {
    SetNewString(text);
}

template <class Base>
void TStringValue<Base>::GetDefaultText(values::TValueText& text, TUnitSystem, values::TValueFormat) const {
    text.Set(default_);
}

template <class Base>
void TStringValue<Base>::SetToDefault(TUnitSystem) {
    // The default passes through new_value_ so that Commit hands it to CommitValue like any other
    // change.
    new_value_ = default_;
    Commit();
}

template <class Base>
void TStringValue<Base>::Commit() {
    this->CommitValue(value_, new_value_);
}

template <class Base>
void TStringValue<Base>::NameDevice() {
    // Only the string with UPID 1000 renames the owner's device. HasUPID is tested first, so a
    // parameter without a UPID never reaches UPID().
    if (this->HasUPID() && this->UPID() == kDeviceNameUPID) this->Owner().ChangeDeviceName(value_);
}

template <class Base>
void TStringValue<Base>::ReadDone(bool failed, std::span<const uint8_t> data) {
    // A failed read leaves both strings unchanged. Example: data "AB\0C" gives "AB", and 70
    // nonzero bytes give their first 64.
    if (failed) return;
    const size_t length = std::min<size_t>(kStringLength, data.size());
    const auto end = std::find(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length), uint8_t{0});
    new_value_.assign(data.begin(), end);
    Commit();
    NameDevice();
}

template <class Base>
bool TStringValue<Base>::RequestWrite() {
    // The payload is new_value_'s bytes, at most 64 because SetNewString cuts them there; no zero
    // byte is appended.
    const std::span<const uint8_t> text(reinterpret_cast<const uint8_t*>(new_value_.data()), new_value_.size());
    return this->SendWrite(text);
}

template <class Base>
void TStringValue<Base>::WriteDone(bool failed, int kind) {
    // WriteCommits decides from the failure flag and kind whether the written string becomes the
    // value. Only then is it committed and, for UPID 1000, the device renamed.
    if (!this->WriteCommits(failed, kind)) return;
    Commit();
    NameDevice();
}

// These explicit instantiations match the extern declarations in the header, so other files use
// these two and do not instantiate the template themselves.
template class TStringValue<TParameter>;
template class TStringValue<TGenericDirParameter>;

TGenericStrParameter::TGenericStrParameter(TParameterOwner& owner, const script::TSLNamedCollection* description,
                                           std::string type_name)
    : TStringValue<TParameter>(owner, description, std::move(type_name)) {}

TStringParameter::TStringParameter(TParameterOwner& owner, const script::TSLNamedCollection* description)
    : TGenericStrParameter(owner, description, "String") {
    SetPropertyGroup("String Parameter");
}

TCapDirParameter::TCapDirParameter(TParameterOwner& owner, const script::TSLNamedCollection* description)
    : TStringValue<TGenericDirParameter>(owner, description, "CapDir", kDirectoryImage) {
    SetPropertyGroup("CapDir Parameter");
}

}  // namespace tarvik::params
