// Reading the language definition file and looking texts up.
#include "app/language_manager.h"

#include "debuglog/debug_manager.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "platform/text_lines.h"
#include "platform/ui.h"

namespace tarvik::app {
namespace {

// The length test runs before substr, so the comparison never runs past the end; callers keep at
// below text.size(), so the unsigned difference cannot wrap.
bool StartsWithIgnoreCase(std::string_view text, size_t at, std::string_view word) {
    return text.size() - at >= word.size() && EqualsIgnoreCase(text.substr(at, word.size()), word);
}

}  // namespace

std::string UnescapeLanguageField(std::string_view field, std::string_view program_name) {
    std::string out;
    out.reserve(field.size());
    // i moves on by the length of the escape matched, or by one character. Example: "a\cb<br>"
    // gives 'a', then ',' for "\c", then 'b', then '\r' for "<br>", so the result is "a,b\r".
    for (size_t i = 0; i < field.size();) {
        // Only a lowercase "c" counts; a backslash before anything else, or at the end, is copied
        // unchanged.
        if (field[i] == '\\' && i + 1 < field.size() && field[i + 1] == 'c') {
            out += ',';
            i += 2;
        } else if (StartsWithIgnoreCase(field, i, "<BR>")) {
            out += '\r';
            i += 4;
        } else if (StartsWithIgnoreCase(field, i, "<PRGNAME>")) {
            out += program_name;
            i += 9;
        } else {
            out += field[i++];
        }
    }
    return out;
}

// Only warnings_ is reset here; texts_ is never cleared, so keys from earlier loads stay, and a
// key read again replaces its row.
bool TLanguageManager::Load(const std::string& path, std::string_view program_name) {
    warnings_.clear();
    std::string error;
    const std::string native = platform::NativePath(path);
    // Read once through the checked descriptor: a FIFO or device in the file's place is refused
    // rather than waited on, and nothing can replace the file between the check and the read.
    std::string content;
    // On a read error the content stays empty and the error is set, so the loop below reads
    // nothing.
    if (const int read_error = platform::ReadRegularFile(native, content))
        error = platform::EInOutError(read_error, native).Message();
    int number = 0;
    for (std::string_view line : platform::SplitTextLines(content)) {
        // Tested at the top of each pass, so the line that set the error is the last one looked
        // at.
        if (!error.empty()) break;
        ++number;
        const std::vector<std::string_view> fields = platform::SplitCommaFields(line);
        if (number == 1) {
            if (fields.size() < 2 || UpperCase(fields[0]) != "FILETYPE" || UpperCase(fields[1]) != "LANGUAGEDEFFILE")
                error = "Wrong File Format";
        } else if (number == 2) {
            if (UpperCase(fields[0]) != "FORMATVERSION")
                error = "Wrong File Format";
            else if (fields.size() < 2 || fields[1] != "1")
                error = "Incompatible File Format Version";
        } else if (number == 3) {
            languages_.clear();
            for (std::string_view f : fields)
                if (UpperCase(f).find("LANGUAGE:") != std::string::npos) languages_.emplace_back(f.substr(9));
            // Recomputed on each load from the new header, so a missing English column can move
            // the fallback.
            english_ = LanguageIndex(kFallbackLanguage);
            // Without an English column the first language stands in, so that texts still show.
            if (english_ < 0 && !languages_.empty()) {
                english_ = 0;
                warnings_.push_back(Format("%s: no %s column; %s texts are the fallback", path, kFallbackLanguage, languages_[0]));
            } else if (english_ < 0) {
                warnings_.push_back(Format("%s: no language column", path));
            }
        } else if (!fields[0].empty()) {
            std::vector<std::string> texts(languages_.size());
            // Bounded by both sizes, so a short line leaves its missing texts empty. Example:
            // languages English and Deutsch with the line "OK,x,Ok" give 3 cells of 4, a warning,
            // and an empty Deutsch text that GetText answers with the English one.
            for (size_t i = 0; i < languages_.size() && i + 2 < fields.size(); ++i)
                texts[i] = UnescapeLanguageField(fields[i + 2], program_name);
            if (fields.size() < languages_.size() + 2)
                warnings_.push_back(Format("%s: line %d has %d of %d cells", path, number, fields.size(), languages_.size() + 2));
            texts_[UpperCase(fields[0])] = std::move(texts);
        }
    }
    // A file that ends before the header line is rejected even though no line was wrong.
    if (error.empty() && number < 3) error = "Wrong File Format";
    // Warnings are logged whether or not the load failed.
    for (const std::string& w : warnings_) debuglog::LogWarning(w);
    if (error.empty()) return true;
    const std::string message = error + ": " + path;
    debuglog::LogError(message);
    platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, message, {platform::TMsgDlgButton::OK});
    return false;
}

int TLanguageManager::LanguageIndex(std::string_view language) const {
    for (size_t i = 0; i < languages_.size(); ++i)
        if (EqualsIgnoreCase(languages_[i], language)) return static_cast<int>(i);
    return -1;
}

bool TLanguageManager::HasKey(std::string_view key) const { return texts_.contains(UpperCase(key)); }

std::string TLanguageManager::GetText(std::string_view key, std::string_view language) const {
    const auto it = texts_.find(UpperCase(key));
    if (it == texts_.end()) return {};
    const std::vector<std::string>& texts = it->second;
    const int index = LanguageIndex(language);
    // A language not declared, a row too short for it, or an empty text all fall through to the
    // fallback column.
    if (index >= 0 && static_cast<size_t>(index) < texts.size() && !texts[static_cast<size_t>(index)].empty())
        return texts[static_cast<size_t>(index)];
    // A row kept from an earlier load can be shorter than the current language list, hence the
    // size check.
    if (english_ >= 0 && static_cast<size_t>(english_) < texts.size()) return texts[static_cast<size_t>(english_)];
    return {};
}

std::string TLanguageManager::GetText(std::string_view key, std::string_view language,
                                      const std::vector<std::string>& values) const {
    // FormatList gets the count of values, so the text's places are filled from these values only.
    std::vector<FormatArg> args(values.begin(), values.end());
    return FormatList(GetText(key, language), args.data(), args.size());
}

}  // namespace tarvik::app
