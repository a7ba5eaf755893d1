// The error reference documents (HTML) of a device, one per layer: every code of the layer's range
// that a source of a module (ID above 4095) describes, with its message and help text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logs/log_sources.h"

namespace tarvik::logs {

struct TReferenceLayer {
    int layer;              // 2, 4 or 8
    const char* caption;    // the menu's words: "MC Layer", ...
    int64_t first, last;    // the codes it covers
    int32_t name_upid;      // the parameter naming the layer's firmware
    const char* default_file;
};

// The layer's row; nullptr for another number.
const TReferenceLayer* ReferenceLayer(int layer);
// "Errors_" + the name text + ".htm" (characters outside A-Z, a-z, 0-9, space, "_", "." and "-"
// as "_"), or the layer's default file for an empty name. Raises "Invalid error reference name
// '<name>'" for "." and "..".
std::string ReferenceFileName(const TReferenceLayer& layer, const std::string& name_text);
// "&", "<", ">" and '"' as entities.
std::string HtmlEscape(std::string_view text);
// The document, lines ending in CR-LF; help texts in `language`, then English, as written (they
// may hold markup); messages and the name escaped.
std::string ReferenceDocument(const TReferenceLayer& layer, const std::string& name_text,
                              const std::vector<TLogSource>& sources, const std::string& language);

}  // namespace tarvik::logs
