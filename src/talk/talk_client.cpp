// The pattern registry and the actor pool.
#include "talk/talk_client.h"

#include <cstring>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "talk/talk_patterns.h"

namespace tarvik::talk {

namespace {
TTalkClient* g_current = nullptr;
}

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
    g_current = this;
}

TTalkClient::~TTalkClient() {
    if (g_current == this) g_current = nullptr;
}

void TTalkClient::RegisterTalkPattern(std::unique_ptr<TTalkPattern> prototype) {
    if (patterns_.size() >= kMaxPatterns)
        throw Exception(Format("%s.RegisterTalkPattern: pattern list is full", ClassName()));
    for (const auto& p : patterns_)
        if (std::strcmp(p->ClassName(), prototype->ClassName()) == 0)
            throw Exception(Format("%s.RegisterTalkPattern: %s is already registerd", ClassName(), prototype->ClassName()));
    prototype->SetPatternId(static_cast<uint8_t>(patterns_.size() + 1));
    patterns_.push_back(std::move(prototype));
}

TTalkPattern& TTalkClient::GetTalkPattern(uint32_t id) const {
    if (id == 0 || id > patterns_.size())
        throw Exception(Format("%s.GetTalkPattern: no pattern with id %d", ClassName(), id));
    return *patterns_[id - 1];
}

std::unique_ptr<TTalkActor> TTalkClient::NewActor() {
    if (pool_.empty()) return std::make_unique<TTalkActorImplementation>(*this);
    std::unique_ptr<TTalkActor> actor = std::move(pool_.back());
    pool_.pop_back();
    return actor;
}

void TTalkClient::ReleaseActor(std::unique_ptr<TTalkActor>& actor) {
    if (!dynamic_cast<TTalkActorImplementation*>(actor.get())) throw Exception("wrong actor class type");
    actor->Clear();
    actor->OnDone = nullptr;
    pool_.push_back(std::move(actor));
}

TTalkClient& CurrentTalkClient() {
    if (!g_current) throw Exception("TalkClient not created!");
    return *g_current;
}

bool TalkClientExists() noexcept { return g_current != nullptr; }

}  // namespace tarvik::talk
