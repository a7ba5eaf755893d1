// The standard decoder and the one-call text helpers.
#include "script/notation/notation.h"

#include "script/notation/lookahead_stream.h"
#include "script/objects/record.h"

namespace tarvik::script {

// Each scanner is built, passed by raw pointer and its temporary Ref dropped at the end of the
// statement, so a scanner outlives its line only through what AddScanner keeps.
Ref<TSLStreamDecoder> CreateStandardDecoder() {
    Ref<TSLStreamDecoder> decoder = New<TSLStreamDecoder>();
    decoder->AddScanner(New<TSLWhitespaceScanner>().get());
    decoder->AddScanner(New<TSLNumberScanner>().get());
    decoder->AddScanner(New<TSLStringScanner>().get());
    decoder->AddScanner(New<TSLIdentScanner>().get());
    decoder->AddScanner(New<TSLCompositeScanner>().get());
    decoder->AddScanner(New<TSLBooleanScanner>().get());
    decoder->AddScanner(New<TSLPointerScanner>().get());
    decoder->AddScanner(New<TSLCommentScanner>().get());
    decoder->RegisterComposite<TSLArray>();
    decoder->RegisterComposite<TSLBlock>();
    decoder->RegisterComposite<TSLProcedure>();
    decoder->RegisterComposite<TSLDictionary>();
    decoder->RegisterComposite<TSLStack>();
    decoder->RegisterComposite<TSLRecord>();
    return decoder;
}

// The stream reads a copy of text; stream, lookahead and decoder Refs all live until DecodeChecked
// returns, so the lookahead's raw stream pointer stays valid while decoding.
Ref<TSLObject> DecodeText(std::string_view text, bool with_debug_info, std::string source_name) {
    Ref<TSLStringStream> stream = New<TSLStringStream>(std::string(text));
    Ref<TSLLookaheadStream> lookahead = New<TSLLookaheadStream>(stream.get());
    Ref<TSLStreamDecoder> decoder = CreateStandardDecoder();
    // The resolver ignores the storage id and gives every storage the same name; an empty name
    // leaves the decoder's default naming in place.
    if (!source_name.empty())
        decoder->SetStorageNameResolver([name = std::move(source_name)](uint16_t) { return name; });
    return decoder->DecodeChecked(*lookahead, with_debug_info);
}

}  // namespace tarvik::script
