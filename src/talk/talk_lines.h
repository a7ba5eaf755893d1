// The text lines that carry telegrams to the Talk server and back: a request line is the pattern
// id, the device index and the telegram; an answer line the pattern id, the status and, for
// status 0, the response telegram. Numbers are upper-case hexadecimal without prefix.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/message_text.h"

namespace tarvik::talk {

// A telegram: 1 to 255 bytes, byte 0 the command byte.
using Telegram = std::string;

std::string Hex(uint32_t value);
// Two upper-case hexadecimal digits.
std::string Hex2(uint8_t value);
// Hexadecimal without prefix, at most `max`; false for anything else (the empty text included).
bool ParseHex(std::string_view text, uint32_t& value, uint32_t max = 0xFFFFFFFF);

void PutRequestLine(runtime::TMessageWriter& writer, uint8_t pattern_id, uint32_t device_index, const Telegram& telegram);

struct TAnswerLine {
    uint32_t PatternId = 0;
    uint8_t Status = 0;
    Telegram Response;  // only for status 0
};

enum class TLineResult { Ok, End, Malformed };

// Reads the next answer line. Malformed: the line's fields are not what the server writes
// (a non-hexadecimal field, a count that the bytes do not match, a status 0 without bytes).
TLineResult ReadAnswerLine(runtime::TMessageReader& reader, TAnswerLine& line);

// The parameters that follow a status: a byte count and that many bytes.
bool ReadTelegram(runtime::TMessageReader& reader, Telegram& telegram);

}  // namespace tarvik::talk
