/*
 * Merges a read's raw entries into the error and message lists, and renders those lists as
 * save-file text. Each TakeOver function starts at `skip`, builds the display texts from the
 * source tables, and appends an entry only when no listed one matches on its identifying fields,
 * so reading the same ring again adds nothing. Both text functions write CR-LF lines; only the
 * errors text begins with a header line.
 */
#include "logs/log_lists.h"

#include <algorithm>
#include <cstdio>

namespace tarvik::logs {

size_t TakeOverErrors(std::vector<TError>& list, const std::vector<TRawEntry>& entries, size_t skip,
                      const std::vector<TLogSource>& sources) {
    size_t added = 0;
    for (size_t i = skip; i < entries.size(); ++i) {
        const TRawEntry& e = entries[i];
        // ErrorText always yields a text, so every error entry from `skip` on gets built; only
        // messages can be dropped for lacking one.
        TEntryText text = ErrorText(sources, e.id, e.code);
        TError error{LogTimeText(e.time), std::move(text.source), std::move(text.text), static_cast<int32_t>(e.code),
                     static_cast<int32_t>(e.id), std::move(text.help)};
        // Each entry scans the whole list, so the cost grows with the list length times the number
        // of entries.
        const bool known = std::any_of(list.begin(), list.end(), [&](const TError& x) {
            return x.time == error.time && x.source_id == error.source_id && x.code == error.code;
        });
        if (known) continue;
        list.push_back(std::move(error));
        ++added;
    }
    return added;
}

size_t TakeOverMessages(std::vector<TMessage>& list, const std::vector<TRawEntry>& entries, size_t skip,
                        const std::vector<TLogSource>& sources) {
    size_t added = 0;
    for (size_t i = skip; i < entries.size(); ++i) {
        const TRawEntry& e = entries[i];
        std::optional<TEntryText> text = MessageText(sources, e.id, e.code, e.ext);
        // An entry without a message text is skipped and not counted in `added`.
        if (!text) continue;
        TMessage message{LogTimeText(e.time), std::move(text->source), std::move(text->text), std::move(text->help)};
        const bool known = std::any_of(list.begin(), list.end(), [&](const TMessage& x) {
            return x.time == message.time && x.source == message.source && x.text == message.text;
        });
        if (known) continue;
        list.push_back(std::move(message));
        ++added;
    }
    return added;
}

std::string CodeText(int32_t code) {
    char text[16];
    // The unsigned cast prints a negative code in eight digits: -1 gives "FFFFFFFFh", which with
    // its terminator still fits the 16 bytes.
    std::snprintf(text, sizeof text, "%04Xh", static_cast<uint32_t>(code));
    return text;
}

std::string ErrorLogText(const std::vector<TError>& list) {
    std::string out = "@Event Time, @Error Code, @Error Message, @Source\r\n";
    for (const TError& e : list) out += e.time + ", " + CodeText(e.code) + ", " + e.message + ", " + e.source + "\r\n";
    return out;
}

std::string MessageLogText(const std::vector<TMessage>& list) {
    std::string out;
    for (const TMessage& m : list) out += m.time + ", " + m.source + ", " + m.text + "\r\n";
    return out;
}

}  // namespace tarvik::logs
