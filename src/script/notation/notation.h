// The notation as most callers need it: the standard decoder, and decoding or encoding a whole
// text in one call.
#pragma once

#include <string>
#include <string_view>

#include "script/notation/decoder.h"
#include "script/notation/encoder.h"

namespace tarvik::script {

// A decoder with the eight scanners in their order and the composites A, B, P, D, S and R.
Ref<TSLStreamDecoder> CreateStandardDecoder();

// Decodes the root object of text (nil for text without objects) with the checks of
// DecodeChecked; failures are ESyntaxError whose file part is source_name's file name, or
// "<string>" without one.
Ref<TSLObject> DecodeText(std::string_view text, bool with_debug_info = false, std::string source_name = {});

}  // namespace tarvik::script
