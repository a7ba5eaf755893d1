// The boolean parameter type.
#include "params/bool_parameter.h"

#include "params/int_parameters.h"
#include "platform/text_format.h"
#include "script/objects/object.h"
#include "units/description_keys.h"

namespace tarvik::params {

namespace {
// A boolean travels as a 2-byte little-endian 0 or 1 in both read answers and write requests.
constexpr int kWireSize = 2;
}

std::vector<std::string> ReadSetVFlags(const script::TSLNamedCollection& description) {
    std::vector<std::string> names;
    // The key is optional; when it is present, every element must be a string, else ThrowKeyCast
    // raises.
    if (!description.HasName("SetVFlag")) return names;
    const script::TSLArray& array = units::DescriptionArray(description, "SetVFlag");
    for (int32_t i = 0; i < array.GetCount(); ++i) {
        const auto* name = script::TryCast<script::TSLString>(array.GetObjAtIndex(i));
        if (!name) units::ThrowKeyCast("SetVFlag");
        names.push_back(name->Text());
    }
    return names;
}

TGenericBoolParameter::TGenericBoolParameter(TParameterOwner& owner, const script::TSLNamedCollection* description,
                                             std::string type_name)
    : TParameter(owner, description, std::move(type_name)) {
    // Without a description the default stays false and no flags are set.
    if (!description) return;
    default_ = units::DescriptionInt(*description, "DefValue") != 0;
    set_vflags_ = ReadSetVFlags(*description);
    // Any SetVFlag name marks the parameter with kFlagDrivesVFlags.
    if (!set_vflags_.empty()) SetFlags(kFlagDrivesVFlags);
}

TBoolParameter::TBoolParameter(TParameterOwner& owner, const script::TSLNamedCollection* description)
    : TGenericBoolParameter(owner, description, "Bool") {
    SetPropertyGroup("Bool Parameter");
}

void TGenericBoolParameter::GetValueText(values::TValueText& text, TUnitSystem, values::TValueFormat) const {
    CheckValid();
    // Unit system and format are ignored here, unlike GetDefaultText, which gives "1h" or "1" for
    // the numeric formats.
    text.Set(value_ ? "True" : "False");
}

void TGenericBoolParameter::SetValueText(std::string_view text, TUnitSystem, values::TValueFormat) {
    const std::string upper = UpperCase(text);
    // Upper-casing first makes "on" or "True" match; only new_value_ changes, and value_ follows
    // when Commit runs.
    if (upper == "TRUE" || upper == "1" || upper == "ON") new_value_ = true;
    else if (upper == "FALSE" || upper == "0" || upper == "OFF") new_value_ = false;
    else throw Exception("invalid boolean parameter" + upper);
}

void TGenericBoolParameter::GetDefaultText(values::TValueText& text, TUnitSystem, values::TValueFormat format) const {
    switch (format) {
        case values::TValueFormat::Scaled: text.Set(default_ ? "True" : "False"); return;
        case values::TValueFormat::Hex: text.Set(default_ ? "1h" : "0h"); return;
        case values::TValueFormat::Dec:
        case values::TValueFormat::Bin: text.Set(default_ ? "1" : "0"); return;
    }
}

std::string TGenericBoolParameter::GetRawText(values::TValueFormat format) const {
    if (format == values::TValueFormat::Hex) return value_ ? "1h" : "0h";
    if (format == values::TValueFormat::Dec) return value_ ? "1" : "0";
    // Scaled and Bin give an empty text.
    return {};
}

int64_t TGenericBoolParameter::GetValue() const { return value_ ? 1 : 0; }

void TGenericBoolParameter::SetToDefault(TUnitSystem) {
    // Unlike SetValueText, the default is committed at once, without a device write.
    new_value_ = default_;
    Commit();
}

void TGenericBoolParameter::Commit() {
    CommitValue(value_, new_value_);
}

bool TGenericBoolParameter::RequestRead() { return SendRead(); }

void TGenericBoolParameter::ReadDone(bool failed, std::span<const uint8_t> data) {
    if (failed || !AnswerFits(data, kWireSize)) return;
    // A failed or wrongly sized answer leaves both values untouched; any non-zero 16-bit value
    // reads as true.
    new_value_ = ReadLittleEndian(data, kWireSize, false) != 0;
    Commit();
}

bool TGenericBoolParameter::RequestWrite() {
    std::vector<uint8_t> value;
    // The pending value is sent; it becomes value_ only when the WriteCommits check in WriteDone
    // passes.
    AppendLittleEndian(value, new_value_ ? 1 : 0, kWireSize);
    return SendWrite(value);
}

void TGenericBoolParameter::WriteDone(bool failed, int kind) {
    if (WriteCommits(failed, kind)) Commit();
}

}  // namespace tarvik::params
