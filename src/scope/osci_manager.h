// TOsciManager: the process-wide oscilloscope manager. It keeps the dictionary every new
// oscilloscope is created from (the configuration's "Oscilloscope\DefaultSettings", else an empty
// one, whose reading gives every default) and the slots of the two oscilloscope view factories.
// The main header of the oscilloscope settings library (tarvik_scope), which also holds the
// settings objects (general_settings.h, display_settings.h), the derived quantities
// (recording_timing.h), the fitting to a controller (fitting.h, section_lookup.h over the
// variables library's sections) and the GUI-free settings editor (settings_editor.h). It uses
// the variables library, the script objects, the unit manager (the "Time" family) and the UI
// seam; nothing talks to a controller here.
#pragma once

#include <string>
#include <vector>

#include "script/objects/dictionary.h"

namespace tarvik::scope {

class TOsciManager {
public:
    // Takes a private copy of the section's "DefaultSettings" dictionary. Without a section or
    // the key the default is an empty dictionary; a value of another kind is left out with a
    // warning, which is logged and appended to warnings (when given).
    explicit TOsciManager(const script::TSLNamedCollection* section, std::vector<std::string>* warnings = nullptr);
    TOsciManager(const TOsciManager&) = delete;
    TOsciManager& operator=(const TOsciManager&) = delete;

    const char* ClassName() const { return "TOsciManager"; }

    // The layout of a saved oscilloscope: "GeneralSettings", "DisplaySettings" and perhaps more.
    const script::TSLDictionary& DefaultSettings() const noexcept { return *default_; }
    // A private copy of the default dictionary for a new oscilloscope.
    script::Ref<script::TSLDictionary> NewOscilloscopeSettings() const;

private:
    script::Ref<script::TSLDictionary> default_;
};

}  // namespace tarvik::scope
