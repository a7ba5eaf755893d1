// Helpers shared by the notation tests: decoding text and catching the exact failure message.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/exception.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"
#include "script/notation/notation.h"

namespace tarvik::script::testing {

// The message of the failure that decoding text raises, or "<no failure>".
inline std::string DecodeFailure(std::string_view text, bool with_debug_info = false) {
    try {
        DecodeText(text, with_debug_info);
    } catch (const ESyntaxError& e) {
        return e.what();
    }
    return "<no failure>";
}

// Decodes text and encodes the result again.
inline std::string Reencode(std::string_view text) { return EncodeToString(DecodeText(text).get()); }

// Drains the pool after every test, so that objects kept by Pop(keep) do not look like leaks.
class NotationTest : public ::testing::Test {
protected:
    void TearDown() override { TRefObjManager::Instance().ReleasePool(); }
};

}  // namespace tarvik::script::testing
