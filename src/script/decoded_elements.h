// The elements the decoder hands a composite at its closing bracket. Arrays and dictionaries
// read them directly from here; other composites see only the TCompositeData interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/composite.h"

namespace tarvik::script {

// One decoded element: an object (nil allowed), or the text of a literal name in key position of
// a plain dictionary, kept in the decoder's key text from key_begin to key_end. Keys as text
// spare the decoder a name object that would only live until its dictionary closes.
struct TDecodedSlot {
    TSLObject* object;
    uint32_t key_begin;
    uint32_t key_end;
    bool IsKeyText() const noexcept { return key_end != key_begin; }
};

class TDecodedElements final : public TCompositeData {
public:
    // data as decoded elements, or nullptr for other composite data. A type comparison, not a
    // dynamic_cast: it runs for every composite decoded.
    static const TDecodedElements* From(const TCompositeData& data) noexcept {
        return typeid(data) == typeid(TDecodedElements) ? static_cast<const TDecodedElements*>(&data) : nullptr;
    }

    TDecodedElements(const TDecodedSlot* slots, int32_t count, std::string_view key_text) noexcept
        : slots_(slots), count_(count), key_text_(key_text) {}
    int32_t GetCount() const override { return count_; }
    TSLObject* First() override {
        cursor_ = 0;
        return Next();
    }
    TSLObject* Next() override {
        if (cursor_ >= count_) throw Exception("Internal error: no more objects on stack");
        return slots_[cursor_++].object;
    }
    // Nil for a key that came as text.
    TSLObject* ItemAt(int32_t index) const override {
        if (index < 0 || index >= count_)
            throw Exception(Format("Internal error: index (%d) is out of bounds (%d)", index, count_));
        return slots_[index].object;
    }

    // Unchecked access, for composites that walk 0 .. GetCount() - 1.
    TSLObject* ObjectAt(int32_t index) const noexcept { return slots_[index].object; }
    // True when element index came as the text of a literal name.
    bool KeyText(int32_t index, std::string_view& text) const noexcept {
        const TDecodedSlot& slot = slots_[index];
        if (!slot.IsKeyText()) return false;
        text = key_text_.substr(slot.key_begin, slot.key_end - slot.key_begin);
        return true;
    }

private:
    const TDecodedSlot* slots_;
    int32_t count_;
    std::string_view key_text_;
    int32_t cursor_ = 0;
};

}  // namespace tarvik::script
