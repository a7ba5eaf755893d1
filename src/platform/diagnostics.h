// Where failures go that no caller can handle: internal faults that cannot be raised (destructors,
// worker threads), and error-level failures the user must see.
//
// Two routes, so that neither depends on the other: the diagnostic sink is the debug log (the
// debug manager installs it; without it nothing is logged), and the user error notice reaches the
// user (standard error by default; a window system may show the text instead). An internal error
// takes both, so it reaches the user whatever the debug log does with its line.
#pragma once

#include <string_view>

namespace tarvik::platform {

using DiagnosticSink = void (*)(std::string_view text, void* user);

// Reports an internal error to the diagnostic sink and to the user. Any thread; never throws.
void ReportInternalError(std::string_view text) noexcept;
// Writes the text to the diagnostic sink only, for failures the user is shown another way.
void LogInternalError(std::string_view text) noexcept;
// Shows an error-level failure to the user through the error notice. Any thread; never throws.
void ReportErrorToUser(std::string_view text) noexcept;

// Replaces the diagnostic sink; nullptr: none.
void SetDiagnosticSink(DiagnosticSink sink, void* user) noexcept;
// Replaces the user error notice, which is called on the reporting thread; nullptr restores the
// default, one line on standard error.
void SetUserErrorNotice(DiagnosticSink notice, void* user) noexcept;

}  // namespace tarvik::platform
