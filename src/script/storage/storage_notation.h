// TStorageNotation: what storage objects read and write with: the shared decoder and encoder and
// the storage IDs that let syntax errors name the file or archive entry they came from.
#pragma once

#include <cstdint>
#include <string>

#include "script/storage/storage_ids.h"
#include "script/objects/object.h"

namespace tarvik::script {

class TSLCharStream;
class TSLStreamDecoder;
class TSLStreamEncoder;

class TStorageNotation {
public:
    TStorageNotation();
    ~TStorageNotation();
    TStorageNotation(const TStorageNotation&) = delete;
    TStorageNotation& operator=(const TStorageNotation&) = delete;

    // Checked decode of text; the root object (nil for none).
    Ref<TSLObject> DecodeString(const std::string& text);
    std::string EncodeToString(const TSLObject* obj);
    // Checked decode of a stream: syntax errors name the stream's storage ID; positions count
    // from pos_offset.
    Ref<TSLObject> DecodeStream(TSLCharStream& stream, bool with_debug, int64_t pos_offset = 0);
    TSLStreamEncoder& GetEncoder() noexcept { return *encoder_; }
    TStorageIDManager& GetIDManager() noexcept { return ids_; }

private:
    Ref<TSLStreamDecoder> decoder_;
    Ref<TSLStreamEncoder> encoder_;
    TStorageIDManager ids_;
};

}  // namespace tarvik::script
