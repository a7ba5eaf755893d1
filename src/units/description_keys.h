// Typed reading of the keys of a description record (a module description's device units,
// parameters, ports and motors): a missing key raises the dictionary's lookup error, a value of
// the wrong kind a cast error that names the key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::units {

// An integer.
int64_t DescriptionInt(const script::TSLNamedCollection& record, std::string_view key);
// A number, integer or real.
double DescriptionReal(const script::TSLNamedCollection& record, std::string_view key);
const std::string& DescriptionStr(const script::TSLNamedCollection& record, std::string_view key);
// A dictionary or an array.
script::TSLDictionary& DescriptionDict(const script::TSLNamedCollection& record, std::string_view key);
script::TSLArray& DescriptionArray(const script::TSLNamedCollection& record, std::string_view key);
// The element at index of an array that must be a dictionary; `what` names the array.
script::TSLNamedCollection& DescriptionRecordAt(const script::TSLArray& array, int32_t index, std::string_view what);

// The cast error naming the key: "Invalid class typecast: key '<key>'".
[[noreturn]] void ThrowKeyCast(std::string_view key);

}  // namespace tarvik::units
