// Parameter benchmark: a device of tarvik-sim --pace at 38400 baud logged in as USER through the
// parameter service (its start reads the whole tree), then the whole tree read three more times
// through a service client, every parameter invalidated first. The reference of each read is what
// the wire and the controller need: every frame byte of its telegrams in the transcript at 10 bit
// times and the controller's turnaround per request.
#include <optional>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/app_context.h"
#include "support/bench_args.h"
#include "support/bench_device.h"
#include "support/bench_transcript.h"
#include "modules/module_environment.h"
#include "modules/module_service.h"
#include "params/parameter_manager.h"
#include "params/parameter_service.h"
#include "script/storage/storage_manager.h"
#include "scripttasks/task_factory.h"
#include "units/register_units.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace params = tarvik::params;
namespace devices = tarvik::devices;

// Passed both to Login and to the simulator's --baud argument, so the simulator and the client run
// the same line speed, and used again to derive kByteSeconds.
constexpr uint32_t kBaud = 38400;
// Each frame byte costs 10 bit times at kBaud: 10 / 38400 ≈ 0.26 ms, so 1,000 frame bytes make
// about 260 ms of wire time.
constexpr double kByteSeconds = 10.0 / kBaud;
constexpr double kTurnaroundSeconds = 0.0005;  // tarvik-sim's default
// CheckEachOnce rejects any read, login or client, that asks for fewer parameters than this; its
// error text spells out the same number.
constexpr size_t kMinParameters = 1500;
// A smoke run reads once instead of this count.
constexpr int kReads = 3;

using Wire = tarvik::bench::UpidWire;

// The transcript's telegrams from line `from` on, with the parameters read.
Wire Count(const fs::path& transcript, size_t from) { return tarvik::bench::CountUpidRequests(transcript, from, "88"); }

// Reads the whole tree once through a client of its own, every parameter invalidated first.
class TreeReader {
public:
    // The client connects once and is reused by every Read; OnNotify always lets it continue.
    TreeReader(params::TParameterService& service, tarvik::runtime::HeadlessMainLoop& loop) : service_(service), loop_(loop) {
        client_.OnNotify = [](devices::TServiceClient& c, devices::TDeviceService*) { c.Continue(); };
        client_.Connect(service.Provider());
    }
    // Request() makes the service call OnServe. The first call invalidates and requeues every
    // parameter and executes the update. The next call, once the update is served, releases the
    // client and quits the loop, so Run() returns only after the whole tree was read.
    void Read() {
        // Each Read installs a new OnServe with a fresh flag; the flag is captured by reference
        // and lives only while this call runs the loop.
        bool executed = false;
        client_.OnServe = [this, &executed](devices::TServiceClient& c) {
            if (executed) {
                c.Release();
                loop_.Quit();
                return;
            }
            executed = true;
            // PrepareUpdate comes before the parameters are invalidated and queued, and
            // ExecuteUpdate after; the read keeps this order.
            service_.PrepareUpdate(&c);
            service_.ForEachParameter([&c](params::TParameter& p, bool&) {
                p.Invalidate(&c);
                p.Update(&c);
            });
            c.Wait(0x7FFFFFFF);
            service_.ExecuteUpdate(&c);
        };
        // Run() blocks until the second OnServe calls Quit.
        client_.Request();
        loop_.Run();
    }

private:
    params::TParameterService& service_;
    tarvik::runtime::HeadlessMainLoop& loop_;
    devices::TServiceClient client_;
};

// The readable value parameters the service sends; each must be valid after a read.
size_t CheckAllValid(params::TParameterService& service) {
    // Counts only parameters the service sends: a UPID from 0 to kMaxWireUPID, a RAM or ROM read
    // usage, and a type that carries a value. The result is the number of requests a full read
    // must make.
    size_t readable = 0;
    for (int i = 0; i < service.ParameterCount(); ++i) {
        params::TParameter& p = service.ParameterAt(i);
        if (p.UPID() > params::TParameterService::kMaxWireUPID || p.UPID() < 0) continue;
        // Built on the first call and shared by all later calls.
        static const std::set<std::string> kValueLess = {"Directory", "ClassDir", "RadioChild", "RadioChildBit",
                                                         "EnumChild16", "EnumChild8"};
        if ((p.AddrUsage() & (params::kReadRam | params::kReadRom)) == 0 || kValueLess.count(p.TypeName())) continue;
        ++readable;
        // Throws on the first readable parameter left invalid, so a partial read fails the
        // benchmark.
        if (!p.IsValid()) throw std::runtime_error("parameter " + std::to_string(p.UPID()) + " is not valid");
    }
    return readable;
}

// Example: upids {5, 7, 7} give a set of 2, not 3, so it throws "asked twice" before the count is
// compared with readable.
void CheckEachOnce(const Wire& wire, size_t readable, const char* what) {
    const std::set<int> distinct(wire.upids.begin(), wire.upids.end());
    if (distinct.size() != wire.upids.size()) throw std::runtime_error(std::string(what) + ": a parameter was asked twice");
    if (wire.upids.size() != readable)
        throw std::runtime_error(std::string(what) + ": " + std::to_string(wire.upids.size()) + " parameters asked, " +
                                 std::to_string(readable) + " readable");
    if (wire.upids.size() < kMinParameters) throw std::runtime_error(std::string(what) + ": fewer than 1500 parameters read");
}

int RunBench(const tarvik::bench::BenchArgs& args) {
    const int reads = args.Smoke() ? 1 : kReads;
    // The process id keeps the directory of concurrent runs apart; it is removed at the end of a
    // normal run.
    const fs::path dir = fs::temp_directory_path() / ("tarvik-bench-params-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path transcript = dir / "transcript.txt";
    tarvik::params::TParameterManager types;
    params::RegisterParameterTypes(types);
    // Held in optionals so they can be reset explicitly, after the device's scope has closed and
    // in reverse order of creation.
    std::optional<tarvik::platform::TContextEntry> parameter_manager_entry_;
    parameter_manager_entry_.emplace(tarvik::platform::Provide<tarvik::params::TParameterManager>(types));
    std::optional<tarvik::platform::TContextValue<tarvik::modules::TModuleEnvironment>> module_environment_;
    module_environment_.emplace(tarvik::modules::TModuleEnvironment{"Tarvik", std::string(TARVIK_DATA_DIR) + "/", "", nullptr, {}});
    tarvik::scripttasks::AnnounceScriptTasks(tarvik::script::CurrentStorageManager());
    int status = 1;
    {
        tarvik::bench::BenchDevice bench([](devices::TDeviceManager& manager) {
            tarvik::modules::RegisterModuleServices(manager);
            tarvik::units::RegisterUnitServices(manager);
            params::RegisterParameterServices(manager);
        });
        // Login timing spans the whole Login call, which includes the parameter service start and
        // its read of the tree.
        const Clock::time_point login_start = Clock::now();
        devices::TDevice& device = bench.Login(kBaud, tarvik::bench::Paced(!args.Smoke(), {"--baud", std::to_string(kBaud), "--firmware",
                                                                                  std::string(TARVIK_DATA_DIR) + "/Firmware",
                                                                                  "--transcript", transcript.string()}));
        const double login_seconds = std::chrono::duration<double>(Clock::now() - login_start).count();
        params::TParameterService* service = params::FindParameterService(device);
        if (!service || service->State() != devices::TServiceState::Started)
            throw std::runtime_error("the parameter service did not start");
        const Wire login = Count(transcript, 0);
        if (!service->Failures().empty()) throw std::runtime_error(service->Failures()[0].message);
        // Taken once after login and reused as the expected request count of each client read.
        const size_t readable = CheckAllValid(*service);
        CheckEachOnce(login, readable, "login");
        std::cout << std::fixed << std::setprecision(3);
        std::cout << "login as USER: " << login_seconds * 1000 << " ms, " << login.upids.size() << " parameters read ("
                  << login.requests << " telegrams, " << login.bytes << " frame bytes)\n";

        TreeReader reader(*service, bench.Loop());
        std::vector<double> efficiencies;
        for (int i = 1; i <= reads; ++i) {
            // The line count before the read lets Count see only this read's telegrams.
            const size_t before = tarvik::bench::TranscriptLines(transcript);
            const Clock::time_point start = Clock::now();
            reader.Read();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            const Wire wire = Count(transcript, before);
            if (!service->Failures().empty()) throw std::runtime_error(service->Failures()[0].message);
            CheckAllValid(*service);
            CheckEachOnce(wire, readable, "client read");
            // Example: 20,000 frame bytes × 0.26 ms ≈ 5.21 s plus 1,600 requests × 0.5 ms = 0.8 s
            // gives 6.01 s; a read taking 6.5 s has efficiency 0.92.
            const double reference = wire.bytes * kByteSeconds + wire.requests * kTurnaroundSeconds;
            efficiencies.push_back(reference / seconds);
            std::cout << "client read " << i << ": " << wire.upids.size() << " parameters in " << seconds * 1000
                      << " ms (" << wire.requests << " telegrams, " << wire.bytes << " frame bytes; wire and turnaround "
                      << reference * 1000 << " ms), efficiency " << efficiencies.back() << "\n";
        }
        std::sort(efficiencies.begin(), efficiencies.end());
        // Middle of the sorted values: index 1 of three reads, index 0 of a smoke run's single
        // read.
        const double median = efficiencies[efficiencies.size() / 2];
        std::cout << "params: " << median << " (goal >= 0.90)\n";
        status = args.Status(median >= 0.90);
    }
    // Reset in reverse order of emplacement.
    module_environment_.reset();
    parameter_manager_entry_.reset();
    fs::remove_all(dir);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Any exception, including the checks' runtime_error, becomes exit status 2.
    try {
        return RunBench(tarvik::bench::BenchArgs(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "bench_params: " << e.what() << "\n";
        return 2;
    }
}
