// TInfoNodeList: the walk over the information list, one Talk request at a time.
#include "modules/info_node_list.h"

#include <algorithm>

#include "debuglog/debug_manager.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "talk/basic_talk_service.h"
#include "talk/talk_client.h"

namespace tarvik::modules {
namespace {

// Statuses 0x80 to 0xBF are treated as link failures and end the walk with the status named; any
// other non-zero status is the controller's own answer.
bool IsLinkStatus(uint8_t status) { return status >= 0x80 && status <= 0xBF; }

std::string NotRead(uint8_t status) { return std::string(kInfoListNotRead) + " (status " + HexByte(status) + "h)"; }

}  // namespace

// OnDone is cleared first so that a late completion cannot call into this object, and the actor is
// handed to the talk client instead of being destroyed here.
TInfoNodeList::~TInfoNodeList() {
    if (actor_) {
        actor_->OnDone = nullptr;
        talk::CurrentTalkClient().RetireActor(std::move(actor_));
    }
}

// Only one walk may run at a time. The actor is kept and reused across walks, and the first step
// is guarded, so even a synchronous failure reaches `done`.
void TInfoNodeList::ReadInfoNodes(talk::TBasicTalkService& talk, uint32_t start, Completion done) {
    if (busy_) throw Exception(Format("%s.ReadInfoNodes: not ready", ClassName()));
    if (!talk.Online()) throw Exception(Format("%s.ReadInfoNodes: not on-line", ClassName()));
    nodes_.clear();
    talk_ = &talk;
    done_ = std::move(done);
    address_ = start;
    if (!actor_) actor_ = talk::CurrentTalkClient().NewActor();
    busy_ = true;
    Guarded([this] { FindNext(); });
}

// Each step runs in the actor's completion. The actor is reset first, and the step is guarded, so
// an exception in any later step ends the walk through Finish.
void TInfoNodeList::Execute(void (TInfoNodeList::*next)()) {
    actor_->OnDone = [this, next](talk::TTalkActor&) {
        Guarded([this, next] {
            actor_->Reset();
            (this->*next)();
        });
    };
    actor_->Execute();
}

void TInfoNodeList::Guarded(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        Finish(e.what());
    }
}

// busy_ is cleared and done_ moved out before the call, so the callback may start a new walk
// without its own completion being overwritten.
void TInfoNodeList::Finish(const std::string& error) {
    if (!busy_) return;
    busy_ = false;
    if (actor_ && !actor_->IsBusy()) actor_->Clear();
    if (Completion done = std::move(done_)) done(error);
}

void TInfoNodeList::FindNext() {
    // The cap bounds a list that never ends; hitting it counts as a failure, not as completion.
    if (nodes_.size() >= kMaxNodes) return Finish(kInfoListNotRead);
    actor_->Clear();
    talk_->FindInfo().Add(*actor_, address_, 0, 0);
    Execute(&TInfoNodeList::Found);
}

void TInfoNodeList::Found() {
    const uint8_t status = actor_->Status();
    if (IsLinkStatus(status)) return Finish(NotRead(status));
    // An empty error is the success case; nodes_ holds every node read.
    if (status != 0) return Finish("");  // the controller has no further node: the list is complete
    const talk::TFindInfoResult found = talk_->FindInfo().Read(*actor_);
    const uint32_t size = found.Word;
    const uint32_t data_size = std::max<uint32_t>(talk_->Geometry().DataSize, 1);
    // A node must not lie before the address searched from, and must have a non-zero, even size no
    // larger than kMaxNodeSize.
    if (found.Key < address_ || size == 0 || size > kMaxNodeSize || size % 2 != 0) return Finish(kInfoListNotRead);
    // With DataSize 4 a node of 42 bytes raises, and Guarded turns that into Finish with this
    // text.
    if (size % data_size != 0) throw Exception(Format("%s.ReadCurrentNode: node size error", ClassName()));
    node_address_ = found.Key;
    node_size_ = size;
    block_address_ = found.Key;
    node_bytes_.clear();
    ReadBlock();
}

void TInfoNodeList::ReadBlock() {
    const uint32_t data_size = std::max<uint32_t>(talk_->Geometry().DataSize, 1);
    // The block is rounded down to whole data units and capped at 255 because the count is passed
    // as one byte: GetMaxSize 250 with DataSize 4 gives 248.
    const uint32_t max_block = std::min<uint32_t>(talk_->ReadBlock().GetMaxSize() / data_size * data_size, 255);
    if (max_block == 0) throw Exception(Format("%s.ReadCurrentNode: node size error", ClassName()));
    const uint32_t count = std::min<uint32_t>(node_size_ - static_cast<uint32_t>(node_bytes_.size()), max_block);
    actor_->Clear();
    talk_->ReadBlock().Add(*actor_, block_address_, static_cast<uint8_t>(count), count);
    Execute(&TInfoNodeList::BlockRead);
}

void TInfoNodeList::BlockRead() {
    const uint8_t status = actor_->Status();
    if (IsLinkStatus(status)) return Finish(NotRead(status));
    // The byte count asked for is taken back from the actor's Tag.
    const uint32_t asked = actor_->Tag();
    std::string data = status == 0 ? talk_->ReadBlock().Data(*actor_) : std::string();
    if (status != 0 || data.size() < asked) {
        // A controller refusing a block, or answering fewer bytes than asked, ends this node with
        // what was read; the list goes on.
        debuglog::LogError("Error reading file info block");
        node_bytes_ += data.substr(0, asked);
        return EndNode();
    }
    node_bytes_ += data.substr(0, asked);
    const uint32_t data_size = std::max<uint32_t>(talk_->Geometry().DataSize, 1);
    // The address moves in address units, not bytes: 248 bytes with DataSize 4 and AddrIncrement 1
    // advance it by 62.
    block_address_ += asked / data_size * talk_->Geometry().AddrIncrement;
    if (node_bytes_.size() < node_size_) return ReadBlock();
    EndNode();
}

void TInfoNodeList::EndNode() {
    // A node cut short to fewer than 34 bytes raises here, which ends the whole walk; an empty
    // node is skipped and the walk goes on.
    if (!node_bytes_.empty()) nodes_.emplace_back(node_bytes_);  // raises for fewer than 34 bytes
    const uint32_t data_size = std::max<uint32_t>(talk_->Geometry().DataSize, 1);
    // This is computed in 64 bits so that overflow is caught. A node at 0x1000 of 136 bytes with
    // DataSize 2 and AddrIncrement 1 gives the next search address 0x1044.
    const uint64_t next = uint64_t{node_address_} + uint64_t{node_size_} / data_size * talk_->Geometry().AddrIncrement;
    // The address must move forward and fit in 32 bits; otherwise the walk could loop or wrap
    // around.
    if (next <= address_ || next > 0xFFFFFFFFull) return Finish(kInfoListNotRead);
    address_ = static_cast<uint32_t>(next);
    FindNext();
}

}  // namespace tarvik::modules
