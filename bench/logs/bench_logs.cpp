// Logs benchmark: a device of tarvik-sim --pace at 38400 baud whose error and message rings are
// full (64 entries of 16 bytes each) logs in as USER; a script reads each log through its class
// ("ErrorsService", "MessagesService": Connect, Read), five runs each. The reference of a read is
// what the wire and the controller need from its first pointer request (04 03) to the answer of
// its last: every frame byte of those telegrams in the transcript at 10 bit times and the
// controller's turnaround per request. The result is the worse of the two logs' medians.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "links/server/talk_server.h"
#include "logs/log_services.h"
#include "modules/module_environment.h"
#include "modules/module_service.h"
#include "params/parameter_manager.h"
#include "params/parameter_service.h"
#include "platform/app_context.h"
#include "script/storage/storage_manager.h"
#include "scriptclasses/script_classes.h"
#include "scripttasks/task_factory.h"
#include "support/bench_args.h"
#include "support/bench_device.h"
#include "support/bench_script.h"
#include "support/bench_transcript.h"
#include "units/register_units.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace devices = tarvik::devices;
namespace logs = tarvik::logs;

constexpr uint32_t kBaud = 38400;
constexpr double kByteSeconds = 10.0 / kBaud;
constexpr double kTurnaroundSeconds = 0.0005;  // tarvik-sim's default
// Five runs per log. The median is the third of the sorted ratios.
constexpr int kRuns = 5;
// Must match the ring size written by FullRingsModel and the list size checked after each read.
constexpr int kSlots = 64;
constexpr double kGoal = 0.85;

// Both rings full: errors of the motion layer and messages with an extended value, a millisecond
// apart.
std::string FullRingsModel() {
    // Slot i adds one entry whose Ms field is i. For i = 3 the error entry reads " [D /ID 4097
    // /Code 49 /Hours 1 /Ms 3 ]", and the message adds "/Ext [A 3 ]".
    std::string errors, messages;
    for (int i = 0; i < kSlots; ++i) {
        errors += " [D /ID 4097 /Code 49 /Hours 1 /Ms " + std::to_string(i) + " ]";
        messages += " [D /ID 4097 /Code 259 /Hours 1 /Ms " + std::to_string(i) + " /Ext [A " + std::to_string(i) + " ] ]";
    }
    return "[D /ErrorLog [A" + errors + " ] /MessageLog [A" + messages + " ] ]";
}

// The wire of one read: from its first "04 03" request to the answer of its last.
tarvik::bench::Wire ReadWire(const fs::path& transcript, size_t from) {
    // One telegram from the transcript. pointer is set only for requests whose hex starts with "04
    // 03".
    struct Telegram {
        bool request;
        size_t bytes;
        bool pointer;
    };
    std::vector<Telegram> telegrams;
    tarvik::bench::ForEachTelegram(transcript, from, [&](int64_t, bool request, const std::string& hex) {
        // compare limits itself to the string's length, so a hex shorter than five characters
        // simply is not a pointer request.
        telegrams.push_back({request, tarvik::bench::FrameBytes(hex), request && hex.compare(0, 5, "04 03") == 0});
    });
    const auto first = std::find_if(telegrams.begin(), telegrams.end(), [](const Telegram& t) { return t.pointer; });
    const auto last = std::find_if(telegrams.rbegin(), telegrams.rend(), [](const Telegram& t) { return t.pointer; });
    if (first == telegrams.end()) throw std::runtime_error("no pointer request in the transcript");
    // base() of a reverse iterator points one past its element, here at the telegram after the
    // last pointer request.
    auto end = last.base();  // just after the last pointer request: its answer follows
    while (end != telegrams.end() && end->request) ++end;
    if (end == telegrams.end()) throw std::runtime_error("the last pointer request has no answer");
    tarvik::bench::Wire wire;
    // The range runs from first to end inclusive. For R(04 03) A R(04 03) A, the four telegrams
    // and two requests are counted. Telegrams before the first pointer request, or after the
    // closing answer, are left out.
    for (auto t = first; t <= end; ++t) {
        wire.bytes += t->bytes;
        if (t->request) ++wire.requests;
    }
    return wire;
}

// Ties a script class name to its service. count reads the list size through the concrete service
// type, and ratios collects one value per run.
struct Log {
    const char* class_name;
    logs::TLogService* service;
    size_t (*count)(logs::TLogService&);
    std::vector<double> ratios;
};

int RunBench(const tarvik::bench::BenchArgs& args) {
    const int runs = args.Smoke() ? 1 : kRuns;
    const fs::path dir = fs::temp_directory_path() / ("tarvik-bench-logs-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path transcript = dir / "transcript.txt";
    const fs::path model = dir / "model.txt";
    std::ofstream(model) << FullRingsModel();
    // The parameter and variable managers and the module environment are provided before the
    // device logs in. The optionals let them be reset explicitly, in reverse order, after the
    // device block has ended.
    tarvik::params::TParameterManager types;
    tarvik::params::RegisterParameterTypes(types);
    std::optional<tarvik::platform::TContextEntry> parameter_manager_entry;
    parameter_manager_entry.emplace(tarvik::platform::Provide<tarvik::params::TParameterManager>(types));
    tarvik::variables::TVariableManager classes;
    tarvik::variables::RegisterVariableClasses(classes);
    std::optional<tarvik::platform::TContextEntry> variable_manager_entry;
    variable_manager_entry.emplace(tarvik::platform::Provide<tarvik::variables::TVariableManager>(classes));
    std::optional<tarvik::platform::TContextValue<tarvik::modules::TModuleEnvironment>> module_environment;
    module_environment.emplace(tarvik::modules::TModuleEnvironment{"Tarvik", std::string(TARVIK_DATA_DIR) + "/", "", nullptr, {}});
    tarvik::scripttasks::AnnounceScriptTasks(tarvik::script::CurrentStorageManager());
    tarvik::scriptclasses::AnnounceScriptClasses();
    int status = 1;
    {
        tarvik::bench::BenchDevice bench([](devices::TDeviceManager& manager) {
            tarvik::modules::RegisterModuleServices(manager);
            tarvik::units::RegisterUnitServices(manager);
            tarvik::params::RegisterParameterServices(manager);
            tarvik::variables::RegisterVariableServices(manager);
            logs::RegisterLogServices(manager);
        });
        devices::TDevice& device = bench.Login(
            kBaud, tarvik::bench::Paced(!args.Smoke(), {"--baud", std::to_string(kBaud), "--firmware", std::string(TARVIK_DATA_DIR) + "/Firmware",
                                               "--model", model.string(), "--transcript", transcript.string()}));
        logs::TErrorsService* errors = logs::FindErrorsService(device);
        logs::TMessagesService* messages = logs::FindMessagesService(device);
        if (!errors || errors->State() != devices::TServiceState::Started)
            throw std::runtime_error("the errors service did not start");
        if (!messages || messages->State() != devices::TServiceState::Started)
            throw std::runtime_error("the messages service did not start");
        // Declared after bench, so these entries are withdrawn before the device manager and
        // server they point to are destroyed.
        const tarvik::platform::TContextEntry devices_entry = tarvik::platform::Provide<devices::TDeviceManager>(bench.Manager());
        const tarvik::platform::TContextEntry server_entry = tarvik::platform::Provide<tarvik::links::TTalkServer>(bench.Server());

        // The lambdas capture nothing, so each converts to the plain function pointer held by
        // Log::count.
        Log logs_read[] = {
            {"ErrorsService", errors, [](logs::TLogService& s) { return static_cast<size_t>(static_cast<logs::TErrorsService&>(s).ErrorCount()); }, {}},
            {"MessagesService", messages, [](logs::TLogService& s) { return static_cast<size_t>(static_cast<logs::TMessagesService&>(s).MessageCount()); }, {}},
        };
        std::cout << std::fixed << std::setprecision(3);
        for (int i = 1; i <= runs; ++i) {
            for (Log& log : logs_read) {
                // For the errors log this gives "[B ErrorsService /l exch def 'Bench' l.Connect
                // l.Read pop l.Disconnect ]".
                const std::string script =
                    std::string("[B ") + log.class_name + " /l exch def 'Bench' l.Connect l.Read pop l.Disconnect ]";
                // The line count taken before the script makes ReadWire look only at this run's
                // telegrams.
                const size_t before = tarvik::bench::TranscriptLines(transcript);
                const uint64_t reads = log.service->ReadsDone();
                const Clock::time_point start = Clock::now();
                tarvik::bench::RunScript(bench, script);
                const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                // ReadsDone must rise by exactly one and LastResult must be empty, or the run is
                // rejected.
                if (log.service->ReadsDone() != reads + 1 || !log.service->LastResult().empty())
                    throw std::runtime_error(std::string(log.class_name) + ": the read failed: " + log.service->LastResult());
                if (log.count(*log.service) != kSlots)
                    throw std::runtime_error(std::string(log.class_name) + ": the list does not hold the full ring");
                const tarvik::bench::Wire wire = ReadWire(transcript, before);
                // Example: 3000 frame bytes and 20 requests give 3000 × 0.2604 ms + 20 × 0.5 ms =
                // 78.125 + 10 = 88.125 ms.
                const double reference = wire.bytes * kByteSeconds + wire.requests * kTurnaroundSeconds;
                log.ratios.push_back(reference / seconds);
                std::cout << "run " << i << " " << log.class_name << ": " << seconds * 1000 << " ms (" << wire.requests
                          << " telegrams, " << wire.bytes << " frame bytes; wire and turnaround " << reference * 1000
                          << " ms), ratio " << log.ratios.back() << "\n";
            }
        }
        double worst = 1e9;
        for (Log& log : logs_read) {
            std::sort(log.ratios.begin(), log.ratios.end());
            // With five ratios the index is 2, the middle one. In a smoke run with one ratio it is
            // 0.
            const double median = log.ratios[log.ratios.size() / 2];
            std::cout << log.class_name << " median " << median << "\n";
            worst = std::min(worst, median);
        }
        // The precision of 2 prints the goal as 0.85 and stays in effect for later output.
        std::cout << "logs: " << worst << " (goal >= " << std::setprecision(2) << kGoal << ")\n";
        status = args.Status(worst >= kGoal);
        // The script object pool is released while the device, and the services the scripts used,
        // still exist.
        tarvik::script::TRefObjManager::Instance().ReleasePool();
    }
    // Reset in reverse order of creation: module environment, then variable manager, then
    // parameter manager.
    module_environment.reset();
    variable_manager_entry.reset();
    parameter_manager_entry.reset();
    fs::remove_all(dir);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return RunBench(tarvik::bench::BenchArgs(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "bench_logs: " << e.what() << "\n";
        return 2;
    }
}
