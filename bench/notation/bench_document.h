// The benchmark's document: a large, deterministic configuration tree, and the same data as JSON.
#pragma once

#include <string>

#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::bench {

// A root dictionary of device configurations of about target_bytes once encoded: nested
// dictionaries and arrays, integers, reals, strings with escapes, and one units dictionary
// shared by every device.
script::Ref<script::TSLDictionary> MakeDocument(size_t target_bytes);

// The same data as JSON; a composite met again is written as {"$ref": n} with the number the
// notation gives it.
std::string ToJson(const script::TSLObject* root);

}  // namespace tarvik::bench
