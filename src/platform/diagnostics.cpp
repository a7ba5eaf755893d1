// The diagnostic sink (the debug log) and the user error notice (standard error by default).
#include "platform/diagnostics.h"

#include <mutex>
#include <string>
#include <unistd.h>

#include "platform/files.h"

namespace tarvik::platform {
namespace {

// Each route has its own lock: a slow notice never holds up the debug log.
std::mutex g_sink_mutex;
DiagnosticSink g_sink = nullptr;
void* g_sink_user = nullptr;

std::mutex g_notice_mutex;
DiagnosticSink g_notice = nullptr;
void* g_notice_user = nullptr;

// One write per line, so that lines of several threads stay whole.
void WriteLineToStandardError(std::string_view text) noexcept {
    try {
        std::string line(text);
        line += '\n';
        WriteAll(STDERR_FILENO, line);  // a failure leaves nowhere else to tell
    } catch (...) {
        // Out of memory: nothing left to tell it with.
    }
}

}  // namespace

void LogInternalError(std::string_view text) noexcept {
    std::lock_guard lock(g_sink_mutex);
    if (!g_sink) return;
    try {
        g_sink(text, g_sink_user);
    } catch (...) {
    }
}

void ReportErrorToUser(std::string_view text) noexcept {
    std::lock_guard lock(g_notice_mutex);
    if (!g_notice) {
        WriteLineToStandardError(text);
        return;
    }
    try {
        g_notice(text, g_notice_user);
    } catch (...) {
        WriteLineToStandardError(text);
    }
}

void ReportInternalError(std::string_view text) noexcept {
    LogInternalError(text);
    ReportErrorToUser(text);
}

void SetDiagnosticSink(DiagnosticSink sink, void* user) noexcept {
    std::lock_guard lock(g_sink_mutex);
    g_sink = sink;
    g_sink_user = user;
}

void SetUserErrorNotice(DiagnosticSink notice, void* user) noexcept {
    std::lock_guard lock(g_notice_mutex);
    g_notice = notice;
    g_notice_user = user;
}

}  // namespace tarvik::platform
