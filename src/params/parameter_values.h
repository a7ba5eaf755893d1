// What a parameter view needs to know of a parameter's value, whatever its type: the kind of
// editor it takes, its new (entered) and current values in a comparable form, the longest text a
// string takes and the choices of a radio group or enumeration.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "params/parameter.h"

namespace tarvik::params {

enum class TValueKind : uint8_t { None, Integer, Boolean, String, Choice };

// Integers, booleans, strings and caption directories, radio groups and enumerations hold a
// value; directories, the roots and the members of groups do not.
TValueKind ValueKindOf(const TParameter& parameter);

// A value in a form that compares: numbers for integers, booleans and groups, text for strings.
struct TValueKey {
    int64_t number = 0;
    std::string text;
    bool operator==(const TValueKey&) const = default;
};
// The value last set (SetValueText) and the committed one.
TValueKey NewValueKey(const TParameter& parameter);
TValueKey CurrentValueKey(const TParameter& parameter);

// The longest text a string parameter takes (its MaxSize, at most 64); 0 for the others.
int MaxTextLength(const TParameter& parameter);

// A member of a radio group or enumeration: its caption, its value, and its text in a format.
struct TChoice {
    std::string caption;
    int64_t value = 0;
};
std::vector<TChoice> ChoicesOf(const TParameter& group);
// The text of the group's value as the selected member shows it in `format` (its caption in
// "SCALED"); the group's decimal value when no member has it.
std::string ChoiceText(const TParameter& group, int64_t value, values::TValueFormat format);

}  // namespace tarvik::params
