// The sources of log entries, from the "MessageSources" arrays of the device's module
// descriptions, and the texts of an entry: an error's message, a message's joined captions, and
// the help texts that go with them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::logs {

// An enumeration of entry codes in a source's "MsgArr".
inline constexpr int64_t kEnumerationType = 13;

struct THelpText {
    std::string language, text;
    bool operator==(const THelpText&) const = default;
};
using THelpTexts = std::vector<THelpText>;

struct TLogSource {
    std::string name, caption;
    int32_t source_id = 0;
    script::Ref<script::TSLArray> msg_arr;  // the message definitions, kept by reference
};

// Every entry of each description's "MessageSources", in description order; an entry that is no
// dictionary with a "SourceID" is passed over, missing texts are empty.
std::vector<TLogSource> CollectSources(const std::vector<const script::TSLDictionary*>& descriptions);

// The first source of that ID, or nullptr.
const TLogSource* FindSource(const std::vector<TLogSource>& sources, int64_t id);

struct TEntryText {
    std::string source, text;
    THelpTexts help;
};

// An error: the first record of that code in the source's enumerations; source and message stay
// empty when the source or the record is unknown.
TEntryText ErrorText(const std::vector<TLogSource>& sources, int64_t id, int64_t code);
// A message: every record of that code contributes its formatted caption, joined by ", ", the
// last one giving the help texts; none without a source.
std::optional<TEntryText> MessageText(const std::vector<TLogSource>& sources, int64_t id, int64_t code,
                                      const std::vector<int64_t>& ext);
// A record's help texts, in the order of its "HelpTextDict".
THelpTexts HelpTextsOf(const script::TSLDictionary& record);
// The help text in `language`, else in "English", else "".
std::string HelpIn(const THelpTexts& help, const std::string& language);
// The record of that caption among the source's enumerations (for texts stored without a code).
const script::TSLDictionary* RecordByCaption(const TLogSource& source, const std::string& caption);

}  // namespace tarvik::logs
