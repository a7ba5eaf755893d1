// Variables benchmark: a device of tarvik-sim --pace at 38400 baud logged in as USER; 200 UPID
// items made from its parameters (those readable in RAM) are read by a script through the
// "VariableService" class, each Read a cycle of the variable service asked for through its client
// queue, as scripts do; five runs. The reference of each run is what the wire and the controller
// need: every frame byte of its telegrams in the transcript at 10 bit times and the controller's
// turnaround per request.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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
#include "support/bench_script.h"
#include "support/bench_transcript.h"
#include "modules/module_environment.h"
#include "modules/module_service.h"
#include "params/parameter_manager.h"
#include "params/parameter_service.h"
#include "paramvars/variable_from_parameter.h"
#include "script/storage/storage_manager.h"
#include "links/server/talk_server.h"
#include "scriptclasses/script_classes.h"
#include "scripttasks/task_factory.h"
#include "units/register_units.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace params = tarvik::params;
namespace devices = tarvik::devices;
namespace variables = tarvik::variables;

constexpr uint32_t kBaud = 38400;
// One byte on the wire takes 10 bit times, so at 38400 baud it takes about 0.26 ms; for example,
// 3000 frame bytes need 781.25 ms.
constexpr double kByteSeconds = 10.0 / kBaud;
constexpr double kTurnaroundSeconds = 0.0005;  // tarvik-sim's default
// AddItems stops at this many items and raises when it finds fewer.
constexpr size_t kItems = 200;
// The median of five runs is the third-smallest efficiency.
constexpr int kCycles = 5;

// The first 200 value parameters readable in RAM, as items of a section of their own.
std::vector<variables::TVarItem*> AddItems(variables::TVariableService& service, params::TParameterService& parameters) {
    variables::TDirItem& dir = service.CreateDir("Bench", "Bench", variables::TDirKind::User, 3);
    std::vector<variables::TVarItem*> items;
    for (int i = 0; i < parameters.ParameterCount() && items.size() < kItems; ++i) {
        params::TParameter& p = parameters.ParameterAt(i);
        // Parameters are scanned in index order, so the items are the first 200 that have a UPID
        // within the wire's range and can be read in RAM, the conditions a read by UPID needs.
        if (!p.HasUPID() || p.UPID() > params::TParameterService::kMaxWireUPID || (p.AddrUsage() & params::kReadRam) == 0) continue;
        try {
            // A parameter that throws here adds no item, so it never counts toward the 200 and the
            // scan goes on.
            items.push_back(&tarvik::paramvars::AddItemFromParameter(service, dir, p));
        } catch (const std::exception&) {
            // Directories and children are no variables.
        }
    }
    // The throw reaches main, which exits 2, as for any run that could not measure.
    if (items.size() < kItems) throw std::runtime_error("fewer than 200 parameters readable in RAM");
    return items;
}

// Connects to the bench device and reads every item once, in order.
std::string ReadScript(const std::vector<variables::TVarItem*>& items) {
    // Each item adds one Read by its name, in item order, so 200 items give 200 Reads in one text
    // that every run reuses.
    std::string text = "[B VariableService /v exch def 'Bench' v.Connect";
    for (const variables::TVarItem* item : items) text += " '" + item->Name() + "' v.Read";
    return text + " ]";
}

int RunBench(const tarvik::bench::BenchArgs& args) {
    // A smoke run makes one run, whose efficiency is then the median.
    const int cycles = args.Smoke() ? 1 : kCycles;
    // The process id in the name keeps the transcripts of concurrent runs apart.
    const fs::path dir = fs::temp_directory_path() / ("tarvik-bench-variables-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path transcript = dir / "transcript.txt";
    tarvik::params::TParameterManager types;
    params::RegisterParameterTypes(types);
    std::optional<tarvik::platform::TContextEntry> parameter_manager_entry_;
    // The parameter types and variable classes are in the application context before the device
    // and its services are made, and leave only after the device's block has closed.
    parameter_manager_entry_.emplace(tarvik::platform::Provide<tarvik::params::TParameterManager>(types));
    tarvik::variables::TVariableManager classes;
    variables::RegisterVariableClasses(classes);
    std::optional<tarvik::platform::TContextEntry> variable_manager_entry_;
    variable_manager_entry_.emplace(tarvik::platform::Provide<tarvik::variables::TVariableManager>(classes));
    std::optional<tarvik::platform::TContextValue<tarvik::modules::TModuleEnvironment>> module_environment_;
    module_environment_.emplace(tarvik::modules::TModuleEnvironment{"Tarvik", std::string(TARVIK_DATA_DIR) + "/", "", nullptr, {}});
    // The script tasks and classes are announced before any script is decoded.
    tarvik::scripttasks::AnnounceScriptTasks(tarvik::script::CurrentStorageManager());
    tarvik::scriptclasses::AnnounceScriptClasses();
    int status = 1;
    {
        // The services are registered with the manager before Login creates the device's services.
        tarvik::bench::BenchDevice bench([](devices::TDeviceManager& manager) {
            tarvik::modules::RegisterModuleServices(manager);
            tarvik::units::RegisterUnitServices(manager);
            params::RegisterParameterServices(manager);
            variables::RegisterVariableServices(manager);
        });
        // A smoke run starts tarvik-sim unpaced; the transcript option makes it write the
        // telegrams counted below.
        devices::TDevice& device = bench.Login(kBaud, tarvik::bench::Paced(!args.Smoke(), {"--baud", std::to_string(kBaud), "--firmware",
                                                                                  std::string(TARVIK_DATA_DIR) + "/Firmware",
                                                                                  "--transcript", transcript.string()}));
        params::TParameterService* parameters = params::FindParameterService(device);
        variables::TVariableService* service = variables::FindVariableService(device);
        // A service that is missing or not Started raises, and main exits 2.
        if (!parameters || parameters->State() != devices::TServiceState::Started)
            throw std::runtime_error("the parameter service did not start");
        if (!service || service->State() != devices::TServiceState::Started)
            throw std::runtime_error("the variable service did not start");
        const std::vector<variables::TVarItem*> items = AddItems(*service, *parameters);
        std::set<int> expected;
        // The UPIDs the transcript must show for each run.
        for (const variables::TVarItem* item : items) expected.insert(item->UPID);
        // The script's "VariableService" finds the devices through the application context.
        const tarvik::platform::TContextEntry devices_entry = tarvik::platform::Provide<devices::TDeviceManager>(bench.Manager());
        // Both entries stay until the block closes, so they cover every run.
        const tarvik::platform::TContextEntry server_entry = tarvik::platform::Provide<tarvik::links::TTalkServer>(bench.Server());
        const std::string script = ReadScript(items);

        std::cout << std::fixed << std::setprecision(3);
        std::vector<double> efficiencies;
        for (int i = 1; i <= cycles; ++i) {
            // The line count taken before the run, so that only this run's telegrams are counted.
            const size_t before = tarvik::bench::TranscriptLines(transcript);
            const uint64_t cycles_before = service->CyclesSent();
            const Clock::time_point start = Clock::now();
            tarvik::bench::RunScript(bench, script);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            // Any item left in the error state fails the whole benchmark, not just this run.
            for (const variables::TVarItem* item : items)
                if (item->TestState(variables::kStateError))
                    throw std::runtime_error(std::string("item ") + item->Name() + " (" + item->VarType() + ") failed");
            // With 200 items, the service must have sent exactly 200 cycles during the script.
            if (service->CyclesSent() - cycles_before != items.size())
                throw std::runtime_error("the script's reads did not take one cycle each");
            // The UPID is read low byte first: "88 01 05 00" gives 0x05 | 0x00 << 8 = 5.
            const tarvik::bench::UpidWire wire = tarvik::bench::CountUpidRequests(transcript, before, "88 01");
            // With as many UPIDs as items and a set equal to the expected one, each distinct UPID
            // was asked exactly once.
            if (wire.upids.size() != items.size() || std::set<int>(wire.upids.begin(), wire.upids.end()) != expected)
                throw std::runtime_error("the script did not ask every item exactly once");
            // For example, 3000 frame bytes and 200 requests give 781.25 ms + 100 ms = 881.25 ms.
            const double reference = wire.bytes * kByteSeconds + wire.requests * kTurnaroundSeconds;
            efficiencies.push_back(reference / seconds);
            std::cout << "run " << i << ": " << items.size() << " items in " << seconds * 1000 << " ms (" << wire.requests
                      << " telegrams, " << wire.bytes << " frame bytes; wire and turnaround " << reference * 1000
                      << " ms), efficiency " << efficiencies.back() << "\n";
        }
        std::sort(efficiencies.begin(), efficiencies.end());
        // Five sorted runs give index 2; one run gives index 0.
        const double median = efficiencies[efficiencies.size() / 2];
        std::cout << "variables: " << median << " (goal >= 0.90)\n";
        // Status answers 0 when the goal held or in a smoke run, and 1 otherwise.
        status = args.Status(median >= 0.90);
        // This runs before the bench device is destroyed at the block's end.
        tarvik::script::TRefObjManager::Instance().ReleasePool();
    }
    // The context values go in the reverse order of their setup.
    module_environment_.reset();
    variable_manager_entry_.reset();
    parameter_manager_entry_.reset();
    fs::remove_all(dir);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Bad size arguments and failed runs raise and exit 2, which keeps them apart from a
        // missed goal's 1.
        return RunBench(tarvik::bench::BenchArgs(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "bench_variables: " << e.what() << "\n";
        return 2;
    }
}
