// The simulated controller on a pseudo-terminal: the master side is the controller's wire.
#include "sim/wire/pty_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <fstream>
#include <thread>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "platform/thread_latency.h"
#include "sim/controller/controller.h"
#include "sim/wire/session.h"

namespace tarvik::sim {

namespace {

volatile sig_atomic_t g_stop = 0;
void OnStopSignal(int) { g_stop = 1; }

int64_t NowUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

template <typename T>
T NumberOption(const std::string& name, const std::string& text, T low, T high) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low ||
        value > high)
        throw Exception(Format("tarvik-sim: bad value '%s' for %s", text, name));
    return value;
}

// The byte stream on its way out, each byte with the time it has fully crossed the wire.
struct Outgoing {
    std::deque<std::pair<int64_t, uint8_t>> bytes;
    int64_t wire_free_us = 0;
};

class PtyFile {
public:
    PtyFile() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            throw Exception(Format("tarvik-sim: no pseudo-terminal: %s", std::strerror(errno)));
        char name[256];
        if (ptsname_r(master_, name, sizeof name) != 0)
            throw Exception("tarvik-sim: no pseudo-terminal name");
        path_ = name;
        // Holding the port side open keeps the master readable-without-hang-up between clients,
        // and raw mode stops echo and line editing before a client sets its own modes.
        slave_ = open(name, O_RDWR | O_NOCTTY);
        if (slave_ < 0) throw Exception(Format("tarvik-sim: cannot open %s", path_));
        termios tio{};
        tcgetattr(slave_, &tio);
        cfmakeraw(&tio);
        tcsetattr(slave_, TCSANOW, &tio);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyFile() {
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    int Master() const { return master_; }
    const std::string& Path() const { return path_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// Where the symbolic link points; "" when path is not a link.
std::string LinkTarget(const std::string& path) {
    char buffer[4096];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    return n > 0 && static_cast<size_t>(n) < sizeof buffer ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

void MakeLink(const std::string& target, const std::string& link) {
    // Only a link an earlier run left (it points at a pseudo-terminal) is replaced: anything
    // else at that path is the user's.
    struct stat info {};
    if (lstat(link.c_str(), &info) == 0 && LinkTarget(link).rfind("/dev/pts/", 0) != 0)
        throw Exception(Format("tarvik-sim: %s exists and is not a link to a pseudo-terminal; it is left alone", link));
    std::string temp = link + ".tmp" + std::to_string(getpid());
    unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) != 0 || rename(temp.c_str(), link.c_str()) != 0) {
        unlink(temp.c_str());
        throw Exception(Format("tarvik-sim: cannot create link %s", link));
    }
}

}  // namespace

SimOptions ParseSimOptions(const std::vector<std::string>& args) {
    SimOptions options;
    std::string model_file, firmware_dir;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw Exception(Format("tarvik-sim: %s needs a value", arg));
            return args[++i];
        };
        if (arg == "--link") options.link = value();
        else if (arg == "--baud") options.baud = NumberOption<uint32_t>(arg, value(), 50, 4000000);
        else if (arg == "--pace") options.pace = true;
        else if (arg == "--turnaround-us")
            options.turnaround_us = NumberOption<int64_t>(arg, value(), 0, 10000000);
        else if (arg == "--transcript") options.transcript = value();
        else if (arg == "--faults") options.faults = ParseFaults(value());
        else if (arg == "--model") model_file = value();
        else if (arg == "--firmware") firmware_dir = value();
        else if (arg == "--write-image") options.write_image = value();
        else throw Exception(Format("tarvik-sim: unknown option '%s'", arg));
    }
    if (firmware_dir.empty() && model_file.empty()) return options;  // the default model as it is
    if (firmware_dir.empty()) firmware_dir = DefaultFirmwareDir();
    options.model = model_file.empty() ? DefaultModel(firmware_dir) : LoadModel(model_file, firmware_dir);
    return options;
}

namespace {

// The transcript file, emptied; opened before the port is announced, so that whoever reads it
// after talking to the port never sees an earlier run's lines.
void OpenTranscript(const SimOptions& options, std::ofstream& transcript) {
    if (options.transcript.empty()) return;
    transcript.open(options.transcript, std::ios::out | std::ios::trunc);
    if (!transcript) throw Exception(Format("tarvik-sim: cannot write %s", options.transcript));
}

// Serves the controller on the pseudo-terminal until `stop_fd` is readable (its data read, or
// closed) or a stop signal arrived.
void Serve(const SimOptions& options, PtyFile& pty, int stop_fd, std::ofstream& transcript) {
    // 10 bit times per byte (start, 8 data, stop).
    const int64_t byte_us = options.pace ? (10000000 + options.baud / 2) / options.baud : 0;
    if (options.pace) {
        // The wire's clock: each byte leaves at its time, not after a timer's slack or a busy
        // neighbour's time slice.
        platform::RequestPreciseTimers();
        platform::RequestShortTimeSlices();
    }
    const int64_t start = NowUs();
    Outgoing outgoing;
    Controller controller(options.model);
    Session::Options session_options;
    session_options.faults = options.faults;
    session_options.turnaround_us = options.pace ? options.turnaround_us : 0;
    session_options.transcript = transcript.is_open() ? &transcript : nullptr;
    session_options.start_us = start;
    Session session(controller, session_options, [&](const Bytes& bytes, int64_t due) {
        int64_t t = std::max(outgoing.wire_free_us, due);
        for (uint8_t b : bytes) {
            t += byte_us;
            outgoing.bytes.emplace_back(t, b);
        }
        outgoing.wire_free_us = t;
    });
    int64_t incoming_free_us = 0;
    uint8_t buffer[4096];
    while (!g_stop) {
        int64_t now = NowUs();
        // Everything whose wire time has passed goes out in one write.
        if (!outgoing.bytes.empty() && outgoing.bytes.front().first <= now) {
            Bytes ready;
            for (auto& [t, b] : outgoing.bytes) {
                if (t > now) break;
                ready.push_back(b);
            }
            ssize_t n = write(pty.Master(), ready.data(), ready.size());
            if (n > 0) outgoing.bytes.erase(outgoing.bytes.begin(), outgoing.bytes.begin() + n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                throw Exception(Format("tarvik-sim: write failed: %s", std::strerror(errno)));
        }
        int timeout_ms = 250;  // partial frames are dropped by Tick
        bool want_out = false;
        if (!outgoing.bytes.empty()) {
            int64_t wait = outgoing.bytes.front().first - NowUs();
            if (wait <= 0) want_out = true;
            timeout_ms = wait <= 0 ? timeout_ms : static_cast<int>(std::min<int64_t>((wait + 999) / 1000, 250));
        }
        // The oscilloscope's next sample or event due.
        if (std::optional<int64_t> wake = session.NextWakeUs())
            timeout_ms = std::min<int>(timeout_ms, static_cast<int>(std::clamp<int64_t>((*wake - NowUs() + 999) / 1000, 0, 250)));
        pollfd fds[2] = {{pty.Master(), static_cast<short>(POLLIN | (want_out ? POLLOUT : 0)), 0},
                         {stop_fd, POLLIN, 0}};
        // Sub-millisecond waits for paced bytes: poll's resolution is too coarse for them.
        if (!outgoing.bytes.empty() && !want_out) {
            int64_t wait = outgoing.bytes.front().first - NowUs();
            if (wait > 0 && wait < 2000) {
                timespec ts{0, static_cast<long>(wait * 1000)};
                nanosleep(&ts, nullptr);
                timeout_ms = 0;
            }
        }
        int ready = poll(fds, 2, timeout_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw Exception(Format("tarvik-sim: poll failed: %s", std::strerror(errno)));
        }
        now = NowUs();
        if (fds[1].revents) {
            ssize_t n = read(stop_fd, buffer, sizeof buffer);
            if (n <= 0) break;  // closed: the owner is gone
        }
        if (fds[0].revents & POLLIN) {
            ssize_t n = read(pty.Master(), buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i) {
                // Each byte arrives one byte time after the wire was free for it.
                incoming_free_us = std::max(incoming_free_us, now) + byte_us;
                if (byte_us == 0) incoming_free_us = now;
                session.Feed(&buffer[i], 1, incoming_free_us);
            }
        }
        session.Tick(NowUs());
    }
}

}  // namespace

int RunSimulator(const SimOptions& options, std::ostream& out, std::ostream& err) {
    try {
        PtyFile pty;
        if (!options.link.empty()) MakeLink(pty.Path(), options.link);
        std::ofstream transcript;
        OpenTranscript(options, transcript);
        out << pty.Path() << std::endl;

        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        signal(SIGPIPE, SIG_IGN);
        Serve(options, pty, 0, transcript);  // until standard input closes
        if (!options.link.empty() && LinkTarget(options.link) == pty.Path()) unlink(options.link.c_str());
        return 0;
    } catch (const Exception& e) {
        err << e.Message() << std::endl;
        return 1;
    }
}

struct SimRunner::Impl {
    SimOptions options;
    PtyFile pty;
    std::ofstream transcript;
    std::string error;
    int stop_pipe[2] = {-1, -1};
    std::thread thread;
};

SimRunner::SimRunner(const SimOptions& options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
    OpenTranscript(options, impl_->transcript);
    if (pipe2(impl_->stop_pipe, O_CLOEXEC) != 0) throw Exception("tarvik-sim: no pipe for the runner");
    Impl* impl = impl_.get();
    impl_->thread = std::thread([impl] {
        try {
            Serve(impl->options, impl->pty, impl->stop_pipe[0], impl->transcript);
        } catch (const Exception& e) {
            impl->error = e.Message();
        }
    });
}

SimRunner::~SimRunner() { Stop(); }

const std::string& SimRunner::Path() const { return impl_->pty.Path(); }

std::string SimRunner::Stop() {
    if (impl_->thread.joinable()) {
        close(impl_->stop_pipe[1]);
        impl_->stop_pipe[1] = -1;
        impl_->thread.join();
        close(impl_->stop_pipe[0]);
        impl_->stop_pipe[0] = -1;
    }
    return impl_->error;
}

}  // namespace tarvik::sim
