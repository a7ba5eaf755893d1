// Radio groups ("RadioDir16", "RadioDirBit" with "RadioChild", "RadioChildBit") and enumerations
// ("EnumDir16", "EnumDir8" with "EnumChild16", "EnumChild8"): a 16-bit value chosen among named
// children. A radio group is a directory with a tree node, an enumeration a plain parameter.
#pragma once

#include <string>

#include "params/dir_parameters.h"
#include "params/parameter.h"

namespace tarvik::params {

// What a child asks of its group.
class TSelectGroup {
public:
    virtual ~TSelectGroup() = default;
    // The group's current value.
    virtual int64_t Selection() const = 0;
    // Sets the group's new value.
    virtual void SelectNew(int64_t value) = 0;
    virtual TParameter& GroupParameter() = 0;
    // The first child whose value is the current one; nullptr when none is.
    TParameter* SelectedChild();
};

// The value of a group, on a directory (radio) or a plain parameter (enumeration). Its texts are
// decimal in every format; values outside 0..65535 are refused ("Value out of range of UInt16
// type!"), since the value travels in 2 bytes.
template <class Base>
class TSelectDir : public Base, public TSelectGroup {
public:
    // Reads DefValue.
    template <class... BaseArgs>
    TSelectDir(TParameterOwner& owner, const script::TSLNamedCollection* description, int hex_digits,
               BaseArgs&&... base_args);

    void GetValueText(values::TValueText& text, TUnitSystem system, values::TValueFormat format) const override;
    // A decimal (or "$" hexadecimal) integer; an empty text changes nothing.
    void SetValueText(std::string_view text, TUnitSystem system, values::TValueFormat format) override;
    void GetDefaultText(values::TValueText& text, TUnitSystem system, values::TValueFormat format) const override;
    std::string GetRawText(values::TValueFormat format) const override;
    int64_t GetValue() const override;
    void SetToDefault(TUnitSystem system) override;
    void Commit() override;
    bool RequestRead() override { return this->SendRead(); }
    void ReadDone(bool failed, std::span<const uint8_t> data) override;
    bool RequestWrite() override;
    void WriteDone(bool failed, int kind) override;
    int64_t GetDefault() const override { return default_; }

    int64_t Selection() const override { return value_; }
    void SelectNew(int64_t value) override { new_value_ = value; }
    TParameter& GroupParameter() override { return *this; }
    int64_t NewValue() const noexcept { return new_value_; }
    int HexWidth() const noexcept { return hex_digits_; }

private:
    int hex_digits_;
    int64_t default_ = 0;
    int64_t new_value_ = 0;
    int64_t value_ = 0;
};

// A member of a group: its ChildValue, selected while the group's value equals it. Update,
// Modify, Invalidate and IsValid act on the group; SetToDefault does nothing.
class TSelectChildParameter : public TParameter {
public:
    TSelectChildParameter(TParameterOwner& owner, const script::TSLNamedCollection* description, std::string type_name,
                          std::string group, int hex_digits);

    void Update(devices::TServiceClient* client) override;
    void Modify(devices::TServiceClient* client) override;
    void Invalidate(devices::TServiceClient* client) override;
    bool IsValid() const override;
    // "HEX" the child value in the group's width and "h", "DEC" its decimal, else the caption.
    void GetValueText(values::TValueText& text, TUnitSystem system, values::TValueFormat format) const override;
    std::string GetChildRawText(values::TValueFormat format) const override;
    bool GetBool() const override;
    // True selects this child in the group's new value.
    void SetNewBool(bool value) override;
    void SetToDefault(TUnitSystem) override {}
    int64_t GetChildValue() const override { return child_value_; }
    // True on a child that drives visibility flags gives its group that flag too.
    void Notify(bool flag) override;

    const std::vector<std::string>& SetVFlags() const noexcept { return set_vflags_; }

private:
    TSelectGroup* Group() const;

    int hex_digits_;
    int64_t child_value_ = 0;
    std::vector<std::string> set_vflags_;
};

#define TARVIK_SELECT_DIR(Class, Base)                                                          \
    class Class final : public TSelectDir<Base> {                                               \
    public:                                                                                     \
        Class(TParameterOwner& owner, const script::TSLNamedCollection* description);                \
        const char* ClassName() const override { return #Class; }                               \
    };
TARVIK_SELECT_DIR(TRadioDir16Parameter, TGenericDirParameter)
TARVIK_SELECT_DIR(TRadioDirBitParameter, TGenericDirParameter)
TARVIK_SELECT_DIR(TEnumDir16Parameter, TParameter)
TARVIK_SELECT_DIR(TEnumDir8Parameter, TParameter)
#undef TARVIK_SELECT_DIR

#define TARVIK_SELECT_CHILD(Class)                                                              \
    class Class final : public TSelectChildParameter {                                          \
    public:                                                                                     \
        Class(TParameterOwner& owner, const script::TSLNamedCollection* description);                \
        const char* ClassName() const override { return #Class; }                               \
    };
TARVIK_SELECT_CHILD(TRadioChildParameter)
TARVIK_SELECT_CHILD(TRadioChildBitParameter)
TARVIK_SELECT_CHILD(TEnumChild16Parameter)
TARVIK_SELECT_CHILD(TEnumChild8Parameter)
#undef TARVIK_SELECT_CHILD

extern template class TSelectDir<TGenericDirParameter>;
extern template class TSelectDir<TParameter>;

}  // namespace tarvik::params
