// Serial lines over termios: exclusive raw open, settings restored at close, queued writes.
#include "serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "platform/diagnostics.h"
#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::platform {

namespace {

// Devices open in this process, by device and inode: flock does not stop a second open by the
// same process when the descriptor is shared, and root ignores the tty's exclusive mode.
std::mutex g_open_lock;
std::set<std::pair<dev_t, ino_t>> g_open_lines;

bool BaudConstant(uint32_t baud, speed_t& speed) {
    static const std::pair<uint32_t, speed_t> kRates[] = {
        {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300},
        {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600},
        {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
        {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
        {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}};
    for (auto [rate, constant] : kRates)
        if (rate == baud) {
            speed = constant;
            return true;
        }
    return false;
}

constexpr uint8_t kMarkParity = 3;
constexpr uint8_t kSpaceParity = 4;

bool ApplySettings(termios& tio, const SerialSettings& s) {
    speed_t speed;
    if (!BaudConstant(s.baud, speed)) return false;
    if (s.byte_size < 5 || s.byte_size > 8 || s.parity > kSpaceParity || (s.stop_bits != 0 && s.stop_bits != 2))
        return false;
    cfmakeraw(&tio);
    // No flow control of either kind, modem lines ignored, receiver on.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CLOCAL | CREAD;
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= kSizes[s.byte_size - 5];
    // Mark and space are "stick" parity: CMSPAR with PARODD for mark, without for space.
    if (s.parity) tio.c_cflag |= PARENB | (s.parity == 1 || s.parity == kMarkParity ? PARODD : 0);
    if (s.parity >= kMarkParity) tio.c_cflag |= CMSPAR;
    if (s.stop_bits == 2) tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return cfsetispeed(&tio, speed) == 0 && cfsetospeed(&tio, speed) == 0;
}

}  // namespace

bool SerialBaudRateSupported(uint32_t baud) {
    speed_t speed;
    return BaudConstant(baud, speed);
}

struct SerialLine::Impl {
    int fd = -1;
    int wake = -1;  // eventfd: bytes queued or stopping
    std::pair<dev_t, ino_t> key{};
    termios saved{};
    std::mutex lock;
    std::condition_variable drained;
    std::deque<uint8_t> queue;  // bytes not yet accepted by the driver, in order
    bool stopping = false;
    bool failed = false;
    std::thread writer;

    void WriteLoop() {
        std::unique_lock guard(lock);
        while (true) {
            while (!queue.empty() && !failed) {
                uint8_t chunk[1024];
                size_t n = std::min(queue.size(), sizeof chunk);
                std::copy(queue.begin(), queue.begin() + n, chunk);
                guard.unlock();
                ssize_t written = ::write(fd, chunk, n);
                int error = errno;
                guard.lock();
                if (written > 0) {
                    queue.erase(queue.begin(), queue.begin() + written);
                } else if (written < 0 && error != EAGAIN && error != EINTR) {
                    failed = true;
                } else {
                    // The driver's queue is full: wait until it takes bytes again, or a stop.
                    guard.unlock();
                    pollfd fds[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
                    poll(fds, 2, -1);
                    if (fds[1].revents) {
                        uint64_t v;
                        [[maybe_unused]] ssize_t r = ::read(wake, &v, sizeof v);
                    }
                    guard.lock();
                    if (stopping) break;
                }
            }
            if (queue.empty() || failed) drained.notify_all();
            if (stopping) return;
            guard.unlock();
            pollfd p{wake, POLLIN, 0};
            poll(&p, 1, -1);
            uint64_t v;
            [[maybe_unused]] ssize_t r = ::read(wake, &v, sizeof v);
            guard.lock();
        }
    }

    void Wake() {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(wake, &one, sizeof one);
    }
};

std::unique_ptr<SerialLine> SerialLine::Open(const std::string& path, const std::string& name,
                                             const SerialSettings& settings) {
    auto impl = std::make_unique<Impl>();
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw Exception(Format("Port %s could not be opened!", name));
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !isatty(fd)) {
        ::close(fd);
        throw Exception("TRsPort.OpenPort: port type error");
    }
    impl->key = {st.st_rdev, st.st_ino};
    {
        std::lock_guard guard(g_open_lock);
        if (g_open_lines.count(impl->key) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            throw Exception(Format("Port %s could not be opened!", name));
        }
        g_open_lines.insert(impl->key);
    }
    auto fail = [&](const char* message) {
        {
            std::lock_guard guard(g_open_lock);
            g_open_lines.erase(impl->key);
        }
        ::close(fd);
        throw Exception(message);
    };
    if (tcgetattr(fd, &impl->saved) != 0) fail("TRsPort.OpenPort: problem with port settings");
    termios tio = impl->saved;
    if (!ApplySettings(tio, settings) || tcsetattr(fd, TCSANOW, &tio) != 0)
        fail("TRsPort.OpenPort: problem with port settings");
    // A driver that cannot do stick parity drops CMSPAR silently: the line would run with odd or
    // even parity instead.
    if (settings.parity >= kMarkParity) {
        termios applied{};
        if (tcgetattr(fd, &applied) != 0 || !(applied.c_cflag & CMSPAR)) {
            tcsetattr(fd, TCSANOW, &impl->saved);
            std::string message = Format("TRsPort.OpenPort: port %s cannot use %s parity", name,
                                         settings.parity == kMarkParity ? "mark" : "space");
            fail(message.c_str());
        }
    }
    tcflush(fd, TCIOFLUSH);
    impl->fd = fd;
    impl->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->wake < 0) {
        tcsetattr(fd, TCSANOW, &impl->saved);
        impl->fd = -1;
        fail("TRsPort.OpenPort: problem with port settings");
    }
    Impl* raw = impl.get();
    impl->writer = std::thread([raw] { raw->WriteLoop(); });
    return std::unique_ptr<SerialLine>(new SerialLine(std::move(impl)));
}

SerialLine::SerialLine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SerialLine::~SerialLine() {
    {
        // Queued bytes get a short while to reach the driver: a closing port should still
        // send what it was given, but a peer that never reads must not hold the close.
        std::unique_lock guard(impl_->lock);
        impl_->drained.wait_for(guard, std::chrono::milliseconds(500),
                                [&] { return impl_->queue.empty() || impl_->failed; });
        impl_->stopping = true;
    }
    impl_->Wake();
    impl_->writer.join();
    tcsetattr(impl_->fd, TCSANOW, &impl_->saved);
    flock(impl_->fd, LOCK_UN);
    ::close(impl_->fd);
    ::close(impl_->wake);
    std::lock_guard guard(g_open_lock);
    g_open_lines.erase(impl_->key);
}

int SerialLine::Descriptor() const noexcept { return impl_->fd; }

size_t SerialLine::Available() const {
    int n = 0;
    if (ioctl(impl_->fd, FIONREAD, &n) != 0 || n < 0) return 0;
    return static_cast<size_t>(n);
}

size_t SerialLine::Read(uint8_t* data, size_t size) {
    ssize_t n = ::read(impl_->fd, data, size);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

bool SerialLine::HungUp() const {
    pollfd p{impl_->fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && Available() == 0;
}

bool SerialLine::Write(const uint8_t* data, size_t size) {
    {
        std::lock_guard guard(impl_->lock);
        if (impl_->failed) return false;
        // With nothing queued the bytes go to the driver at once (the descriptor never blocks):
        // a short frame then costs no hand-over to the writer thread. Under the lock, so the
        // writer cannot put queued bytes between. Only what the driver did not take is queued.
        if (impl_->queue.empty()) {
            ssize_t written = ::write(impl_->fd, data, size);
            if (written < 0 && errno != EAGAIN && errno != EINTR) {
                impl_->failed = true;
                return false;
            }
            if (written > 0) {
                data += written;
                size -= static_cast<size_t>(written);
            }
            if (size == 0) return true;
        }
        impl_->queue.insert(impl_->queue.end(), data, data + size);
    }
    impl_->Wake();
    return true;
}

void SerialLine::SetBreak(bool on) {
    ioctl(impl_->fd, on ? TIOCSBRK : TIOCCBRK);
}

}  // namespace tarvik::platform
