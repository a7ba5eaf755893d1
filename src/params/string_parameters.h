// Parameters with a text value: "String" and the directory "CapDir". The string with UPID 1000
// names the device.
#pragma once

#include <string>

#include "params/dir_parameters.h"
#include "params/parameter.h"

namespace tarvik::params {

inline constexpr size_t kStringLength = 64;
// The string parameter whose value is the device's caption.
inline constexpr int32_t kDeviceNameUPID = 1000;

// The text value shared by both types; Base is TParameter or TGenericDirParameter.
template <class Base>
class TStringValue : public Base {
public:
    // Reads DefValue and MaxSize (a negative MaxSize refuses the parameter).
    template <class... BaseArgs>
    TStringValue(TParameterOwner& owner, const script::TSLNamedCollection* description, BaseArgs&&... base_args);

    // The string, without unit caption.
    void GetValueText(values::TValueText& text, TUnitSystem system, values::TValueFormat format) const override;
    // The text becomes the new string, cut to 64 characters.
    void SetValueText(std::string_view text, TUnitSystem system, values::TValueFormat format) override;
    void GetDefaultText(values::TValueText& text, TUnitSystem system, values::TValueFormat format) const override;
    std::string GetRawText(values::TValueFormat) const override { return {}; }
    std::string GetString() const override { return value_; }
    void SetNewString(std::string_view text) override { new_value_ = std::string(text.substr(0, kStringLength)); }
    void SetToDefault(TUnitSystem system) override;
    void Commit() override;
    bool RequestRead() override { return this->SendRead(); }
    // The bytes up to the first zero byte, at most 64, become the string.
    void ReadDone(bool failed, std::span<const uint8_t> data) override;
    // The header and the string's characters, no terminator.
    bool RequestWrite() override;
    void WriteDone(bool failed, int kind) override;

    const std::string& DefaultString() const noexcept { return default_; }
    const std::string& NewString() const noexcept { return new_value_; }
    int64_t MaxSize() const noexcept { return max_size_; }

private:
    // After reading or writing the string that names the device.
    void NameDevice();

    std::string default_;
    int64_t max_size_ = 0;
    std::string new_value_;
    std::string value_;
};

class TGenericStrParameter : public TStringValue<TParameter> {
public:
    TGenericStrParameter(TParameterOwner& owner, const script::TSLNamedCollection* description, std::string type_name);
};

class TStringParameter final : public TGenericStrParameter {
public:
    TStringParameter(TParameterOwner& owner, const script::TSLNamedCollection* description);
    const char* ClassName() const override { return "TStringParameter"; }
};

class TCapDirParameter final : public TStringValue<TGenericDirParameter> {
public:
    TCapDirParameter(TParameterOwner& owner, const script::TSLNamedCollection* description);
    const char* ClassName() const override { return "TCapDirParameter"; }
};

extern template class TStringValue<TParameter>;
extern template class TStringValue<TGenericDirParameter>;

}  // namespace tarvik::params
