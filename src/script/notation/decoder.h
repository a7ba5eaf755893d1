// TSLStreamDecoder: assembles the tokens of the scanners into one root object, with shared
// composites (pointers by number and by name) and optional debug information.
//
// Every failure while decoding is raised as ESyntaxError whose message starts with
// "[file, line] Syntax error: ". The decoder never recurses: composites are built on explicit
// stacks, so nesting is limited by kMaxNesting only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/exception.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"
#include "script/notation/decoded_elements.h"
#include "script/notation/scanners.h"

namespace tarvik::script {

class TSLLookaheadStream;

// A decoding failure; the message carries the syntax-error prefix.
class ESyntaxError : public Exception {
public:
    using Exception::Exception;
};

// A composite class as the decoder knows it: its type letter and its virtual constructor.
struct TCompositeClass {
    char type_letter;
    TSLComposite* (*create_empty)();
};

template <typename T>
constexpr TCompositeClass CompositeClassOf() noexcept {
    return {T::kTypeLetter, &T::CreateEmpty};
}

// Maps a storage ID to the storage's name; an empty answer stands for an unnamed stream.
using TStorageNameResolver = std::function<std::string(uint16_t storage_id)>;

class TSLStreamDecoder final : public TSLObject, private TDecoderInterface {
    TSL_CLASS(TSLStreamDecoder, TSLObject)

    explicit TSLStreamDecoder(bool auto_release = false);
    ~TSLStreamDecoder() override;

    // Scanners are offered the input in the order they were added.
    void AddScanner(TSLScanner* scanner);
    void RegisterComposite(const TCompositeClass& cls);
    template <typename T>
    void RegisterComposite() {
        RegisterComposite(CompositeClassOf<T>());
    }
    // Where the file part of the syntax-error prefix comes from; unset or empty: "<string>".
    void SetStorageNameResolver(TStorageNameResolver resolver) { resolver_ = std::move(resolver); }

    // The first complete root object of the stream, or nil for input without any object.
    // Reading stops right after the root; the rest of the stream is left unread.
    Ref<TSLObject> Decode(TSLLookaheadStream& stream, bool with_debug_info);
    // Decode, then fails with the illegal-nesting message when the input ended inside a
    // composite.
    Ref<TSLObject> DecodeChecked(TSLLookaheadStream& stream, bool with_debug_info);

private:
    void PutObject(TSLObject* obj) override;
    void OpenComposite(char type_letter, std::string_view name, std::unique_ptr<TElmDbgInfo> dbg_info) override;
    void CloseComposite() override;
    void PutPointerIndex(int32_t index) override;
    void PutPointerName(std::string_view name) override;
    TSLLookaheadStream& GetStream() override { return *stream_; }

    // How the decoder reads a token that starts with a given byte: through the scanners in
    // trial order, or, where the first of them is a standard scanner, by calling it directly
    // (and, without debug information, by taking the token from the buffer itself).
    enum class Route : uint8_t { Scanners, Whitespace, Number, String, Name, Composite, Boolean, Pointer, Comment };
    // A composite between its brackets.
    struct Frame {
        int32_t count;        // objects put inside it so far
        bool text_keys;       // a plain dictionary: literal names in key position stay text
        size_t key_text_size; // the size of key_text_ when it opened
        size_t pointer;       // its entry in pointers_
    };

    Ref<TSLObject> DecodeRoot(TSLLookaheadStream& stream, bool with_debug_info, bool checked);
    Ref<TSLObject> Run(bool with_debug_info);
    // Without debug information: a whole token taken from the block, when route allows.
    bool TakeToken(Route route);
    bool ScanDirectly(Route route, TSLScanner& scanner, bool with_debug_info);
    bool TakeKeyText();
    // Answers the byte after the whitespace, -1 at the end.
    int SkipWhitespace();
    // Takes obj (retained) as the next element; a new composite also gets the next pointer
    // number. Inline: it runs for every object.
    void Push(TSLObject* obj, bool new_composite) {
        if (open_.empty() && !results_.empty()) [[unlikely]]
            throw Exception("Internal error: only one root object is allowed");
        if (new_composite) {
            pointers_.emplace_back(static_cast<TSLComposite*>(obj));
            building_.push_back(0);
        }
        results_.push_back(TDecodedSlot{obj, 0, 0});
        if (obj) obj->Retain();
        if (!open_.empty()) ++open_.back().count;
    }
    // Puts the composite of a pointer entry; refuses one still open, whose element it would
    // become: a cycle that reference counting never frees.
    void PutPointer(size_t entry, std::string_view written);
    Ref<TSLObject> PopRoot();
    void ReleaseResults(size_t from) noexcept;
    void ClearState();
    void BuildDispatch();
    std::string ErrorPrefix(const TSLLookaheadStream& stream) const;

    std::vector<Ref<TSLScanner>> scanners_;
    // For each first byte, the scanners (indexes in trial order) that may apply to it.
    std::array<std::vector<uint16_t>, 256> dispatch_;
    std::array<Route, 256> routes_{};
    // Bytes that the whitespace scanner takes.
    std::array<bool, 256> whitespace_{};
    bool dispatch_valid_ = false;
    std::array<TSLComposite* (*)(), 26> classes_{};
    TStorageNameResolver resolver_;

    TSLLookaheadStream* stream_ = nullptr;
    // Finished elements; the elements of open composites lie above their composite.
    std::vector<TDecodedSlot> results_;
    std::vector<Frame> open_;
    // The texts of the keys of the open plain dictionaries, one after the other.
    std::string key_text_;
    // Composites in the order they were opened; entry 0 is nil.
    std::vector<Ref<TSLComposite>> pointers_;
    // For each entry of pointers_: 1 while its composite is open.
    std::vector<uint8_t> building_;
    // Upper-cased composite name -> its entry in pointers_.
    std::unordered_map<std::string, int32_t> named_;
};

}  // namespace tarvik::script
