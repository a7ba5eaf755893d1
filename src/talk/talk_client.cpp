// The pattern registry and the actor pool.
#include "talk/talk_client.h"

#include <cstring>

#include "platform/app_context.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "talk/talk_patterns.h"

namespace tarvik::talk {

// With register_standard, fifteen prototypes are registered in this order, and each id comes from
// the position, so moving a call renumbers every later pattern. Each prototype is built with
// nullptr and 0, an instance without a service. If a registration raises, the constructor leaves
// before the context entry is made, so no half-built client can be found.
TTalkClient::TTalkClient(bool register_standard) {
    if (register_standard) {
        RegisterTalkPattern(std::make_unique<TLoginPattern>(nullptr, 0));
        RegisterTalkPattern(std::make_unique<TGetWordPattern>(nullptr, 0));
        RegisterTalkPattern(std::make_unique<TSetWordPattern>(nullptr, 0));
        RegisterTalkPattern(std::make_unique<TGetBlockPattern>(nullptr, 0));
        RegisterTalkPattern(std::make_unique<TSetBlockPattern>(nullptr, 0));
        RegisterTalkPattern(std::make_unique<TSimplePattern>(nullptr, 0));
        RegisterTalkPattern(std::make_unique<TAddrActionPattern>(nullptr, 0));
        RegisterTalkPattern(std::make_unique<TGetStringPattern>(nullptr, 0));
        RegisterTalkPattern(std::make_unique<TSetStringPattern>(nullptr, 0));
        RegisterTalkPattern(std::make_unique<TCustomPattern>(nullptr, 0));
        RegisterTalkPattern(std::make_unique<TFindInfoPattern>(nullptr, 0));
        RegisterTalkPattern(std::make_unique<TGetStatusPattern>(nullptr, 0));
        RegisterTalkPattern(std::make_unique<TSetBitPattern>(nullptr, 0));
        RegisterTalkPattern(std::make_unique<TInstancePattern>(nullptr, 0));
        RegisterTalkPattern(std::make_unique<TCopyBlockPattern>(nullptr, 0));
    }
    // The one client of the process: the Talk services find it in the application context.
    context_entry_.emplace(platform::Provide<TTalkClient>(*this));
}

TTalkClient::~TTalkClient() = default;

// Refuses a pattern once the list holds kMaxPatterns, and refuses a prototype whose ClassName
// equals, by strcmp, that of one already registered. Otherwise the id is size + 1: the first
// prototype gets 1, and with fifteen registered the next one gets 16.
void TTalkClient::RegisterTalkPattern(std::unique_ptr<TTalkPattern> prototype) {
    if (patterns_.size() >= kMaxPatterns)
        throw Exception(Format("%s.RegisterTalkPattern: pattern list is full", ClassName()));
    for (const auto& p : patterns_)
        if (std::strcmp(p->ClassName(), prototype->ClassName()) == 0)
            throw Exception(Format("%s.RegisterTalkPattern: %s is already registerd", ClassName(), prototype->ClassName()));
    prototype->SetPatternId(static_cast<uint8_t>(patterns_.size() + 1));
    patterns_.push_back(std::move(prototype));
}

// The inverse of the numbering in RegisterTalkPattern: id n answers patterns_[n - 1]. Id 0 and
// every id above the count raise.
TTalkPattern& TTalkClient::GetTalkPattern(uint32_t id) const {
    if (id == 0 || id > patterns_.size())
        throw Exception(Format("%s.GetTalkPattern: no pattern with id %d", ClassName(), id));
    return *patterns_[id - 1];
}

// The pool is used last in, first out. A pooled actor has passed through ReleaseActor, so it is
// cleared and has no OnDone.
std::unique_ptr<TTalkActor> TTalkClient::NewActor() {
    if (pool_.empty()) return std::make_unique<TTalkActorImplementation>(*this);
    std::unique_ptr<TTalkActor> actor = std::move(pool_.back());
    pool_.pop_back();
    return actor;
}

void TTalkClient::ReleaseActor(std::unique_ptr<TTalkActor>& actor) {
    // Only TTalkActorImplementation instances ever reach the pool. Clear runs before the move, so
    // if it raises, the actor stays in the caller's pointer. OnDone is emptied so that the former
    // owner's handler cannot fire for the next user.
    if (!dynamic_cast<TTalkActorImplementation*>(actor.get())) throw Exception("wrong actor class type");
    actor->Clear();
    actor->OnDone = nullptr;
    pool_.push_back(std::move(actor));
}

void TTalkClient::RetireActor(std::unique_ptr<TTalkActor> actor) {
    // An idle actor goes straight to the pool. A busy one gets an OnDone that finds it in
    // retiring_ by address when its answer arrives, and only then moves it into the pool.
    if (!actor->IsBusy()) {
        ReleaseActor(actor);
        return;
    }
    // The actor calls OnDone from a copy, so the handler may replace it.
    actor->OnDone = [this](TTalkActor& done) {
        // Matches by raw address. When no entry matches, the loop ends without any effect.
        for (auto it = retiring_.begin(); it != retiring_.end(); ++it) {
            if (it->get() != &done) continue;
            // The actor is moved out before erase, so erasing the entry does not destroy the actor
            // whose OnDone is running. ReleaseActor then clears it and replaces that OnDone.
            std::unique_ptr<TTalkActor> answered = std::move(*it);
            retiring_.erase(it);
            ReleaseActor(answered);
            return;
        }
    };
    // Until its answer arrives, this unique_ptr in retiring_ is the only owner that keeps the
    // actor alive.
    retiring_.push_back(std::move(actor));
}

TTalkClient& CurrentTalkClient() {
    // Finds the client that the constructor placed in the application context, and raises when no
    // client is there.
    TTalkClient* client = platform::AppContext().Find<TTalkClient>();
    if (!client) throw Exception("TalkClient not created!");
    return *client;
}

// The non-raising check for code that must not throw, such as the interface destructor before it
// retires its actor.
bool TalkClientExists() noexcept { return platform::AppContext().Find<TTalkClient>() != nullptr; }

}  // namespace tarvik::talk
