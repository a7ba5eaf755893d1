// The device actor's job ring and its one-job-at-a-time dispatch.
#include "talk/device_actor.h"

#include "devices/guarded_step.h"
#include "links/link_status.h"
#include "platform/exception.h"
#include "talk/basic_talk_service.h"
#include "talk/talk_client.h"

namespace tarvik::talk {

// The tail record is reset but not yet part of the queue. Only Insert publishes it, so a job left
// unfinished after GetNewJob is simply overwritten by the next one.
TClientJob& TClientJobQueue::GetNewJob() {
    if (Full()) throw Exception("TClientJobQueue.GetNewJob: FULL");
    jobs_[tail_] = TClientJob{};
    return jobs_[tail_];
}

void TClientJobQueue::Insert() {
    if (Full()) throw Exception("TClientJobQueue.Insert: FULL");
    tail_ = After(tail_);
}

TClientJob& TClientJobQueue::GetTopJob() {
    if (Empty()) throw Exception("TClientJobQueue.GetTopJob: EMPTY");
    return jobs_[head_];
}

void TClientJobQueue::DeleteHead() {
    if (Empty()) throw Exception("TClientJobQueue.DeleteHead: EMPTY");
    // The record is reset on removal, which also releases the callback the job held.
    jobs_[head_] = TClientJob{};
    head_ = After(head_);
}

TDeviceActor::TDeviceActor(TTalkClient& client, uint32_t capacity)
    : client_(client), actor_(client.NewActor()), jobs_(capacity) {
    // Each completed execution comes to Done, which finishes the job at the head of the queue.
    actor_->OnDone = [this](TTalkActor& actor) { Done(actor); };
}

TDeviceActor::~TDeviceActor() {
    // An actor still executing cannot be reused: it goes with the device actor.
    if (!actor_->IsBusy()) client_.ReleaseActor(actor_);
}

void TDeviceActor::Submit(TClientJobKind kind, TBasicTalkService& service, uint32_t address, uint32_t value,
                          TClientJobDone done, uint32_t user_value) {
    TClientJob& job = jobs_.GetNewJob();
    job.Kind = kind;
    job.Service = &service;
    job.Address = address;
    job.Value = value;
    job.UserValue = user_value;
    job.OnDone = std::move(done);
    jobs_.Insert();
    // Dispatch starts the new job only when the actor is idle. Otherwise the job waits until Done
    // of the running job dispatches again.
    Dispatch();
}

void TDeviceActor::StartProgram(TBasicTalkService& s, TClientJobDone done, uint32_t user) {
    Submit(TClientJobKind::StartProgram, s, 0, 0, std::move(done), user);
}
void TDeviceActor::StopProgram(TBasicTalkService& s, TClientJobDone done, uint32_t user) {
    Submit(TClientJobKind::StopProgram, s, 0, 0, std::move(done), user);
}
void TDeviceActor::ResetDevice(TBasicTalkService& s, TClientJobDone done, uint32_t user) {
    Submit(TClientJobKind::ResetDevice, s, 0, 0, std::move(done), user);
}
void TDeviceActor::EraseFlash(TBasicTalkService& s, uint32_t address, TClientJobDone done, uint32_t user) {
    Submit(TClientJobKind::EraseFlash, s, address, 0, std::move(done), user);
}
void TDeviceActor::ReadMemory(TBasicTalkService& s, uint32_t address, TClientJobDone done, uint32_t user) {
    Submit(TClientJobKind::ReadMemory, s, address, 0, std::move(done), user);
}
void TDeviceActor::WriteMemory(TBasicTalkService& s, uint32_t address, uint32_t value, TClientJobDone done, uint32_t user) {
    Submit(TClientJobKind::WriteMemory, s, address, value, std::move(done), user);
}
void TDeviceActor::WriteFlash(TBasicTalkService& s, uint32_t address, uint32_t value, TClientJobDone done, uint32_t user) {
    Submit(TClientJobKind::WriteFlash, s, address, value, std::move(done), user);
}

void TDeviceActor::Dispatch() {
    // The loop repeats only when a job could not be sent. A job that starts executing returns at
    // once.
    while (!actor_->IsBusy() && !jobs_.Empty()) {
        // Clear drops the previous job's record, so each execution carries exactly one record.
        actor_->Clear();
        TClientJob& job = jobs_.GetTopJob();
        TBasicTalkService& s = *job.Service;
        const uint32_t tag = 0;
        switch (job.Kind) {
            case TClientJobKind::StartProgram: s.StartProgram().Add(*actor_, tag); break;
            case TClientJobKind::StopProgram: s.StopProgram().Add(*actor_, tag); break;
            case TClientJobKind::ResetDevice: s.ResetDevice().Add(*actor_, tag); break;
            case TClientJobKind::EraseFlash: s.EraseFlash().Add(*actor_, job.Address, tag); break;
            case TClientJobKind::ReadMemory: s.ReadWord().Add(*actor_, job.Address, tag); break;
            case TClientJobKind::WriteMemory: s.WriteWord().Add(*actor_, job.Address, job.Value, tag); break;
            case TClientJobKind::WriteFlash: s.WriteFlashWord().Add(*actor_, job.Address, job.Value, tag); break;
        }
        try {
            actor_->Execute();
            return;
        } catch (const std::exception&) {
            // A job that cannot even be sent completes at once with the link's malformed status,
            // so the jobs behind it still run.
            job.Status = links::kMalformed;
            // The job is moved out before DeleteHead resets its record, so the callback runs on
            // its own copy with the head already removed.
            TClientJob finished = std::move(job);
            jobs_.DeleteHead();
            if (finished.OnDone)
                devices::GuardedStep([&] { finished.OnDone(finished.Status, 0, finished.UserValue); });
        }
    }
}

void TDeviceActor::Done(TTalkActor& actor) {
    // The running job is always the head, because Dispatch starts only the head and removes it
    // only when it completes.
    TClientJob& job = jobs_.GetTopJob();
    // Reset places the cursor on the job's single record so its status and value can be read.
    actor.Reset();
    job.Status = actor.Status();
    uint32_t value = 0;
    // A word is answered only for a ReadMemory that succeeded. Every other job passes 0 as the
    // value.
    if (job.Kind == TClientJobKind::ReadMemory && job.Status == 0) {
        job.Value = job.Service->ReadWord().Value(actor);
        value = job.Value;
    }
    TClientJob finished = std::move(job);
    jobs_.DeleteHead();
    // The head is removed before the callback runs, so the callback may submit new jobs, and these
    // are dispatched right away.
    if (finished.OnDone) devices::GuardedStep([&] { finished.OnDone(finished.Status, value, finished.UserValue); });
    // Starts the next queued job. When a callback already started one, the busy actor makes this
    // return at once.
    Dispatch();
}

}  // namespace tarvik::talk
