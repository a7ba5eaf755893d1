// Oscilloscope benchmark: tarvik-sim --pace at 38400 baud records 4 channels x 4096 samples of
// 4-byte motor variables; the oscilloscope service uploads them as the window's Start does. The
// time measured runs from the controller's "sampling ended" event, on which the service sends its
// status query (84 20), to the recording's completion after the last block answer. The reference
// is what the wire and the controller need for the telegrams of that window: every frame byte of
// the transcript from the status query on at 10 bit times, and one turnaround per request.
#include <optional>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/app_context.h"
#include "support/bench_args.h"
#include "support/bench_device.h"
#include "support/bench_transcript.h"
#include "modules/module_environment.h"
#include "modules/module_service.h"
#include "params/parameter_manager.h"
#include "params/parameter_service.h"
#include "scope/chan_data.h"
#include "scope/osci_manager.h"
#include "scope/osci_service.h"
#include "script/notation/notation.h"
#include "script/storage/storage_manager.h"
#include "scripttasks/task_factory.h"
#include "units/register_units.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace devices = tarvik::devices;
namespace scope = tarvik::scope;

// Passed both to Login and to the simulator's --baud argument, so the simulator and the client run
// the same line speed.
constexpr uint32_t kBaud = 38400;
// 10 bit times per frame byte: about 0.26 ms at 38400 baud.
constexpr double kByteSeconds = 10.0 / kBaud;
constexpr double kTurnaroundSeconds = 0.0005;  // tarvik-sim's default
// kChannels and kSampleBytes must match Settings: four channels, each with VarSize 4.
constexpr int kChannels = 4;
constexpr int kSampleBytes = 4;

// Actual and demand position, velocity and temperature: 4 bytes each, every base period.
std::string Settings(int samples) {
    // Text in the notation, decoded below into the client's dictionary; samples becomes
    // NrOfSamples, and RecTime is given as 0.0.
    return "[D /GeneralSettings [D /RecTime 0.0 /NrOfSamples " + std::to_string(samples) +
           " /Channels [A "
           "[D /ChannelOn #1 /VarUPID 6007 /VarType 3 /VarSize 4 ] [D /ChannelOn #1 /VarUPID 6008 /VarType 3 /VarSize 4 ] "
           "[D /ChannelOn #1 /VarUPID 6009 /VarType 3 /VarSize 4 ] [D /ChannelOn #1 /VarUPID 6032 /VarType 3 /VarSize 4 ] ] ] ]";
}

int RunBench(const tarvik::bench::BenchArgs& args) {
    // A smoke run records 256 samples per channel instead of 4096.
    const int samples = args.Smoke() ? 256 : 4096;
    const fs::path dir = fs::temp_directory_path() / ("tarvik-bench-scope-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path transcript = dir / "transcript.txt";
    tarvik::params::TParameterManager types;
    tarvik::params::RegisterParameterTypes(types);
    // Held in optionals so they can be reset explicitly, after the device's scope has closed and
    // in reverse order of creation.
    std::optional<tarvik::platform::TContextEntry> parameter_manager_entry_;
    parameter_manager_entry_.emplace(tarvik::platform::Provide<tarvik::params::TParameterManager>(types));
    tarvik::variables::TVariableManager variables;
    tarvik::variables::RegisterVariableClasses(variables);
    std::optional<tarvik::platform::TContextEntry> variable_manager_entry_;
    variable_manager_entry_.emplace(tarvik::platform::Provide<tarvik::variables::TVariableManager>(variables));
    std::optional<tarvik::platform::TContextValue<tarvik::modules::TModuleEnvironment>> module_environment_;
    module_environment_.emplace(tarvik::modules::TModuleEnvironment{"Tarvik", std::string(TARVIK_DATA_DIR) + "/", "", nullptr, {}});
    tarvik::scripttasks::AnnounceScriptTasks(tarvik::script::CurrentStorageManager());
    // The manager is built first, then provided through the context to the services the device
    // registers.
    tarvik::scope::TOsciManager manager(nullptr);
    std::optional<tarvik::platform::TContextEntry> osci_manager_entry_;
    osci_manager_entry_.emplace(tarvik::platform::Provide<tarvik::scope::TOsciManager>(manager));
    int status = 1;
    {
        tarvik::bench::BenchDevice bench([](devices::TDeviceManager& m) {
            tarvik::modules::RegisterModuleServices(m);
            tarvik::units::RegisterUnitServices(m);
            tarvik::params::RegisterParameterServices(m);
            tarvik::variables::RegisterVariableServices(m);
            scope::RegisterOsciServices(m);
        });
        devices::TDevice& device = bench.Login(kBaud, tarvik::bench::Paced(!args.Smoke(), {"--baud", std::to_string(kBaud), "--firmware",
                                                                                  std::string(TARVIK_DATA_DIR) + "/Firmware",
                                                                                  "--transcript", transcript.string()}));
        scope::TOsciService* service = scope::FindOsciService(device);
        if (!service || service->State() != devices::TServiceState::Started)
            throw std::runtime_error("the oscilloscope service did not start");
        // AddClient dereferences the result of Cast, so the settings must decode to a dictionary.
        tarvik::script::Ref<tarvik::script::TSLObject> saved = tarvik::script::DecodeText(Settings(samples));
        scope::TOsciClient& client = service->AddClient("Bench", *tarvik::script::Cast<tarvik::script::TSLDictionary>(saved.get()));

        Clock::time_point ended, done;
        int result = -1;
        // ended stays at the clock's default time unless "Sampling end" arrives; that default is
        // checked after the loop.
        const tarvik::runtime::TSubscription on_status = client.OnStatusText.Subscribe([&](const std::string& text) {
            if (text == "Sampling end") ended = Clock::now();
        });
        // kRecordStarted is ignored. Any other state ends the loop, whether the recording
        // succeeded or failed, and the state is kept for the check that follows.
        const tarvik::runtime::TSubscription on_state = client.OnRecordState.Subscribe([&](int state) {
            if (state == scope::kRecordStarted) return;
            done = Clock::now();
            result = state;
            bench.Loop().Quit();
        });
        // Lines before the request; CountWire counts from the first "84 20" query after this line.
        const size_t before = tarvik::bench::TranscriptLines(transcript);
        if (!client.Request()) throw std::runtime_error("the recording was refused: " + client.StatusText());
        bench.Loop().Run();
        // Only kRecordDataReady counts as success; any other final state fails the run with the
        // client's status text.
        if (result != scope::kRecordDataReady) throw std::runtime_error("the recording failed: " + client.StatusText());
        if (ended == Clock::time_point{}) throw std::runtime_error("no \"Sampling end\" before the upload");
        // Each channel must hold exactly NrOfSamples values, or the upload counts as short.
        for (int c = 0; c < kChannels; ++c)
            if (client.Channel(c).ValueCount() != samples) throw std::runtime_error("channel " + std::to_string(c) + " is short");

        // Measured from the sampling-end event to the final record state, so the sampling time
        // itself is left out.
        const double seconds = std::chrono::duration<double>(done - ended).count();
        const tarvik::bench::Wire wire = tarvik::bench::CountWire(transcript, before, "84 20");
        // Example: 70,000 frame bytes × 0.26 ms ≈ 18.2 s plus 1,000 requests × 0.5 ms = 0.5 s
        // gives 18.7 s of reference.
        const double reference = wire.bytes * kByteSeconds + wire.requests * kTurnaroundSeconds;
        // 4 channels × 4096 samples × 4 bytes = 65,536 payload bytes; this figure is only printed
        // as a rate.
        const double payload = double(kChannels) * samples * kSampleBytes;
        // Reference over measured time; 0.95 or more passes.
        const double ratio = reference / seconds;
        std::cout << std::fixed << std::setprecision(3);
        std::cout << "upload of " << kChannels << " x " << samples << " samples of " << kSampleBytes << " bytes at " << kBaud
                  << " baud: " << seconds * 1000 << " ms (" << wire.requests << " telegrams, " << wire.bytes
                  << " frame bytes; wire and turnaround " << reference * 1000 << " ms), " << payload / seconds
                  << " payload bytes/s\n";
        std::cout << "scope: " << ratio << " (goal >= 0.95)\n";
        status = args.Status(ratio >= 0.95);
    }
    // Reset in reverse order of emplacement.
    osci_manager_entry_.reset();
    module_environment_.reset();
    variable_manager_entry_.reset();
    parameter_manager_entry_.reset();
    fs::remove_all(dir);
    return status;
}

}  // namespace

// Any exception, including the run's runtime_error checks, becomes exit status 2.
int main(int argc, char** argv) {
    try {
        return RunBench(tarvik::bench::BenchArgs(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "bench_scope: " << e.what() << "\n";
        return 2;
    }
}
