// Internal-error sink: standard error until the debug manager takes over.
#include "platform/diagnostics.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace tarvik::platform {
namespace {

std::mutex g_sink_mutex;
DiagnosticSink g_sink = nullptr;
void* g_user = nullptr;

}  // namespace

void ReportInternalError(std::string_view text) noexcept {
    std::lock_guard lock(g_sink_mutex);
    if (g_sink) {
        try {
            g_sink(text, g_user);
        } catch (...) {
        }
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

void SetDiagnosticSink(DiagnosticSink sink, void* user) noexcept {
    std::lock_guard lock(g_sink_mutex);
    g_sink = sink;
    g_user = user;
}

}  // namespace tarvik::platform
