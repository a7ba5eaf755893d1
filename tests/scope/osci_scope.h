// One oscilloscope as its client keeps it (user settings, display, four channels, time offset),
// for the tests and the fuzz target of saved oscilloscopes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scope/chan_data.h"
#include "scope/osci_csv.h"
#include "scope/osci_file.h"
#include "scope/recording_timing.h"

namespace tarvik::scope::fixtures {

// Keeps the editable settings apart from the copy taken for a recording. Csv dereferences
// `recording`, which stays null until Prepare has run, either directly or through the callback
// that Load hands on, so call one of those before Csv.
struct Scope {
    // Each of the four channel settings gets a TChanData at the same index, which Prepare and
    // Record rely on. Five samples 1 ms apart span four 1 ms intervals, which is exactly the 4 ms
    // recording time.
    Scope() {
        for (int i = 0; i < 4; ++i) {
            settings.AddChannel();
            data.push_back(std::make_unique<TChanData>());
        }
        settings.AddTrigger();
        settings.AddTrigger();
        settings.IncrTime = 0.001;
        settings.RecTime = 0.004;
        settings.NrOfSamples = 5;
    }
    // The recording works on a fresh copy, so later edits to `settings` leave it alone.
    // PrepareRecording may write derived values such as the time divider into that copy, and each
    // channel then takes its settings from the copy together with the derived sample time.
    void Prepare() {
        recording = std::make_unique<TGeneralSettings>(settings);
        const TRecordingTiming timing = PrepareRecording(*recording);
        for (int i = 0; i < 4; ++i) data[static_cast<size_t>(i)]->TakeChannel(recording->Channel(i), timing.sampleTime);
    }
    std::vector<const TChanData*> ConstChannels() const {
        std::vector<const TChanData*> out;
        for (const auto& d : data) out.push_back(d.get());
        return out;
    }
    std::vector<TChanData*> Channels() {
        std::vector<TChanData*> out;
        for (auto& d : data) out.push_back(d.get());
        return out;
    }
    // The channel data is handed over read-only; the saved dictionary is built from the editable
    // settings, not from the recording copy.
    script::Ref<script::TSLDictionary> Save() {
        const auto channels = ConstChannels();
        return SaveOscilloscope({settings, display, description, channels, offset});
    }
    // The callback lets the apply step run Prepare, so a load that needs a recording also leaves
    // `recording` set.
    void Load(const script::TSLNamedCollection& d) {
        const TLoadedOscilloscope loaded = ReadSavedOscilloscope(d);
        const auto channels = Channels();
        ApplyLoadedOscilloscope(loaded, {settings, display, channels, offset, [this] { Prepare(); }});
    }
    std::string Csv() {
        const auto channels = ConstChannels();
        return OsciCsvText({*recording, channels, offset});
    }
    // `channel` must lie in 0..3 and is not checked. The value count is set first so that every
    // index written afterwards exists.
    void Record(int channel, std::vector<int32_t> raw) {
        TChanData& d = *data[static_cast<size_t>(channel)];
        d.SetValueCount(static_cast<int>(raw.size()));
        for (size_t i = 0; i < raw.size(); ++i) d.SetRaw(static_cast<int>(i), raw[i]);
    }

    TGeneralSettings settings;
    // Owns the recording copy; null until the first Prepare and replaced by each later one.
    std::unique_ptr<TGeneralSettings> recording;
    TDisplaySettings display;
    TSavedDescription description;
    std::vector<std::unique_ptr<TChanData>> data;
    // Time offset passed with the channels to save, load and CSV output.
    double offset = 0.0;
};

}  // namespace tarvik::scope::fixtures
