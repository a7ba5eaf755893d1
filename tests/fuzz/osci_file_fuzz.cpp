// Fuzz target for oscilloscope files (".tko"): any bytes as a file read, checked and applied to
// an oscilloscope of four channels, as the oscilloscope's file import does. A file that is
// refused leaves the oscilloscope exactly as it was; one that is taken saves and exports again.
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "fuzz_workspace.h"
#include "platform/app_context.h"
#include "platform/headless_ui.h"
#include "scope/osci_file.h"
#include "scope/osci_scope.h"
#include "script/notation/encoder.h"

using namespace tarvik;
using namespace tarvik::scope;

namespace {

constexpr const char* kTarget = "osci_file_fuzz";

// Everything the oscilloscope holds, as the text of its saved dictionary and its export.
std::string Saved(fixtures::Scope& scope) {
    return script::EncodeToString(scope.Save().get()) + scope.Csv();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = (fuzz::WorkDir(kTarget) / "f.tko").string();
    std::ofstream(path, std::ios::binary) << std::string(reinterpret_cast<const char*>(data), size);
    platform::THeadlessUI ui;
    std::optional<platform::TContextEntry> ui_entry_;
    ui_entry_.emplace(platform::Provide<platform::TUserInterface>(ui));
    fixtures::Scope scope;
    scope.Prepare();
    const std::string before = Saved(scope);
    try {
        const script::Ref<script::TSLDictionary> file = ReadOsciFile(path);
        scope.Load(*file);
    } catch (const std::exception&) {
        if (Saved(scope) != before) fuzz::Fail(kTarget, "a refused file changed the oscilloscope");
        ui_entry_.reset();
        return 0;
    }
    (void)Saved(scope);
    ui_entry_.reset();
    return 0;
}
