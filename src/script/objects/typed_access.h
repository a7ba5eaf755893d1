// Typed access to configuration held in script objects: GetStr, SetStr, GetInt, SetInt,
// GetReal, SetReal, GetBool, SetBool. A getter raises "Invalid class typecast" when the element
// has another class; a setter changes an element of the right class in place and otherwise
// stores a new one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::script {

const std::string& GetStr(const TSLCollection& c, int32_t index);
const std::string& GetStr(const TSLNamedCollection& c, std::string_view name);
void SetStr(TSLCollection& c, int32_t index, std::string_view text);
void SetStr(TSLNamedCollection& c, std::string_view name, std::string_view text);

int64_t GetInt(const TSLCollection& c, int32_t index);
int64_t GetInt(const TSLNamedCollection& c, std::string_view name);
void SetInt(TSLNamedCollection& c, std::string_view name, int64_t value);

double GetReal(const TSLCollection& c, int32_t index);
double GetReal(const TSLNamedCollection& c, std::string_view name);
void SetReal(TSLNamedCollection& c, std::string_view name, double value);

bool GetBool(const TSLNamedCollection& c, std::string_view name);
void SetBool(TSLNamedCollection& c, std::string_view name, bool value);

}  // namespace tarvik::script
