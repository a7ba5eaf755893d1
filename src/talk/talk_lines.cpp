// Request and answer lines of the Talk server.
#include "talk/talk_lines.h"

#include <charconv>

namespace tarvik::talk {

std::string Hex(uint32_t value) {
    char text[8];
    // Eight characters hold the longest 32-bit value, FFFFFFFF; to_chars writes lower-case digits
    // without leading zeros.
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, 16);
    std::string out(text, end);
    // Letters are raised to upper case by subtracting 32, so 0x1a2b gives "1A2B".
    for (char& c : out)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
    return out;
}

std::string Hex2(uint8_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    // Always two digits, unlike Hex: 10 gives "0A" here and "A" there.
    return {kDigits[value >> 4], kDigits[value & 15]};
}

bool ParseHex(std::string_view text, uint32_t& value, uint32_t max) {
    if (text.empty()) return false;
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    // The whole text must be consumed and within max: "1G", or "100" with max 0xFF, fails and
    // leaves value untouched.
    if (ec != std::errc() || end != text.data() + text.size() || v > max) return false;
    value = v;
    return true;
}

void PutRequestLine(runtime::TMessageWriter& writer, uint8_t pattern_id, uint32_t device_index, const Telegram& telegram) {
    writer.PutCommand(Hex(pattern_id));
    writer.PutParameter(Hex(device_index));
    writer.PutParameter(Hex(static_cast<uint32_t>(telegram.size())));
    // Each byte goes through uint8_t first, so a char above 0x7F prints as two digits, e.g. "FF",
    // not a sign-extended value.
    for (char c : telegram) writer.PutParameter(Hex(static_cast<uint8_t>(c)));
}

bool ReadTelegram(runtime::TMessageReader& reader, Telegram& telegram) {
    std::string field;
    uint32_t count = 0;
    // A count of 0 or above 255 is malformed, and the telegram is left as it was.
    if (!reader.GetParameter(field) || !ParseHex(field, count, 255) || count == 0) return false;
    telegram.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t byte = 0;
        if (!reader.GetParameter(field) || !ParseHex(field, byte, 0xFF)) return false;
        telegram.push_back(static_cast<char>(byte));
    }
    // Any parameter beyond the counted bytes makes the line malformed.
    return !reader.GetParameter(field);
}

TLineResult ReadAnswerLine(runtime::TMessageReader& reader, TAnswerLine& line) {
    std::string field;
    // A missing command means the answers ended, which is not malformed.
    if (!reader.GetCommand(field)) return TLineResult::End;
    uint32_t status = 0;
    if (!ParseHex(field, line.PatternId, 0xFF) || !reader.GetParameter(field) || !ParseHex(field, status, 0xFF))
        return TLineResult::Malformed;
    line.Status = static_cast<uint8_t>(status);
    line.Response.clear();
    // A nonzero status carries no bytes, so the rest of the line is not read.
    if (status != 0) return TLineResult::Ok;
    return ReadTelegram(reader, line.Response) ? TLineResult::Ok : TLineResult::Malformed;
}

}  // namespace tarvik::talk
