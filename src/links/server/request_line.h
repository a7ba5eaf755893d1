// The request and answer lines of the Talk server's request queue, read and written here only.
//
// A request message holds one line per telegram, in the text layout of runtime messages
// (a command and its parameters):
//
//   command       pattern id, hexadecimal, 1 to FF; a line whose command is empty or reads as 0
//                 ends the message
//   parameter 1   device index, hexadecimal (up to FFFFFFFF)
//   parameter 2   telegram length N, hexadecimal, 1 to FF
//   parameters    the N telegram bytes, one hexadecimal parameter each, 0 to FF
//
// and nothing more. Hexadecimal fields have 1 to 8 digits of either case, no prefix.
//
// The answer holds one line per request line, in order:
//
//   command       the pattern id in upper-case hexadecimal (a malformed line's command as sent)
//   parameter 1   the status in upper-case hexadecimal: 0, a controller's error status, or one
//                 of the link's codes (link_status.h; B1 for a malformed line)
//   parameters    only with status 0: the response telegram as length and bytes, as above
#pragma once

#include <cstdint>
#include <string>

#include "links/port_driver.h"

namespace tarvik::runtime {
class TMessageReader;
class TMessageWriter;
}  // namespace tarvik::runtime

namespace tarvik::links {

struct RequestLine {
    std::string command;  // the pattern id as answered
    uint32_t device_index = 0;
    Telegram telegram;
};

enum class LineRead : uint8_t {
    End,        // no further line
    Line,       // `line` holds a whole, checked line
    Malformed,  // answer `line.command` with B1; the reader is at the next line
};

LineRead ReadRequestLine(runtime::TMessageReader& reader, RequestLine& line);
void WriteAnswerLine(runtime::TMessageWriter& writer, const std::string& command, uint8_t status,
                     const Telegram& response);

// One hexadecimal field as above, at most `max`.
bool ParseHexField(const std::string& text, uint32_t& value, uint32_t max = 0xFFFFFFFF);
// Upper-case hexadecimal without leading zeros.
std::string HexField(uint32_t value);

}  // namespace tarvik::links
