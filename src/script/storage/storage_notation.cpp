// TStorageNotation: the shared decoder and encoder of one storage manager.
#include "script/storage/storage_notation.h"

#include "script/notation/lookahead_stream.h"
#include "script/notation/notation.h"

namespace tarvik::script {

// The resolver lets the decoder turn a storage ID read from a stream into a file or archive entry
// name through this notation's own ID manager; the lambda captures this, so it holds only while
// this notation lives.
TStorageNotation::TStorageNotation() : decoder_(CreateStandardDecoder()), encoder_(New<TSLStreamEncoder>()) {
    decoder_->SetStorageNameResolver([this](uint16_t id) { return ids_.NameOf(id); });
}

TStorageNotation::~TStorageNotation() = default;

// Text is wrapped in a string stream and decoded without debug information, with positions
// counting from 0.
Ref<TSLObject> TStorageNotation::DecodeString(const std::string& text) {
    Ref<TSLStringStream> stream = New<TSLStringStream>(text);
    return DecodeStream(*stream, false);
}

std::string TStorageNotation::EncodeToString(const TSLObject* obj) { return encoder_->EncodeToText(obj); }

// The lookahead stream wraps the caller's stream and shifts reported positions by pos_offset; with
// an offset of 100, a syntax error at position 5 of the stream is reported at 105.
Ref<TSLObject> TStorageNotation::DecodeStream(TSLCharStream& stream, bool with_debug, int64_t pos_offset) {
    Ref<TSLLookaheadStream> lookahead = New<TSLLookaheadStream>(&stream);
    lookahead->SetPosOffset(pos_offset);
    return decoder_->DecodeChecked(*lookahead, with_debug);
}

}  // namespace tarvik::script
