// The native objects of the "BlockReader" and "BlockWriter" script classes.
#include "scriptclasses/block_script_objects.h"

#include <algorithm>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "scriptclasses/device_environment.h"
#include "scriptclasses/member_methods.h"
#include "scriptclasses/hex_text.h"
#include "talk/basic_talk_service.h"

namespace tarvik::scriptclasses {

namespace {
using script::TContextInterface;

// The constructors call this once only so that a device without a "TalkService" fails creation;
// each transfer looks the service up again by name.
talk::TBasicTalkService& TalkServiceOf(const std::string& device) {
    return ScriptDeviceService<talk::TBasicTalkService>(device, "TalkService");
}
// The popped integer is truncated to 32 bits, so an address above 0xFFFFFFFF wraps instead of
// failing.
uint32_t PopAddress(TContextInterface& c) { return static_cast<uint32_t>(c.PopInteger()); }
}  // namespace

// --- reader ------------------------------------------------------------------------------------

TTalkBlockReaderObject::TTalkBlockReaderObject(TContextInterface& context) : device_(context.PopString()) {
    TalkServiceOf(device_);
    // When a transfer ends, the read position goes back to the start, and the waiting script is
    // either failed (the reader has lost its service) or continued.
    reader_.OnDone = [this](talk::TBlockReader&) {
        taken_ = 0;
        // Blocks that came after the device went are not the script's.
        if (!reader_.Service()) wait_.ServiceGone(kClassName, "Talk service", device_);
        else wait_.Continue();
    };
}

script::TScriptClass& BlockReaderScriptClass() {
    using T = TTalkBlockReaderObject;
    // Each row binds a script method name to the member called with the caller's context.
    static const TScriptMethod<T> kMethods[] = {
        {"GetData", CallMember<T, &T::GetData>},       {"GetResult", CallMember<T, &T::GetResult>},   {"ReadBlock", CallMember<T, &T::ReadBlock>},
        {"Reset", CallMember<T, &T::Reset>},           {"GetBinData", CallMember<T, &T::GetBinData>}, {"GetHexData", CallMember<T, &T::GetHexData>},
        {"GetSize", CallMember<T, &T::GetSize>},       {"Setup", CallMember<T, &T::Setup>},           {"Execute", CallMember<T, &T::Execute>},
    };
    // Built on the first call and never freed, so the returned class stays valid for the rest of
    // the process.
    static auto* cls = new TNativeScriptClass<T>("TTalkBlkRdScriptClass", kMethods, CreateFromOperands<T>);
    return *cls;
}

void TTalkBlockReaderObject::Rewind() {
    reader_.Reset();
    taken_ = 0;
}

// The words of the whole range, as an array built by carr after the method has returned.
void TTalkBlockReaderObject::GetData(TContextInterface& c) {
    // A failed transfer yields an empty array: only the count 0 is pushed, and carr builds the
    // array after this method returns.
    if (reader_.ErrorStatus() != 0) {
        c.PushInteger(0);
        CallAfter(c, 0, "carr");
        return;
    }
    // An odd byte count drops the last byte: a Size of 7 gives 3 words. Rewind makes the reading
    // start at the first byte, whatever was taken before.
    const uint32_t words = reader_.Size() / 2;
    Rewind();
    for (uint32_t i = 0; i < words; ++i) {
        const std::string pair = reader_.ReadString(2);
        // Words are little-endian: the bytes 0x34 then 0x12 give 0x1234; a short read pads the
        // missing bytes with 0.
        const uint32_t low = pair.size() > 0 ? static_cast<uint8_t>(pair[0]) : 0;
        const uint32_t high = pair.size() > 1 ? static_cast<uint8_t>(pair[1]) : 0;
        c.PushInteger(low | high << 8);
    }
    // All the words count as taken, so a later GetBinData finds nothing unread until Reset or the
    // next transfer.
    taken_ = words * 2;
    // The count goes on top of the words, where carr expects it.
    c.PushInteger(words);
    CallAfter(c, 0, "carr");
}

void TTalkBlockReaderObject::GetResult(TContextInterface& c) { c.PushInteger(reader_.ErrorStatus()); }
void TTalkBlockReaderObject::GetSize(TContextInterface& c) { c.PushInteger(reader_.Size()); }
void TTalkBlockReaderObject::Reset(TContextInterface&) { Rewind(); }

// The range check happens before the reader is touched, so a bad count leaves the earlier setup in
// place.
void TTalkBlockReaderObject::Put(const char* method, uint32_t address, int64_t size) {
    if (size < 0 || size > 0xFFFFFFFF)
        throw Exception(Format("%s.%s: byte count %d out of range", kClassName, method, size));
    reader_.Put(TalkServiceOf(device_), address, static_cast<uint32_t>(size));
    taken_ = 0;
}

// When the wait has ended, Ended handles the outcome and the method returns without popping. The
// word count is popped before the address, so a script passes the address first.
void TTalkBlockReaderObject::ReadBlock(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    const int64_t words = c.PopInteger();
    const uint32_t address = PopAddress(c);
    // The limit keeps words * 2 within the 32-bit byte count that Put accepts.
    if (words < 0 || words > 0x7FFFFFFF)
        throw Exception(Format("%s.ReadBlock: word count %d out of range", kClassName, words));
    // Clearing drops any ranges queued before, so ReadBlock reads exactly this range; Setup puts
    // without clearing.
    reader_.Clear();
    Put("ReadBlock", address, words * 2);
    // The transfer is started through Begin, so the wait exists before OnDone can continue it.
    wait_.Begin(c, "ReadBlock", [&] { reader_.Execute(); });
}

void TTalkBlockReaderObject::Setup(TContextInterface& c) {
    const int64_t size = c.PopInteger();
    const uint32_t address = PopAddress(c);
    Put("Setup", address, size);
}

// Runs the ranges queued by Setup, with the same wait-and-return-again pattern as ReadBlock.
void TTalkBlockReaderObject::Execute(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    wait_.Begin(c, "Execute", [&] { reader_.Execute(); });
}

// The count is clamped to the unread bytes: with Size 10 and taken_ 8, a request for 5 gives 2
// bytes. The min keeps the unsigned subtraction from wrapping if taken_ is larger than Size.
std::string TTalkBlockReaderObject::TakeBytes(TContextInterface& c, const char* method) {
    const int64_t count = c.PopInteger();
    if (count < 0) throw Exception(Format("%s.%s: negative byte count %d", kClassName, method, count));
    const uint32_t unread = reader_.Size() - std::min(taken_, reader_.Size());
    const std::string bytes = reader_.ReadString(static_cast<uint32_t>(std::min<int64_t>(count, unread)));
    taken_ += static_cast<uint32_t>(bytes.size());
    return bytes;
}

void TTalkBlockReaderObject::GetBinData(TContextInterface& c) { c.PushString(TakeBytes(c, "GetBinData")); }
// Takes the same bytes as GetBinData and advances the same position, but answers them as hex text.
void TTalkBlockReaderObject::GetHexData(TContextInterface& c) { c.PushString(BinToHex(TakeBytes(c, "GetHexData"))); }

// --- writer ------------------------------------------------------------------------------------

TTalkBlockWriterObject::TTalkBlockWriterObject(TContextInterface& context) : device_(context.PopString()) {
    TalkServiceOf(device_);
    // As in the reader, the waiting script is failed when the writer has lost its service, and
    // continued otherwise.
    writer_.OnDone = [this](talk::TBlockWriter&) {
        if (!writer_.Service()) wait_.ServiceGone(kClassName, "Talk service", device_);
        else wait_.Continue();
    };
}

script::TScriptClass& BlockWriterScriptClass() {
    using T = TTalkBlockWriterObject;
    static const TScriptMethod<T> kMethods[] = {
        {"GetResult", CallMember<T, &T::GetResult>}, {"WriteBlock", CallMember<T, &T::WriteBlock>}, {"Clear", CallMember<T, &T::Clear>},
        {"Put", CallMember<T, &T::Put>},             {"PutData", CallMember<T, &T::PutData>},       {"Execute", CallMember<T, &T::Execute>},
        {"PutBinData", CallMember<T, &T::PutBinData>}, {"PutHexData", CallMember<T, &T::PutHexData>}, {"GetSize", CallMember<T, &T::GetSize>},
    };
    static auto* cls = new TNativeScriptClass<T>("TTalkBlkWrScriptClass", kMethods, CreateFromOperands<T>);
    return *cls;
}

void TTalkBlockWriterObject::GetResult(TContextInterface& c) { c.PushInteger(writer_.ErrorStatus()); }
// Answers the total number of bytes queued in the writer.
void TTalkBlockWriterObject::GetSize(TContextInterface& c) { c.PushInteger(writer_.Total()); }
void TTalkBlockWriterObject::Clear(TContextInterface&) { writer_.Clear(); }

// The flag is popped first, then the hex text, then the address, so a script passes the address,
// the data and then the flash flag.
void TTalkBlockWriterObject::WriteBlock(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    const bool to_flash = c.PopBoolean();
    // Converted before anything changes, so that bad text leaves the writer as it was.
    const std::string bytes = HexToBin(c.PopString());
    const uint32_t address = PopAddress(c);
    // Clear, Put and PutString in this order make the writer hold this single block in place of
    // anything queued before.
    writer_.Clear();
    writer_.Put(TalkServiceOf(device_), address, to_flash);
    writer_.PutString(bytes);
    wait_.Begin(c, "WriteBlock", [&] { writer_.Execute(); });
}

// Sets the address and flash flag through the current Talk service without clearing, unlike
// WriteBlock.
void TTalkBlockWriterObject::Put(TContextInterface& c) {
    const bool to_flash = c.PopBoolean();
    const uint32_t address = PopAddress(c);
    writer_.Put(TalkServiceOf(device_), address, to_flash);
}

void TTalkBlockWriterObject::PutData(TContextInterface& c) { writer_.PutString(HexToBin(c.PopString())); }
void TTalkBlockWriterObject::PutHexData(TContextInterface& c) { writer_.PutString(HexToBin(c.PopString())); }
// The string's bytes are queued as they are, with no hex conversion.
void TTalkBlockWriterObject::PutBinData(TContextInterface& c) { writer_.PutString(c.PopString()); }

// Sends whatever Put and the PutData methods queued, waiting in the same way as WriteBlock.
void TTalkBlockWriterObject::Execute(TContextInterface& c) {
    if (wait_.Ended(c)) return;
    wait_.Begin(c, "Execute", [&] { writer_.Execute(); });
}

}  // namespace tarvik::scriptclasses
