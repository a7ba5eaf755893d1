// Choosing the Talk baud rate.
#include "shell/talk_baud_rate.h"

#include <charconv>

#include "platform/serial_line.h"
#include "script/notation/encoder.h"

namespace tarvik::shell {
namespace {

// Rates above this are refused before the serial line is asked whether it can set them.
constexpr int64_t kHighestBaud = 4000000;

// A refused value only adds an error and leaves choice.baud as it was, so the default or an
// earlier accepted value stands.
void Offer(TTalkBaudChoice& choice, const std::string& text, bool is_integer, int64_t value) {
    if (!is_integer || value < 1 || value > kHighestBaud || !platform::SerialBaudRateSupported(static_cast<uint32_t>(value))) {
        choice.errors.push_back("Error: invalid baud rate '" + text + "'");
        return;
    }
    choice.baud = static_cast<uint32_t>(value);
}

// How a configured value that is no integer is named in the error: a text as it is, anything
// else in the notation.
std::string ValueText(const script::TSLObject& value) {
    if (const auto* text = script::TryCast<script::TSLString>(&value)) return text->Text();
    std::string encoded = script::EncodeToString(&value);
    while (!encoded.empty() && encoded.back() == ' ') encoded.pop_back();
    return encoded;
}

}  // namespace

// The option is offered before the configuration entry, so when both are accepted the entry wins:
// -TP2BAUD 19200 with TP2BAUD 57600 yields 57600, while a text entry adds an error and keeps
// 19200.
TTalkBaudChoice ChooseTalkBaudRate(const std::string& option, bool option_given, const script::TSLDictionary& main) {
    TTalkBaudChoice choice;
    if (option_given) {
        int64_t value = 0;
        const char* end = option.data() + option.size();
        const auto [stop, ec] = std::from_chars(option.data(), end, value);
        // Only a complete integer counts: "9600x" stops short of the end and "" is no integer, so
        // both are refused.
        Offer(choice, option, !option.empty() && ec == std::errc() && stop == end, value);
    }
    const auto* communication = script::TryCast<script::TSLDictionary>(main.Find("COMMUNICATION"));
    if (const script::TSLObject* entry = communication ? communication->Find("TP2BAUD") : nullptr) {
        const auto* number = script::TryCast<script::TSLLongint>(entry);
        Offer(choice, number ? std::to_string(number->Value()) : ValueText(*entry), number != nullptr,
              number ? number->Value() : 0);
    }
    return choice;
}

}  // namespace tarvik::shell
