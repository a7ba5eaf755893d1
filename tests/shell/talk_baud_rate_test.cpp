// The Talk baud rate: the default, -TP2BAUD, COMMUNICATION\TP2BAUD winning, and refused values.
#include <gtest/gtest.h>

#include "script/notation/notation.h"
#include "script/objects/dictionary.h"
#include "shell/talk_baud_rate.h"

namespace tarvik::shell::testing {
namespace {

TEST(TalkBaudRate, OptionAndConfigurationInTheirOrder) {
    struct Case {
        const char* option;  // nullptr: not given
        const char* main;    // the main configuration's text
        uint32_t baud;
        std::vector<std::string> errors;
    };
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
        const TTalkBaudChoice choice =
            ChooseTalkBaudRate(c.option ? c.option : "", c.option != nullptr, *script::Cast<script::TSLDictionary>(main.get()));
        EXPECT_EQ(choice.baud, c.baud);
        EXPECT_EQ(choice.errors, c.errors);
    }
}

}  // namespace
}  // namespace tarvik::shell::testing
