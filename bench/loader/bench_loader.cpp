// Loader benchmark: a hex image of KIB kibibytes loaded into the flash of tarvik-sim --pace at
// 38400 baud through the loader service, as the Tools menu loads one. The reference is what the
// wire and the controller need: every frame byte of the run's transcript at 10 bit times (but the
// "still working" answers, which go out while the flash works), the turnaround of each request
// and the modelled flash time of each flash telegram.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/bench_args.h"
#include "support/bench_device.h"
#include "support/bench_transcript.h"
#include "loader/hex_file_client.h"
#include "loader/hex_writer.h"
#include "loader/loader_service.h"
#include "ui/headless_loader_dialog.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace loader = tarvik::loader;

constexpr uint32_t kBaud = 38400;
constexpr double kByteSeconds = 10.0 / kBaud;
constexpr double kTurnaroundSeconds = 0.0005;  // tarvik-sim's default
constexpr double kFlashSeconds = 0.020;        // FlashTime of its default model
// The simulator's flash runs from 100000h for 256 KiB of 2-byte words (one address each); its
// firmware image keeps the information list and the program below 104000h and its record in the
// last words. Flash only takes bits that are erased, so the image goes to the upper half, which
// stays erased.
constexpr uint32_t kFlashBase = 0x110000;
constexpr size_t kMaxKib = 120;

// `size` bytes for 2-byte words at kFlashBase: 8 addresses per 16-byte record.
std::string HexImage(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7) & 0x7F);
    return loader::HexData(kFlashBase, bytes, 2) + loader::HexEndRecord();
}

class Bench {
public:
    Bench()
        : dir_(fs::temp_directory_path() / ("tarvik-bench-loader-" + std::to_string(getpid()))),
          device_([](tarvik::devices::TDeviceManager& manager) { loader::RegisterLoaderServices(manager); }) {
        fs::create_directories(dir_);
        tarvik::ui::SetLoaderDialogFactory([] { return std::make_unique<tarvik::ui::THeadlessLoaderDialog>(); });
    }
    ~Bench() {
        loads_ = {};
        tarvik::ui::SetLoaderDialogFactory(nullptr);
        fs::remove_all(dir_);
    }

    // tarvik-sim paced at 38400 baud with a transcript; the device's loader service.
    loader::TLoaderService& Login() {
        tarvik::devices::TDevice& device =
            device_.Login(kBaud, {"--pace", "--baud", std::to_string(kBaud), "--transcript", Transcript().string()});
        return dynamic_cast<loader::TLoaderService&>(device.GetService("LoaderService"));
    }

    // Seconds from the start of the load to the end of its run; its log must say it succeeded.
    double Load(loader::TLoaderService& service, const fs::path& file) {
        loader::THexFileClient& client = loads_.Start(service, file.string());
        client.OnRunEnded = [this](loader::TLoaderClient&) { device_.Loop().Quit(); };
        const Clock::time_point start = Clock::now();
        device_.Loop().Run();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        auto& dialog = dynamic_cast<tarvik::ui::THeadlessLoaderDialog&>(*service.Dialog());
        if (dialog.Log() != std::vector<std::string>{"file successfully loaded."}) {
            std::string log;
            for (const std::string& line : dialog.Log()) log += (log.empty() ? "" : " / ") + line;
            throw std::runtime_error("the load failed: " + (log.empty() ? std::string("no log") : log));
        }
        return seconds;
    }

    fs::path Transcript() const { return dir_ / "transcript.txt"; }
    const fs::path& Dir() const { return dir_; }

private:
    fs::path dir_;
    tarvik::bench::BenchDevice device_;
    loader::THexFileLoads loads_;
};

int RunBench(const tarvik::bench::BenchArgs& args) {
    const size_t kib = args.Size(0, 64, 1);
    if (kib == 0 || kib > kMaxKib) throw std::runtime_error("KIB must be 1 to " + std::to_string(kMaxKib));
    Bench bench;
    loader::TLoaderService& service = bench.Login();
    const fs::path file = bench.Dir() / "image.h86";
    std::ofstream(file, std::ios::binary) << HexImage(kib * 1024);
    const size_t before = tarvik::bench::TranscriptLines(bench.Transcript());
    const double seconds = bench.Load(service, file);
    const tarvik::bench::Wire wire = tarvik::bench::CountWire(bench.Transcript().string(), before);
    const double reference = wire.bytes * kByteSeconds + wire.requests * kTurnaroundSeconds +
                             wire.flash_requests * kFlashSeconds;
    const double ratio = reference / seconds;
    std::cout << std::fixed << std::setprecision(3);
    std::cout << kib << " KiB hex image into flash at " << kBaud << " baud: " << seconds * 1000 << " ms ("
              << wire.requests << " requests, " << wire.flash_requests << " flash telegrams, " << wire.bytes
              << " frame bytes; wire, turnaround and flash " << reference * 1000 << " ms)\n";
    std::cout << "loader: " << ratio << " (goal >= 0.90)\n";
    return args.Status(ratio >= 0.90);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return RunBench(tarvik::bench::BenchArgs(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "bench_loader: " << e.what() << "\n";
        return 2;
    }
}
