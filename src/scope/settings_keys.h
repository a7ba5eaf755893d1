// Reading and writing the keys of oscilloscope settings dictionaries: every key is optional (an
// absent one leaves the field as it is), numbers are taken from any numeric object, and a value of
// the wrong kind raises "Invalid class typecast: key '<key>'".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::scope {

// A 32-bit integer from an integer or a real (rounded, ties to even); a number outside the
// 32-bit range raises "Value out of range: key '<key>'".
void ReadKey(const script::TSLNamedCollection& d, std::string_view key, int32_t& field);
void ReadKey(const script::TSLNamedCollection& d, std::string_view key, double& field);
void ReadKey(const script::TSLNamedCollection& d, std::string_view key, bool& field);
void ReadKey(const script::TSLNamedCollection& d, std::string_view key, std::string& field);
// The dictionary or record under the key, nullptr when absent; another kind raises.
const script::TSLNamedCollection* ReadRecordKey(const script::TSLNamedCollection& d, std::string_view key);
// The array under the key, nullptr when absent; another kind raises.
const script::TSLArray* ReadArrayKey(const script::TSLNamedCollection& d, std::string_view key);
// Element i of an array, which must be a dictionary or record; `key` names the array in the error.
const script::TSLNamedCollection& RecordAt(const script::TSLArray& a, int32_t i, std::string_view key);

// Writers: a value of the same kind is changed in place (keeping the key's place and any holder),
// otherwise the key is set to a new object (added at the end when absent).
void WriteKey(script::TSLDictionary& d, std::string_view key, int32_t value);
void WriteKey(script::TSLDictionary& d, std::string_view key, double value);
void WriteKey(script::TSLDictionary& d, std::string_view key, bool value);
void WriteKey(script::TSLDictionary& d, std::string_view key, const std::string& value);
void WriteKey(script::TSLDictionary& d, std::string_view key, const char* value);

// Variable units are short strings: at most 31 characters, longer text is cut.
inline constexpr size_t kMaxVarUnitLength = 31;
std::string ShortString(std::string text);

}  // namespace tarvik::scope
