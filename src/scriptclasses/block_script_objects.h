// "BlockReader" and "BlockWriter": memory ranges of the device named at creation moved with a
// block reader or writer; reading and writing wait for the transfer, the result methods read it.
#pragma once

#include <string>

#include "scriptclasses/native_class.h"
#include "scriptclasses/script_wait.h"
#include "talk/block_transfer.h"

namespace tarvik::scriptclasses {

class TTalkBlockReaderObject {
public:
    static constexpr const char* kClassName = "TTalkBlockReader";

    // Pops the device name; a device without a Talk service fails the creation.
    explicit TTalkBlockReaderObject(script::TContextInterface& context);

    void GetData(script::TContextInterface& c);
    void GetResult(script::TContextInterface& c);
    void ReadBlock(script::TContextInterface& c);
    void Reset(script::TContextInterface& c);
    void GetBinData(script::TContextInterface& c);
    void GetHexData(script::TContextInterface& c);
    void GetSize(script::TContextInterface& c);
    void Setup(script::TContextInterface& c);
    void Execute(script::TContextInterface& c);

private:
    // The next bytes, at most the unread ones; a negative count is refused.
    std::string TakeBytes(script::TContextInterface& c, const char* method);
    void Put(const char* method, uint32_t address, int64_t size);
    void Rewind();

    std::string device_;
    talk::TBlockReader reader_;
    uint32_t taken_ = 0;  // bytes read since the reader last started with its first block
    TScriptWait wait_;
};

class TTalkBlockWriterObject {
public:
    static constexpr const char* kClassName = "TTalkBlockWriter";

    explicit TTalkBlockWriterObject(script::TContextInterface& context);

    void GetResult(script::TContextInterface& c);
    void WriteBlock(script::TContextInterface& c);
    void Clear(script::TContextInterface& c);
    void Put(script::TContextInterface& c);
    void PutData(script::TContextInterface& c);
    void Execute(script::TContextInterface& c);
    void PutBinData(script::TContextInterface& c);
    void PutHexData(script::TContextInterface& c);
    void GetSize(script::TContextInterface& c);

private:
    std::string device_;
    talk::TBlockWriter writer_;
    TScriptWait wait_;
};

script::TScriptClass& BlockReaderScriptClass();

script::TScriptClass& BlockWriterScriptClass();

}  // namespace tarvik::scriptclasses
