// Where internal faults go that cannot be raised (destructors, worker threads).
//
// Until the debug manager registers its own sink, reports are written to standard error.
#pragma once

#include <string_view>

namespace tarvik::platform {

using DiagnosticSink = void (*)(std::string_view text, void* user);

// Reports an internal error. Never throws.
void ReportInternalError(std::string_view text) noexcept;

// Replaces the sink; nullptr restores the standard-error sink.
void SetDiagnosticSink(DiagnosticSink sink, void* user) noexcept;

}  // namespace tarvik::platform
