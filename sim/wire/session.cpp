// The controller session: applies faults between the frame reader, the model and the wire.
#include "sim/wire/session.h"

#include <algorithm>
#include <string>

#include "platform/exception.h"

namespace tarvik::sim {

Session::Session(Controller& controller, Options options, Sink sink)
    : controller_(controller),
      options_(std::move(options)),
      sink_(std::move(sink)),
      reader_([this](const Bytes& t, int64_t now) { OnTelegram(t, now); },
              [this](const Bytes& raw, int64_t now) { Log(now, "bad", raw); }, options_.gap_us),
      random_(options_.faults.seed) {
    controller_.Scope().SetFaults(options_.faults.scope);
    controller_.Logs().SetRace(options_.faults.lograce);
    controller_.Logs().SetFailingPointerRead(options_.faults.logfail);
    controller_.SwapIdentityAt(options_.faults.swap);
}

void Session::Feed(const uint8_t* data, size_t size, int64_t now_us) {
    for (size_t i = 0; i < size; ++i) reader_.Feed(data[i], now_us);
}

void Session::Log(int64_t now_us, const char* what, const Bytes& bytes) {
    if (!options_.transcript) return;
    static const char kHex[] = "0123456789ABCDEF";
    std::string line = std::to_string((now_us - options_.start_us) / 1000);
    line += ' ';
    line += what;
    for (uint8_t b : bytes) {
        line += ' ';
        line += kHex[b >> 4];
        line += kHex[b & 15];
    }
    line += '\n';
    *options_.transcript << line << std::flush;
}

void Session::OnTelegram(const Bytes& request, int64_t now_us) {
    Log(now_us, "in", request);
    controller_.SetClock(now_us - options_.start_us);
    AdvanceScope();  // what the oscilloscope saw before this request went first
    ++requests_;
    const FaultPlan& f = options_.faults;
    if (f.silent_every && requests_ % f.silent_every == 0) return;
    int64_t due = now_us + options_.turnaround_us;
    uint8_t command = request[0];
    if (Muted(command)) return;
    CountStatusFault(command);
    if (auto busy = f.busy.find(command); busy != f.busy.end()) {
        for (unsigned i = 0; i < busy->second; ++i) {
            Send(Bytes{command, kStillWorking}, due);
            due += f.busy_gap_us;
        }
    }
    // Flash work: "still working" at once and again every interval while it lasts, the final
    // answer when it is done.
    if (int64_t work_us = controller_.WorkTimeUs(request); work_us > 0 && !f.status.count(command)) {
        for (int64_t at = 0; at < work_us; at += kStillWorkingIntervalUs) Send(Bytes{command, kStillWorking}, due + at);
        due += work_us;
    }
    if (auto status = f.status.find(command); status != f.status.end())
        Send(Bytes{command, status->second}, due);
    else if (uint8_t refused = UpidStatus(request))
        Send(Bytes{command, refused}, due);
    else if (f.short_answer.count(command))
        Send(Bytes{command}, due);
    else {
        const Bytes answer = Cut(Resize(request, controller_.Answer(request)));
        // The oscilloscope's events the request caused: after its answer, or ahead of it as a
        // fault has them.
        const std::vector<ScopeEvent> events = controller_.Scope().TakeEvents();
        for (const ScopeEvent& e : events)
            if (e.beforeAnswer) Push(e.telegram, now_us);
        Send(answer, due);
        for (const ScopeEvent& e : events)
            if (!e.beforeAnswer) Push(e.telegram, std::max(due, e.dueUs + options_.start_us));
    }
}

void Session::Tick(int64_t now_us) {
    reader_.Tick(now_us);
    controller_.SetClock(now_us - options_.start_us);
    AdvanceScope();
}

void Session::AdvanceScope() {
    ScopeEngine& scope = controller_.Scope();
    scope.Advance(controller_.Clock());
    for (const ScopeEvent& e : scope.TakeEvents()) Push(e.telegram, e.dueUs + options_.start_us);
}

std::optional<int64_t> Session::NextWakeUs() const {
    const std::optional<int64_t> wake = controller_.Scope().NextWakeUs(controller_.Clock());
    return wake ? std::optional<int64_t>(*wake + options_.start_us) : std::nullopt;
}

// "upid" hits a read (0x88) or write (0x89) by UPID in any mode, "upidstatus" only in RAM mode
// (01h, as the variables are read and written), optionally for its first N requests.
uint8_t Session::UpidStatus(const Bytes& request) {
    if (request.size() < 4 || (request[0] != 0x88 && request[0] != 0x89)) return 0;
    const auto upid = static_cast<uint16_t>(request[2] | (request[3] << 8));
    FaultPlan& f = options_.faults;
    if (const auto fault = f.upid_status.find(upid); fault != f.upid_status.end()) return fault->second;
    const auto fault = f.upid_ram_status.find(upid);
    if (request[1] != 1 || fault == f.upid_ram_status.end()) return 0;
    const uint8_t status = fault->second;
    if (auto limit = f.upid_ram_status_limit.find(upid);
        limit != f.upid_ram_status_limit.end() && ++upid_faults_given_[upid] >= limit->second)
        f.upid_ram_status.erase(upid);
    return status;
}

Bytes Session::Resize(const Bytes& request, Bytes answer) const {
    if (request.size() != 4 || request[0] != 0x88 || answer.size() < 2 || answer[1] != 0) return answer;
    const auto upid = static_cast<uint16_t>(request[2] | (request[3] << 8));
    if (const auto pin = options_.faults.pin.find(upid); pin != options_.faults.pin.end())
        for (size_t i = 2; i < answer.size(); ++i) answer[i] = static_cast<uint8_t>(i - 2 < 8 ? pin->second >> (8 * (i - 2)) : 0);
    const auto fault = options_.faults.upid_size.find(upid);
    if (fault != options_.faults.upid_size.end()) answer.resize(2 + fault->second, 0);
    return answer;
}

bool Session::Muted(uint8_t command) {
    const auto mute = options_.faults.mute.find(command);
    if (mute == options_.faults.mute.end()) return false;
    const unsigned n = ++requests_of_[command];
    return n >= mute->second.first && n - mute->second.first < mute->second.count;
}

void Session::CountStatusFault(uint8_t command) {
    auto limit = options_.faults.status_limit.find(command);
    if (limit == options_.faults.status_limit.end()) return;
    if (status_faults_given_[command]++ >= limit->second) options_.faults.status.erase(command);
}

// A successful answer of a command with a "cut" fault loses bytes at its end, keeping its
// command and status.
Bytes Session::Cut(Bytes answer) const {
    auto cut = options_.faults.cut.find(answer[0]);
    if (cut != options_.faults.cut.end() && answer.size() > 2 && answer[1] == 0)
        answer.resize(answer.size() - std::min<size_t>(cut->second, answer.size() - 2));
    return answer;
}

void Session::Push(const Bytes& telegram, int64_t due_us) {
    if (telegram.empty() || telegram.size() > 255)
        throw Exception("tarvik-sim: a pushed telegram holds 1 to 255 bytes");
    Bytes write;
    Append(write, telegram, due_us, false);
    sink_(write, due_us);
}

void Session::Append(Bytes& write, const Bytes& telegram, int64_t due_us, bool corrupt_sum) {
    Log(due_us, "out", telegram);
    Bytes frame = EncodeFrame(telegram, corrupt_sum);
    write.insert(write.end(), frame.begin(), frame.end());
}

// One answer and what the faults add around it go out in one write, so the host reads them
// together as it would from a controller that sent them back to back.
void Session::Send(const Bytes& telegram, int64_t due_us) {
    ++answers_;
    const FaultPlan& f = options_.faults;
    Bytes write;
    for (const auto& [command, every] : f.push)
        if (answers_ % every == 0) Append(write, Bytes{command, 0}, due_us, false);
    const bool badsum = f.badsum_every && answers_ % f.badsum_every == 0;
    Append(write, telegram, due_us, badsum);
    if (f.duplicate_every && answers_ % f.duplicate_every == 0) Append(write, telegram, due_us, badsum);
    if (f.drop > 0 || f.garble > 0) {
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        Bytes kept;
        for (uint8_t b : write) {
            if (f.drop > 0 && chance(random_) < f.drop) continue;
            if (f.garble > 0 && chance(random_) < f.garble)
                b = static_cast<uint8_t>(b ^ (1u << (random_() % 8)));
            kept.push_back(b);
        }
        write.swap(kept);
    }
    sink_(write, due_us);
}

}  // namespace tarvik::sim
