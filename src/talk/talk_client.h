// TTalkClient: the registry of pattern classes (a class's id is its position + 1) and the pool
// of idle actors. One per process: the start-up creates it after the runtime and keeps it until
// the devices are gone; CurrentTalkClient answers it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/app_context.h"
#include "talk/talk_actor.h"
#include "talk/talk_pattern.h"

namespace tarvik::talk {

class TTalkClient {
public:
    static constexpr size_t kMaxPatterns = 256;

    // With `register_standard`, registers the fifteen pattern classes in their order (ids 1 to
    // 15). Goes into the application context, which holds one client at a time.
    explicit TTalkClient(bool register_standard = true);
    ~TTalkClient();
    TTalkClient(const TTalkClient&) = delete;
    TTalkClient& operator=(const TTalkClient&) = delete;

    const char* ClassName() const { return "TTalkClient"; }

    // `prototype` stands for its class (an instance without a service).
    void RegisterTalkPattern(std::unique_ptr<TTalkPattern> prototype);
    TTalkPattern& GetTalkPattern(uint32_t id) const;
    size_t PatternCount() const noexcept { return patterns_.size(); }

    // The last idle actor of the pool, or a new one.
    std::unique_ptr<TTalkActor> NewActor();
    // Clears it and keeps it for reuse; an actor that executes stays with the caller (Clear raises).
    void ReleaseActor(std::unique_ptr<TTalkActor>& actor);
    // For an owner that goes while its actor may still execute: an idle actor is released at
    // once; an executing one is kept, its queue still logged on, until its answer has come, and
    // then joins the pool. Its answer must reach it: a freed node address may be taken by the
    // next queue that logs on, which would take that answer for its own.
    void RetireActor(std::unique_ptr<TTalkActor> actor);
    size_t PoolSize() const noexcept { return pool_.size(); }
    // Answers the actors refused as not belonging to their requests (each also logged).
    uint64_t RefusedAnswers() const noexcept { return refused_answers_; }
    void CountRefusedAnswer() noexcept { ++refused_answers_; }
    size_t RetiringCount() const noexcept { return retiring_.size(); }

private:
    std::vector<std::unique_ptr<TTalkPattern>> patterns_;
    std::vector<std::unique_ptr<TTalkActor>> pool_;
    std::vector<std::unique_ptr<TTalkActor>> retiring_;
    uint64_t refused_answers_ = 0;
    // Last: the client leaves the context before anything of it goes.
    std::optional<platform::TContextEntry> context_entry_;
};

// The client in the application context; raises "TalkClient not created!" when there is none.
TTalkClient& CurrentTalkClient();
bool TalkClientExists() noexcept;

}  // namespace tarvik::talk
