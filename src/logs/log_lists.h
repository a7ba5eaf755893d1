// The error and message lists, oldest first, and how a read's entries join them: the entries the
// controller may have overwritten during the read are skipped, the rest are turned into texts and
// appended in time order, each one dropped when the list already holds its like.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logs/log_entries.h"
#include "logs/log_sources.h"

namespace tarvik::logs {

struct TError {
    std::string time, source, message;
    int32_t code = 0;
    int32_t source_id = 0;
    THelpTexts help;
};

struct TMessage {
    std::string time, source, text;
    THelpTexts help;
};

// Each appends entries[skip..] and answers how many it added. An error is the same as another
// with the same time text, source ID and code; a message with the same time, source and text.
size_t TakeOverErrors(std::vector<TError>& list, const std::vector<TRawEntry>& entries, size_t skip,
                      const std::vector<TLogSource>& sources);
size_t TakeOverMessages(std::vector<TMessage>& list, const std::vector<TRawEntry>& entries, size_t skip,
                        const std::vector<TLogSource>& sources);

// "0021h": four upper-case hex digits (more for larger codes) and "h".
std::string CodeText(int32_t code);

// The texts of "Save Errors" and "Save Messages", one line per entry ending in CR-LF.
std::string ErrorLogText(const std::vector<TError>& list);
std::string MessageLogText(const std::vector<TMessage>& list);

}  // namespace tarvik::logs
