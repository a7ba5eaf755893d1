// Fuzz target for oscilloscope files (".tko"): any bytes as a file read, checked and applied to
// an oscilloscope of four channels, as the oscilloscope's file import does. A file that is
// refused leaves the oscilloscope exactly as it was; one that is taken saves and exports again.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_workspace.h"
#include "platform/headless_ui.h"
#include "scope/chan_data.h"
#include "scope/osci_csv.h"
#include "scope/osci_file.h"
#include "scope/recording_timing.h"
#include "script/notation/encoder.h"

using namespace tarvik;
using namespace tarvik::scope;

namespace {

constexpr const char* kTarget = "osci_file_fuzz";

struct TScope {
    TScope() {
        for (int i = 0; i < 4; ++i) {
            settings.AddChannel();
            data.push_back(std::make_unique<TChanData>());
        }
        settings.AddTrigger();
        settings.AddTrigger();
        settings.IncrTime = 0.001;
        settings.RecTime = 0.004;
        settings.NrOfSamples = 5;
        Prepare();
    }
    void Prepare() {
        recording = std::make_unique<TGeneralSettings>(settings);
        const TRecordingTiming timing = PrepareRecording(*recording);
        for (int i = 0; i < 4; ++i) data[static_cast<size_t>(i)]->TakeChannel(recording->Channel(i), timing.sampleTime);
    }
    // Everything the oscilloscope holds, as the text of its saved dictionary.
    std::string Saved() const {
        std::vector<const TChanData*> channels;
        for (const auto& d : data) channels.push_back(d.get());
        const script::Ref<script::TSLDictionary> saved = SaveOscilloscope({settings, display, description, channels, offset});
        return script::EncodeToString(saved.get()) + OsciCsvText({*recording, channels, offset});
    }
    void Load(const script::TSLNamedCollection& d) {
        const TLoadedOscilloscope loaded = ReadSavedOscilloscope(d);
        std::vector<TChanData*> channels;
        for (auto& c : data) channels.push_back(c.get());
        ApplyLoadedOscilloscope(loaded, {settings, display, channels, offset, [this] { Prepare(); }});
    }

    TGeneralSettings settings;
    std::unique_ptr<TGeneralSettings> recording;
    TDisplaySettings display;
    TSavedDescription description;
    std::vector<std::unique_ptr<TChanData>> data;
    double offset = 0.0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = (fuzz::WorkDir(kTarget) / "f.tko").string();
    std::ofstream(path, std::ios::binary) << std::string(reinterpret_cast<const char*>(data), size);
    platform::THeadlessUI ui;
    platform::SetCurrentUI(&ui);
    TScope scope;
    const std::string before = scope.Saved();
    try {
        const script::Ref<script::TSLDictionary> file = ReadOsciFile(path);
        scope.Load(*file);
    } catch (const std::exception&) {
        if (scope.Saved() != before) fuzz::Fail(kTarget, "a refused file changed the oscilloscope");
        platform::SetCurrentUI(nullptr);
        return 0;
    }
    (void)scope.Saved();
    platform::SetCurrentUI(nullptr);
    return 0;
}
