// Talk benchmark: batches of telegrams through actors and patterns, the Talk server and a
// pseudo-terminal against tarvik-sim with wire pacing; one actor execution per batch. Efficiency
// is the time the frames need on the wire both ways plus the controller's turnaround for each
// telegram, divided by the time from Execute to OnDone.
#include <algorithm>
#include <chrono>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/bench_args.h"
#include "support/bench_device.h"
#include "talk/basic_talk_service.h"
#include "talk/talk_client.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace talk = tarvik::talk;

constexpr uint32_t kBaud = 38400;
constexpr double kByteSeconds = 10.0 / kBaud;
constexpr double kTurnaroundSeconds = 0.0005;  // tarvik-sim's default
constexpr size_t kFraming = 3;                  // start byte, length, checksum

struct Batch {
    std::string name;
    uint32_t count = 0;
    size_t request_bytes = 0;  // telegram bytes of one request and of its answer
    size_t answer_bytes = 0;
    std::function<void(talk::TTalkActor&, uint32_t i)> add;
    std::function<bool(talk::TTalkActor&, uint32_t i)> check;  // the answer is the one expected
};

class Bench {
public:
    Bench() : device_({}) {}

    // tarvik-sim paced at 38400 baud on COM1, and a device of "TarvikOnline" logged in as USER.
    talk::TBasicTalkService& Login() {
        tarvik::devices::TDevice& device = device_.Login(kBaud, {"--pace", "--baud", std::to_string(kBaud)});
        return dynamic_cast<talk::TBasicTalkService&>(device.GetService("TalkService"));
    }

    // Seconds from Execute to OnDone for one execution of the whole batch.
    double Run(const Batch& batch) {
        std::unique_ptr<talk::TTalkActor> actor = device_.Client().NewActor();
        for (uint32_t i = 0; i < batch.count; ++i) batch.add(*actor, i);
        Clock::time_point done;
        actor->OnDone = [&](talk::TTalkActor&) {
            done = Clock::now();
            device_.Loop().Quit();
        };
        const Clock::time_point start = Clock::now();
        actor->Execute();
        device_.Loop().Run();
        actor->Reset();
        for (uint32_t i = 0; i < batch.count; ++i) {
            if (i > 0) actor->Next();
            if (actor->Status() != 0)
                throw std::runtime_error(batch.name + ": record " + std::to_string(i) + " has status " +
                                         std::to_string(actor->Status()));
            if (!batch.check(*actor, i)) throw std::runtime_error(batch.name + ": record " + std::to_string(i) + " is wrong");
        }
        device_.Client().ReleaseActor(actor);
        return std::chrono::duration<double>(done - start).count();
    }

private:
    tarvik::bench::BenchDevice device_;
};

int RunBench(const tarvik::bench::BenchArgs& args) {
    const auto words = static_cast<uint32_t>(args.Size(0, 500, 20));
    const auto blocks = static_cast<uint32_t>(args.Size(1, 50, 2));
    const auto upids = static_cast<uint32_t>(args.Size(2, 500, 20));
    Bench bench;
    talk::TBasicTalkService& service = bench.Login();
    const talk::TTalkGeometry g = service.Geometry();
    const uint32_t block = service.ReadBlock().GetMaxSize();
    // RAM mode, UPID 5: the serial number of the simulator's default model, a UInt32 readable in
    // RAM whose value stays 40001234 (D2 5E 62 02 on the wire).
    const std::string upid("\x01\x05\x00", 3);
    const std::string serial_number("\xD2\x5E\x62\x02", 4);
    const std::vector<Batch> batches = {
        {"word reads", words, 1u + g.AddrSize, 2u + g.DataSize,
         [&](talk::TTalkActor& a, uint32_t i) { service.ReadWord().Add(a, 2 * i, i); },
         [&](talk::TTalkActor& a, uint32_t i) { return a.Tag() == i && service.ReadWord().Value(a) == 0; }},
        {"block reads of " + std::to_string(block) + " bytes", blocks, 2u + g.AddrSize, 2u + block,
         [&](talk::TTalkActor& a, uint32_t i) { service.ReadBlock().Add(a, i * block, static_cast<uint8_t>(block), i); },
         [&](talk::TTalkActor& a, uint32_t i) { return a.Tag() == i && service.ReadBlock().Data(a).size() == block; }},
        {"reads by UPID of a 32-bit parameter", upids, 1u + upid.size(), 2u + 4u,
         [&](talk::TTalkActor& a, uint32_t i) { service.GetParWithUPID().Add(a, upid, i); },
         [&](talk::TTalkActor& a, uint32_t i) { return a.Tag() == i && service.GetParWithUPID().Result(a) == serial_number; }},
    };
    std::cout << std::fixed << std::setprecision(3);
    double worst = 1e9;
    for (const Batch& batch : batches) {
        const double seconds = bench.Run(batch);
        const size_t bytes = batch.count * (batch.request_bytes + batch.answer_bytes + 2 * kFraming);
        const double ideal = bytes * kByteSeconds + batch.count * kTurnaroundSeconds;
        const double efficiency = ideal / seconds;
        worst = std::min(worst, efficiency);
        std::cout << batch.count << " " << batch.name << " at " << kBaud << " baud in one execution: " << seconds * 1000
                  << " ms (wire and turnaround " << ideal * 1000 << " ms, " << bytes << " frame bytes), efficiency "
                  << efficiency << "\n";
    }
    std::cout << "talk: " << worst << " (goal >= 0.90)\n";
    return args.Status(worst >= 0.90);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return RunBench(tarvik::bench::BenchArgs(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "bench_talk: " << e.what() << "\n";
        return 2;
    }
}
