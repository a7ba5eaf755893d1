// TLanguageManager: the language table read from the language definition file (a CSV file with
// a file-type line, a version line and a header declaring the languages), looked up by key and
// language with "English" as the fallback.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvik::app {

class TLanguageManager {
public:
    static constexpr const char* kFallbackLanguage = "English";

    // Reads the file, adding its keys to the table; program_name replaces "<PRGNAME>". A missing
    // file or a wrong header line stops reading: the error text, ": " and the path are shown in
    // an error message box and logged, the keys read so far stay, and false is answered. Lines
    // end with LF, CR-LF or CR; a missing cell reads as empty text.
    bool Load(const std::string& path, std::string_view program_name);

    // The key's text in the language; the "English" text (the first language's when the file
    // has no English column) when the language is not declared or its text is empty; "" for an
    // unknown key. Keys and languages compare ignoring case.
    std::string GetText(std::string_view key, std::string_view language) const;
    // GetText with the values put in the text's "%s" and "%d" places by tarvik::Format's rules:
    // a text can never read past the values given, a stray "%" stays as it is.
    std::string GetText(std::string_view key, std::string_view language, const std::vector<std::string>& values) const;

    // The declared languages in header order.
    const std::vector<std::string>& Languages() const noexcept { return languages_; }
    bool HasKey(std::string_view key) const;
    size_t KeyCount() const noexcept { return texts_.size(); }
    // The warnings of the last Load (a missing English column, short lines), also logged.
    const std::vector<std::string>& Warnings() const noexcept { return warnings_; }

private:
    int LanguageIndex(std::string_view language) const;
    std::vector<std::string> languages_;
    int english_ = -1;
    // Upper-cased key -> the texts in the order of languages_.
    std::unordered_map<std::string, std::vector<std::string>> texts_;
    std::vector<std::string> warnings_;
};

// One field of the file with its escapes replaced: "\c" by ",", "<BR>" (any case) by a carriage
// return, "<PRGNAME>" (any case) by the program name.
std::string UnescapeLanguageField(std::string_view field, std::string_view program_name);

}  // namespace tarvik::app
