// Installation benchmark: tarvik -NoForm logs in to tarvik-sim --pace (38400 baud) and a start
// script runs "PackInst\Load.sct" with the update image. Measured: from the stop telegram to the
// last answer, by the simulator's transcript; reference: every frame byte of that span at 10 bit
// times (but the "still working" answers), the turnaround of each request and the modelled flash
// time of each flash telegram.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/bench_args.h"
#include "support/bench_sim.h"
#include "support/bench_transcript.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kBaud = 38400;
constexpr double kByteSeconds = 10.0 / kBaud;
constexpr double kTurnaroundSeconds = 0.0005;  // tarvik-sim's default
constexpr double kFlashSeconds = 0.020;        // FlashTime of its default model
const std::string kBin = TARVIK_BIN_DIR;

// Waits for the automatic login (the controller answers a memory read), then installs.
std::string InstallScript(const std::string& image) {
    return "[B\n"
           "  /DeviceName 'Box1' def\n"
           "  [B /ready false def\n"
           "     [B /probe DeviceName TalkInterface def 0 probe.ReadMemory\n"
           "        probe.GetResult 0 eq [B /ready true def ] if ] [B pop ] tryexcept\n"
           "     ready [B exitloop ] if\n"
           "     100 wait ] loop\n"
           "  '" + image + "' 'PackInst\\Load.sct' loadobj exec\n"
           "]\n";
}

// Runs tarvik with `args` in `dir`, its standard error into `err`; answers its exit status.
int RunTarvik(std::vector<std::string> args, const fs::path& dir, std::string& err) {
    const fs::path err_file = dir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string program = kBin + "/tarvik";
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + program);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(err_file);
    std::stringstream text;
    text << in.rdbuf();
    err = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunBench(const tarvik::bench::BenchArgs& args) {
    const fs::path dir = fs::temp_directory_path() / ("tarvik-bench-install-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path transcript = dir / "transcript.txt";
    const fs::path script = dir / "install.sct";
    std::ofstream(script) << InstallScript(kBin + "/Firmware/TK40/TK40_V3S3.H86");
    std::string err;
    int status = 0;
    {
        tarvik::bench::BenchSim sim(
            tarvik::bench::Paced(!args.Smoke(), {"--baud", std::to_string(kBaud), "--transcript", transcript.string()}));
        status = RunTarvik({"-NoForm", "-NoAuto", "-INIFile:AutoLogin.ini", "-COM1:" + sim.path,
                            "-Script:" + script.string()},
                           dir, err);
    }
    const tarvik::bench::Wire wire = tarvik::bench::CountWire(transcript.string(), 0, "21");
    fs::remove_all(dir);
    if (status != 0 || err.find("Module 1: MC_TK40_V3S3") == std::string::npos)
        throw std::runtime_error("the installation failed (exit " + std::to_string(status) + "):\n" + err);
    const double seconds = (wire.last_ms - wire.first_ms) / 1000.0;
    if (seconds <= 0) throw std::runtime_error("the transcript holds no span to measure");
    const double reference = wire.bytes * kByteSeconds + wire.requests * kTurnaroundSeconds +
                             wire.flash_requests * kFlashSeconds;
    const double ratio = reference / seconds;
    std::cout << std::fixed << std::setprecision(3);
    std::cout << "TK40_V3S3.H86 installed at " << kBaud << " baud: " << seconds * 1000 << " ms (" << wire.requests
              << " requests, " << wire.flash_requests << " flash telegrams, " << wire.bytes
              << " frame bytes; wire, turnaround and flash " << reference * 1000 << " ms)\n";
    std::cout << "install: " << ratio << " (goal >= 0.85)\n";
    return args.Status(ratio >= 0.85);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return RunBench(tarvik::bench::BenchArgs(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "bench_install: " << e.what() << "\n";
        return 2;
    }
}
