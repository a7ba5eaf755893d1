// The memory writer, memory reader and Talk command plug-ins.
#include "loader/loader_plugins.h"

#include <utility>

#include "platform/text_format.h"
#include "talk/basic_talk_service.h"
#include "talk/talk_client.h"

namespace tarvik::loader {

namespace {

// The controller's memory statuses, so that a refused block says why.
std::string StatusText(uint8_t status) {
    static const std::pair<uint8_t, const char*> kMeanings[] = {
        {0x02, "unknown command"},  {0x04, "wrong length"},   {0x05, "address not accessible"},
        {0x07, "access refused"},   {0x08, "flash not erased"}, {0xB2, "no response"},
    };
    // The text is the status in hex, with the meaning in parentheses added only when the table
    // lists the code.
    std::string text = "status " + HexByte(status) + "h";
    for (const auto& [code, meaning] : kMeanings)
        if (code == status) text += std::string(" (") + meaning + ")";
    return text;
}

// "flash write at 110000h failed: status 08h (flash not erased)"
std::string BlockFailure(const char* what, uint32_t address, uint8_t status) {
    return Format("%s at %sh failed: %s", what, HexText(address), StatusText(status));
}

}  // namespace

// --- writer ------------------------------------------------------------------------------------

TMemoryWriterPlugin::TMemoryWriterPlugin(talk::TBasicTalkService& service, bool to_flash)
    : TBlockLoaderPlugin(service.Geometry().DataSize, service.Geometry().AddrIncrement),
      service_(service),
      to_flash_(to_flash) {
    // BlockStart is read before BlockDone runs, so the failure text names the block just sent, not
    // a block that BlockDone may begin next. The text is built on each completion, but BlockDone
    // uses it only when the block failed.
    writer_.OnDone = [this](talk::TBlockWriter& w) {
        BlockDone(w.ErrorStatus() != 0, BlockFailure(to_flash_ ? "flash write" : "memory write", BlockStart(), w.ErrorStatus()));
    };
}

// For a writer, Fill can add bytes from several PutData pieces to the same block, so BeginBlock
// opens the writer once per block and Flush sends it.
void TMemoryWriterPlugin::BeginBlock(uint32_t address) { writer_.Put(service_, address, to_flash_); }
void TMemoryWriterPlugin::AddData(const uint8_t* data, uint32_t count) { writer_.PutData(data, count); }
void TMemoryWriterPlugin::Flush() { writer_.Execute(); }

// --- reader ------------------------------------------------------------------------------------

TMemoryReaderPlugin::TMemoryReaderPlugin(talk::TBasicTalkService& service)
    : TBlockLoaderPlugin(service.Geometry().DataSize, service.Geometry().AddrIncrement), service_(service) {
    reader_.OnDone = [this](talk::TBlockReader&) { ReadDone(); };
}

// The read itself is set up in AddData. For a reader, each Fill is followed by a flush, so AddData
// runs once per block.
void TMemoryReaderPlugin::BeginBlock(uint32_t address) { block_address_ = address; }

void TMemoryReaderPlugin::AddData(const uint8_t* data, uint32_t count) {
    // The client's buffer is the destination of the read, hence the const_cast. The plug-in
    // contract keeps it valid until the plug-in is no longer busy.
    target_ = const_cast<uint8_t*>(data);
    target_count_ = count;
    reader_.Put(service_, block_address_, count);
}

void TMemoryReaderPlugin::Flush() { reader_.Execute(); }

void TMemoryReaderPlugin::Abandon() {
    // With target_ cleared, a read still running copies nothing into the departed client's buffer.
    // The base Abandon then marks the plug-in abandoned when busy, so BlockDone closes it with an
    // abort.
    target_ = nullptr;
    TBlockLoaderPlugin::Abandon();
}

void TMemoryReaderPlugin::ReadDone() {
    if (reader_.ErrorStatus() != 0) {
        // A failed read copies nothing. BlockDone with failed set records the error text and
        // closes the plug-in with an abort.
        BlockDone(true, BlockFailure("memory read", BlockStart(), reader_.ErrorStatus()));
        return;
    }
    // Bytes are copied only after a successful read and only while a target remains. BlockDone
    // then reads the next block of the piece or closes.
    if (target_) reader_.Read(target_, target_count_);
    target_ = nullptr;
    BlockDone(false);
}

// --- Talk commands -----------------------------------------------------------------------------

TTalkCommandPlugin::TTalkCommandPlugin(talk::TBasicTalkService& service)
    : service_(service), actor_(talk::CurrentTalkClient().NewActor()) {
    // The completion of each command comes through Completed, which writes the results back and
    // wakes the service.
    actor_->OnDone = [this](talk::TTalkActor&) { Completed(); };
}

TTalkCommandPlugin::~TTalkCommandPlugin() {
    // The actor goes back to the Talk client only while one exists. Otherwise the unique_ptr
    // destroys it with the plug-in.
    if (talk::TalkClientExists()) talk::CurrentTalkClient().RetireActor(std::move(actor_));
}

void TTalkCommandPlugin::Open(DoneEvent done) {
    if (open_ || busy_) RaiseStateError("Open");
    on_done_ = std::move(done);
    open_ = true;
    error_ = false;
    error_text_.clear();
}

// The abort flag is ignored: the plug-in holds no buffered data to send or drop.
void TTalkCommandPlugin::Close(bool) {
    if (busy_) RaiseStateError("Close");
    open_ = false;
    CallDone();
}

void TTalkCommandPlugin::PutData(uint32_t, const void* data, bool, uint32_t) {
    if (busy_ || !open_) RaiseStateError("PutData");
    // The pointer must be the TTalkCommandRecord the client handed over with SetData. It is cast
    // to non-const because status and read results are written back into it.
    auto* command = static_cast<TTalkCommandRecord*>(const_cast<void*>(data));
    // The actor is cleared so that it runs only the command added below.
    actor_->Clear();
    talk::TBasicTalkService& s = service_;
    switch (command->kind) {
        case 0: s.StopProgram().Add(*actor_, 0); break;
        case 1: s.StartProgram().Add(*actor_, 0); break;
        case 2: s.EraseFlash().Add(*actor_, command->address, 0); break;
        case 3: s.ReadWord().Add(*actor_, command->address, 0); break;
        case 4: s.WriteWord().Add(*actor_, command->address, command->value, 0); break;
        case 5: s.WriteFlashWord().Add(*actor_, command->address, command->value, 0); break;
        case 6: s.ReadString().Add(*actor_, command->address, command->maxLength, 0); break;
        case 7: s.WriteString().Add(*actor_, command->address, command->text, command->maxLength, 0); break;
        default:
            // An unknown kind leaves the plug-in open and not busy with Error set. The service
            // sees this after PutData and goes to its error state.
            error_ = true;
            error_text_ = "unknown command";
            CallDone();
            return;
    }
    // The record and busy_ are set before Execute, so that Completed, whenever it runs, finds the
    // record to write back.
    current_command_ = command;
    busy_ = true;
    try {
        actor_->Execute();
    } catch (...) {
        // On a throw, the busy flag and record are reset, so that the service's error handling can
        // close the plug-in. The exception goes on to the caller.
        busy_ = false;
        current_command_ = nullptr;
        throw;
    }
    // The service sees Busy after this and waits for Completed in its transfer state.
    CallDone();
}

void TTalkCommandPlugin::Completed() {
    busy_ = false;
    // Each command ends with the plug-in closed. The service reopens it on the client's next
    // SetData.
    open_ = false;
    // After Abandon, current_command_ is null, so nothing is written into the departed client's
    // record.
    if (TTalkCommandRecord* command = current_command_) {
        current_command_ = nullptr;
        command->status = actor_->Status();
        // Read results are fetched only when the status is 0, for kind 3 (a word) or kind 6 (a
        // text).
        if (command->status == 0 && command->kind == 3) command->value = service_.ReadWord().Value(*actor_);
        if (command->status == 0 && command->kind == 6) command->text = service_.ReadString().Text(*actor_);
    }
    actor_->Clear();
    // CallDone runs the service's done handler, which wakes its task. The task then sees the
    // plug-in not busy and calls the client back.
    CallDone();
}

}  // namespace tarvik::loader
