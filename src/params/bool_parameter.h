// The boolean parameter type "Bool": "True" or "False" in every format, 2 bytes on the wire, and
// the visibility flags a true, visible boolean sets.
#pragma once

#include <string>
#include <vector>

#include "params/parameter.h"

namespace tarvik::params {

class TGenericBoolParameter : public TParameter {
public:
    // Reads DefValue (non-zero is true) and the optional SetVFlag.
    TGenericBoolParameter(TParameterOwner& owner, const script::TSLNamedCollection* description, std::string type_name);

    void GetValueText(values::TValueText& text, TUnitSystem system, values::TValueFormat format) const override;
    // "TRUE", "1", "ON" and "FALSE", "0", "OFF" in any case; anything else raises "invalid
    // boolean parameter" directly followed by the upper-cased text.
    void SetValueText(std::string_view text, TUnitSystem system, values::TValueFormat format) override;
    void GetDefaultText(values::TValueText& text, TUnitSystem system, values::TValueFormat format) const override;
    std::string GetRawText(values::TValueFormat format) const override;
    bool GetBool() const override { return value_; }
    void SetNewBool(bool value) override { new_value_ = value; }
    int64_t GetValue() const override;
    void SetToDefault(TUnitSystem system) override;
    bool HasValue() const override { return true; }
    void Commit() override;
    bool RequestRead() override;
    void ReadDone(bool failed, std::span<const uint8_t> data) override;
    bool RequestWrite() override;
    void WriteDone(bool failed, int kind) override;
    int64_t GetDefault() const override { return default_ ? 1 : 0; }

    bool NewBool() const noexcept { return new_value_; }
    // The visibility flags this boolean sets while it is visible and true.
    const std::vector<std::string>& SetVFlags() const noexcept { return set_vflags_; }

private:
    bool default_ = false;
    bool new_value_ = false;
    bool value_ = false;
    std::vector<std::string> set_vflags_;
};

class TBoolParameter final : public TGenericBoolParameter {
public:
    TBoolParameter(TParameterOwner& owner, const script::TSLNamedCollection* description);
    const char* ClassName() const override { return "TBoolParameter"; }
};

// The names of a SetVFlag array (optional); a parameter with some gets the flag 0x100000.
std::vector<std::string> ReadSetVFlags(const script::TSLNamedCollection& description);

}  // namespace tarvik::params
