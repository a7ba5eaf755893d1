// The exit statuses of the application with -NoForm.
#pragma once

namespace tarvik::shell {

// Every start script ended without error and no automatic login failed.
inline constexpr int kExitOk = 0;
// A start script ended with an uncaught error.
inline constexpr int kExitScriptError = 1;
// A start script could not be found, read or decoded.
inline constexpr int kExitScriptUnreadable = 2;
// Start-up failed, or the automatic login failed.
inline constexpr int kExitStartupFailed = 3;

}  // namespace tarvik::shell
