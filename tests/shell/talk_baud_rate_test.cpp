// The Talk link's options: the baud rate (the default, -TP2BAUD, COMMUNICATION\TP2BAUD winning,
// refused values) and the response time.
#include <gtest/gtest.h>

#include "script/notation/notation.h"
#include "script/objects/dictionary.h"
#include "shell/response_time_option.h"
#include "shell/talk_baud_rate.h"

namespace tarvik::shell::testing {
namespace {

// Each case hands ChooseTalkBaudRate the -TP2BAUD text and the decoded main configuration, then
// checks the chosen rate and the error list. With no valid value the rate stays 38400. A valid
// COMMUNICATION\TP2BAUD beats the option: option 115200 with 19200 configured gives 19200. A
// refused value adds one error and keeps the earlier choice.
TEST(TalkBaudRate, OptionAndConfigurationInTheirOrder) {
    struct Case {
        const char* option;  // nullptr: not given
        const char* main;    // the main configuration's text
        uint32_t baud;
        std::vector<std::string> errors;
    };
    // 0 and 4000001 are refused, as are trailing text ('9600x'), a string ('x') and a real (1.5).
    // Each refused value appears quoted as written.
    const Case cases[] = {
        {nullptr, "[D ]", 38400, {}},
        {"115200", "[D ]", 115200, {}},
        {"115200", "[D /COMMUNICATION [D /TP2BAUD 19200 ] ]", 19200, {}},
        {nullptr, "[D /COMMUNICATION [D /TP2BAUD 57600 ] ]", 57600, {}},
        {"fast", "[D ]", 38400, {"Error: invalid baud rate 'fast'"}},
        {"", "[D ]", 38400, {"Error: invalid baud rate ''"}},
        {"0", "[D ]", 38400, {"Error: invalid baud rate '0'"}},
        {"4000001", "[D ]", 38400, {"Error: invalid baud rate '4000001'"}},
        {"9600x", "[D ]", 38400, {"Error: invalid baud rate '9600x'"}},
        // A refused configured value keeps the option's.
        {"9600", "[D /COMMUNICATION [D /TP2BAUD 0 ] ]", 9600, {"Error: invalid baud rate '0'"}},
        {nullptr, "[D /COMMUNICATION [D /TP2BAUD 'x' ] ]", 38400, {"Error: invalid baud rate 'x'"}},
        {nullptr, "[D /COMMUNICATION [D /TP2BAUD 1.5 ] ]", 38400, {"Error: invalid baud rate '1.5'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option ? c.option : "(none)") + " " + c.main);
        script::Ref<script::TSLObject> main = script::DecodeText(c.main);
        // Presence is passed apart from the text, so a given empty option is refused, while a
        // missing one passes "" with false and raises no error.
        const TTalkBaudChoice choice =
            ChooseTalkBaudRate(c.option ? c.option : "", c.option != nullptr, *script::Cast<script::TSLDictionary>(main.get()));
        EXPECT_EQ(choice.baud, c.baud);
        EXPECT_EQ(choice.errors, c.errors);
    }
}

// Bounds are inclusive, so 49 and 60001 fail. A negative number, an exponent, a unit suffix and a
// number beyond int32 are refused too, each quoted verbatim, the empty text included.
TEST(ResponseTimeOption, IntegersFrom50To60000OnlyAreTaken) {
    const std::pair<const char*, int32_t> taken[] = {{"50", 50}, {"500", 500}, {"60000", 60000}};
    for (const auto& [text, ms] : taken) {
        const TResponseTimeChoice choice = ChooseResponseTime(text);
        EXPECT_EQ(choice.error, "") << text;
        EXPECT_EQ(choice.ms, ms) << text;
    }
    for (const char* text : {"", "49", "60001", "-1", "1e3", "500ms", "99999999999"})
        EXPECT_EQ(ChooseResponseTime(text).error, std::string("Error: invalid response time '") + text + "'");
}

}  // namespace
}  // namespace tarvik::shell::testing
