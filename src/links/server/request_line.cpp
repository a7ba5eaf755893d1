// Reading and writing the Talk server's request and answer lines.
#include "links/server/request_line.h"

#include <charconv>

#include "links/link_status.h"
#include "runtime/message_text.h"

namespace tarvik::links {

bool ParseHexField(const std::string& text, uint32_t& value, uint32_t max) {
    // Empty text and more than 8 digits are refused before parsing. from_chars in base 16 takes
    // either case but no prefix, and the whole text must be consumed, so "0x1F" fails at the 'x'.
    if (text.empty() || text.size() > 8) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc() && end == text.data() + text.size() && value <= max;
}

std::string HexField(uint32_t value) {
    char buffer[9];
    // Nine bytes hold the eight digits of any uint32_t. to_chars writes lower case, which the loop
    // raises: 255 gives "FF", 0 gives "0".
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    std::string text(buffer, end);
    for (char& c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

LineRead ReadRequestLine(runtime::TMessageReader& reader, RequestLine& line) {
    std::string command;
    uint32_t pattern = 0;
    // A missing or empty command, or one reading as zero such as "00", ends the message. A non-hex
    // command such as "zz" is not an end; it fails below as malformed.
    if (!reader.GetCommand(command) || (ParseHexField(command, pattern) && pattern == 0)) return LineRead::End;
    // The raw command is kept first, so a malformed line is answered with the command as sent.
    line.command = command;
    line.telegram.clear();
    // The whole line is checked before anything touches the wire.
    std::string parameter;
    uint32_t count = 0;
    // Checked in order: pattern 1..FF, any 32-bit device index, then length 1..255. A zero length
    // is malformed, which guarantees a non-empty telegram.
    if (!ParseHexField(command, pattern, 0xFF) || !reader.GetParameter(parameter) ||
        !ParseHexField(parameter, line.device_index) || !reader.GetParameter(parameter) ||
        !ParseHexField(parameter, count, 255) || count == 0)
        return LineRead::Malformed;
    // The pattern is normalised, so "0a" is answered as "A".
    line.command = HexField(pattern);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t byte = 0;
        if (!reader.GetParameter(parameter) || !ParseHexField(parameter, byte, 0xFF)) return LineRead::Malformed;
        line.telegram.push_back(static_cast<char>(byte));
    }
    // Any parameter beyond the N telegram bytes makes the whole line malformed.
    if (reader.GetParameter(parameter)) return LineRead::Malformed;
    return LineRead::Line;
}

void WriteAnswerLine(runtime::TMessageWriter& writer, const std::string& command, uint8_t status,
                     const Telegram& response) {
    writer.PutCommand(command);
    writer.PutParameter(HexField(status));
    // Only status 0 carries the telegram. A status 0 response of bytes 10 and 00 writes the
    // parameters "0", "2", "10", "0".
    if (status != kStatusOk) return;
    writer.PutParameter(HexField(static_cast<uint32_t>(response.size())));
    for (char c : response) writer.PutParameter(HexField(static_cast<uint8_t>(c)));
}

}  // namespace tarvik::links
