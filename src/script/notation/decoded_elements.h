// The elements the decoder hands a composite at its closing bracket, as one contiguous run that
// arrays and dictionaries read directly (TCompositeData::ContiguousRun).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::script {

// The decoder's elements of one composite: a contiguous run in its result stack.
class TDecodedElements final : public TCompositeData {
public:
    TDecodedElements(const TDecodedSlot* slots, int32_t count, std::string_view key_text) noexcept
        : TCompositeData(&run_), run_{slots, count, key_text} {}
    int32_t GetCount() const override { return run_.count; }
    TSLObject* First() override {
        cursor_ = 0;
        return Next();
    }
    TSLObject* Next() override {
        if (cursor_ >= run_.count) throw Exception("Internal error: no more objects on stack");
        return run_.slots[cursor_++].object;
    }
    // Nil for a key that came as text.
    TSLObject* ItemAt(int32_t index) const override {
        if (index < 0 || index >= run_.count)
            throw Exception(Format("Internal error: index (%d) is out of bounds (%d)", index, run_.count));
        return run_.slots[index].object;
    }

private:
    TElementRun run_;
    int32_t cursor_ = 0;
};

}  // namespace tarvik::script
