// The variable service's Talk cycle: the update bracket and requests, the cycle run by the own
// client (every pending item's requests in one actor, the answers collected in the same order),
// and the completions of the callers.
#include "debuglog/debug_manager.h"
#include "devices/device.h"
#include "devices/guarded_step.h"
#include "devices/service_pool.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "talk/basic_talk_service.h"
#include "talk/talk_actor.h"
#include "talk/talk_client.h"
#include "talk/upid_request.h"
#include "variables/variable_service.h"

namespace tarvik::variables {

namespace {

constexpr int32_t kWaitForever = 0x7FFFFFFF;
constexpr uint8_t kRamAccess = 0x01;  // the request byte of a read or write by UPID

std::string UPIDRequest(const TVarItem& item) { return talk::UPIDRequest(kRamAccess, item.UPID); }

std::string Bytes(std::span<const uint8_t> data) { return {reinterpret_cast<const char*>(data.data()), data.size()}; }

// Where an item's log lines name it.
std::string Named(const TVarItem& item) {
    return item.Addressing() == TAddressing::ByUPID ? "variable " + item.Name() + ": " : "variable '" + item.Name() + "': ";
}

}  // namespace

void TVariableService::CheckIdle() const {
    if (cycle_running_) throw Exception("internal error");
}

void TVariableService::BeginUpdate() {
    if (cycle_running_) throw Exception(Format("%s.BeginUpdate: previous update not completed", ClassName()));
    ++update_nesting_;
}

void TVariableService::EndOfUpdate() {
    if (update_nesting_ == 0) throw Exception(Format("%s.EndOfUpdate: missing previous BeginUpdate", ClassName()));
    if (--update_nesting_ > 0) return;
    update_requested_ = true;
    // The own client serves the cycle; while it is queued or served it finds the flag itself.
    if (!own_client_.Pending()) own_client_.Request();
}

void TVariableService::RequestRead(TVarItem& item) {
    CheckIdle();
    item.SetState(kStateReadRequested);
    MarkPending(item);
}

void TVariableService::RequestWrite(TVarItem& item) {
    CheckIdle();
    item.SetState(kStateWriteRequested);
    MarkPending(item);
}

void TVariableService::MarkPending(const TVarItem& item) {
    update_requested_ = true;
    for (int d = 0; d < sections_.Count(); ++d) {
        TDirItem& dir = sections_.At(d);
        for (int i = 0; i < dir.ItemCount(); ++i)
            if (&dir.Item(i) == &item) {
                dir.SetPending(true);
                return;
            }
    }
    throw Exception(Format("%s.Request: variable '%s' is not in a section of this service", ClassName(), item.Name()));
}

void TVariableService::WhenCycleDone(std::vector<TVarItem*> items, TCycleDone done) {
    if (!done) return;
    CheckIdle();
    next_waiters_.push_back({std::move(items), std::move(done)});
}

void TVariableService::Read(std::vector<TVarItem*> items, TCycleDone done) {
    TQueued request{{}, false, std::move(done)};
    for (TVarItem* item : items) request.entries.push_back({item, {}});
    Submit(std::move(request));
}

void TVariableService::Write(std::vector<TVarWrite> writes, TCycleDone done) {
    Submit({std::move(writes), true, std::move(done)});
}

void TVariableService::Submit(TQueued request) {
    if (State() != devices::TServiceState::Started) {
        if (request.done) request.done(false);
        return;
    }
    // Kept by the service, not the client, so that items freed meanwhile leave it.
    const auto queued = queued_.insert(queued_.end(), std::move(request));
    try {
        devices::RequestServiceClient(pool_, provider_, [this, queued](devices::TServiceClient& client) {
            ServeQueued(queued);
            client.Release();
        });
    } catch (...) {
        queued_.erase(queued);
        throw;
    }
}

void TVariableService::ServeQueued(std::list<TQueued>::iterator queued) {
    TQueued request = std::move(*queued);
    queued_.erase(queued);
    try {
        std::vector<TVarItem*> items;
        for (const TVarWrite& entry : request.entries) {
            items.push_back(entry.item);
            if (request.write) entry.item->StoreData(entry.data);
        }
        BeginUpdate();
        try {
            for (TVarItem* item : items) {
                // Written first: read back, the item answers what the controller took.
                if (request.write) RequestWrite(*item);
                RequestRead(*item);
            }
            WhenCycleDone(std::move(items), request.done);
        } catch (...) {
            EndOfUpdate();
            throw;
        }
        EndOfUpdate();
    } catch (const std::exception& e) {
        debuglog::LogError(e.what());
        if (request.done) request.done(false);
    }
}

void TVariableService::Serve(devices::TServiceClient& client) {
    // Requests made by a completion of the cycle just ended are served by one more cycle.
    while (update_requested_ && !cycle_running_ && State() == devices::TServiceState::Started) {
        RunCycle();
        if (cycle_running_) {
            client.Wait(kWaitForever);
            return;
        }
    }
    if (update_requested_ && State() != devices::TServiceState::Started) AbandonCycle();
    client.Release();
}

void TVariableService::RunCycle() {
    update_requested_ = false;
    running_waiters_ = std::move(next_waiters_);
    next_waiters_.clear();
    cycle_items_.clear();
    const bool online = Online() && actor_;
    // An online device whose link is down cannot answer: its items fail rather than keep old
    // values as if they had been read.
    const bool unreachable = !online && Device().Type() == devices::TDeviceType::Online;
    talk::TBasicTalkService* talk = online ? TalkService() : nullptr;
    if (online) actor_->Clear();
    for (int d = 0; d < sections_.Count(); ++d) {
        TDirItem& dir = sections_.At(d);
        if (!dir.Pending()) continue;
        for (int i = 0; i < dir.ItemCount(); ++i) {
            TVarItem& item = dir.Item(i);
            const bool write = item.TestState(kStateWriteRequested);
            const bool read = item.TestState(kStateReadRequested);
            if (!write && !read) continue;
            item.ClearState(kStateWriteRequested);
            item.ClearState(kStateReadRequested);
            if (item.TestState(kStateDeleted)) continue;
            item.ClearState(kStateError);
            // Offline the values are the local ones: a write keeps the entered data, a read
            // leaves them as they are.
            if (unreachable) item.SetState(kStateError);
            if (!online) continue;
            try {
                if (write) AddRequest(*talk, item, true);
                if (read) AddRequest(*talk, item, false);
            } catch (const std::exception& e) {
                // A request that cannot be put (a text too long for a telegram) fails this item.
                debuglog::LogWarning(Named(item) + e.what());
                item.SetState(kStateError);
            }
        }
    }
    if (cycle_items_.empty()) return FinishCycle();
    try {
        actor_->OnDone = [this](talk::TTalkActor&) { CycleDone(); };
        cycle_running_ = true;
        ++cycles_sent_;
        actor_->Execute();
    } catch (const std::exception& e) {
        debuglog::LogError(Format("%s: %s", ClassName(), e.what()));
        for (const TCycleEntry& entry : cycle_items_) entry.item->SetState(kStateError);
        cycle_running_ = false;
        FinishCycle();
    }
}

void TVariableService::AddRequest(talk::TBasicTalkService& talk, TVarItem& item, bool write) {
    const auto tag = static_cast<uint32_t>(cycle_items_.size());
    if (item.Addressing() == TAddressing::ByUPID) {
        if (write) talk.SetParWithUPID().Add(*actor_, UPIDRequest(item) + Bytes(item.Data()), tag);
        else talk.GetParWithUPID().Add(*actor_, UPIDRequest(item), tag);
    } else if (write) {
        if (item.TypeCode() == 7) {  // Bool16: one bit of the word
            const std::span<const uint8_t> data = item.Data();
            const uint32_t value = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8);
            talk.SetBits().Add(*actor_, item.Address.address, value, 1u << (item.Address.bit & 0xF), tag);
        } else {
            talk.WriteBlock().Add(*actor_, item.Address.address, Bytes(item.Data()), tag);
        }
    } else {
        talk.ReadBlock().Add(*actor_, item.Address.address, static_cast<uint8_t>(std::min<size_t>(item.DataSize(), 255)), tag);
    }
    item.SetState(write ? kStateWriteRunning : kStateReadRunning);
    cycle_items_.push_back({&item, write});
}

void TVariableService::CycleDone() {
    if (!cycle_running_) return;  // given up (the service stopped)
    talk::TBasicTalkService* talk = TalkService();
    try {
        actor_->Reset();
    } catch (const std::exception& e) {
        debuglog::LogError(Format("%s: %s", ClassName(), e.what()));
    }
    for (size_t k = 0; k < cycle_items_.size(); ++k) {
        TVarItem& item = *cycle_items_[k].item;
        const bool write = cycle_items_[k].write;
        try {
            if (!talk || k >= actor_->Count()) throw Exception("no answer");
            const uint8_t status = actor_->Status();
            if (status != 0) {
                item.SetState(kStateError);
                debuglog::LogWarning(Named(item) + (write ? "write" : "read") + " failed (status " + HexByte(status) + "h)");
            } else if (!write) {
                const std::string data = item.Addressing() == TAddressing::ByUPID ? talk->GetParWithUPID().Result(*actor_)
                                                                                   : talk->ReadBlock().Data(*actor_);
                item.StoreData(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
            }
            actor_->Next();
        } catch (const std::exception& e) {
            // An answer of the wrong size, or none: this item fails, the others are collected.
            item.SetState(kStateError);
            debuglog::LogWarning(Named(item) + (write ? "write: " : "read: ") + e.what());
            try {
                if (k < actor_->Count()) actor_->Next();
            } catch (const std::exception&) {
            }
        }
        item.ClearState(write ? kStateWriteRunning : kStateReadRunning);
    }
    cycle_running_ = false;
    FinishCycle();
    if (own_client_.Pending()) own_client_.Continue();
}

void TVariableService::FinishCycle() {
    for (const TCycleEntry& entry : cycle_items_) {
        entry.item->ClearState(kStateReadRunning);
        entry.item->ClearState(kStateWriteRunning);
    }
    cycle_items_.clear();
    for (int d = 0; d < sections_.Count(); ++d) sections_.At(d).SetPending(false);
    // The results are taken before anything is freed: a completion may delete sections.
    std::vector<std::pair<TCycleDone, bool>> calls;
    for (TWaiter& w : running_waiters_) {
        bool ok = true;
        for (const TVarItem* item : w.items) ok = ok && !item->TestState(kStateError);
        calls.emplace_back(std::move(w.done), ok);
    }
    running_waiters_.clear();
    TellClients();
    if (remove_after_cycle_) RemoveDeleted();
    for (auto& call : calls) devices::GuardedStep([&call] { call.first(call.second); });
}

void TVariableService::AbandonCycle() {
    if (actor_) actor_->OnDone = nullptr;
    const bool was_running = cycle_running_;
    cycle_running_ = false;
    for (const TCycleEntry& entry : cycle_items_) entry.item->SetState(kStateError);
    update_requested_ = false;
    for (int d = 0; d < sections_.Count(); ++d) {
        TDirItem& dir = sections_.At(d);
        for (int i = 0; i < dir.ItemCount(); ++i) {
            dir.Item(i).ClearState(kStateReadRequested);
            dir.Item(i).ClearState(kStateWriteRequested);
        }
    }
    std::vector<TWaiter> waiting = std::move(running_waiters_);
    running_waiters_.clear();
    for (TWaiter& w : next_waiters_) waiting.push_back(std::move(w));
    next_waiters_.clear();
    FinishCycle();
    for (TWaiter& w : waiting) devices::GuardedStep([&] { w.done(false); });
    if (was_running && own_client_.Pending() && provider_.CurrentClient() == &own_client_) {
        // The actor goes with its late answer; the own client is done.
        ForgetTalk();
        own_client_.Release();
    }
}

void TVariableService::FailWaiters() {
    std::vector<TWaiter> waiting = std::move(running_waiters_);
    running_waiters_.clear();
    for (TWaiter& w : next_waiters_) waiting.push_back(std::move(w));
    next_waiters_.clear();
    for (TWaiter& w : waiting) devices::GuardedStep([&] { w.done(false); });
}

}  // namespace tarvik::variables
