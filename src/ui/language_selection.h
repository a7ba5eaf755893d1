// The language selection seam: asks the user for the language of the information texts.
#pragma once

#include <string>
#include <vector>

namespace tarvik::ui {

inline constexpr const char* kLanguagePrompt = "Please select your prefered language:";

class TLanguageSelection {
public:
    virtual ~TLanguageSelection() = default;
    // Shows the choice modally with kLanguagePrompt; answers the chosen language (one of
    // `languages`, not empty), or `current` when the choice was dismissed.
    virtual std::string SelectLanguage(const std::vector<std::string>& languages, const std::string& current) = 0;
};

}  // namespace tarvik::ui
