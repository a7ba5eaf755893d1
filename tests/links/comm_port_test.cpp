// TCommPort and TCommDriver against real pseudo-terminal pairs.
#include <sys/stat.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "links/comm_driver.h"
#include "links/comm_port.h"
#include "links/port_names.h"
#include "platform/diagnostics.h"
#include "platform/exception.h"
#include "pty_pair.h"
#include "runtime/thread_manager.h"
#include "support/cpu_time.h"

namespace tarvik::links {
namespace {

using testing::PtyPair;
using Bytes = std::vector<uint8_t>;

// Collects what a receiver got; tests wait on it with a predicate.
struct Collector {
    // Guarded by lock: receive callbacks append under it, and the WaitFor predicates read bytes
    // and pieces while wait_for holds it.
    std::mutex lock;
    std::condition_variable changed;
    Bytes bytes;
    std::vector<size_t> pieces;
    // Waits up to 5 s for pred, checked under lock. It returns false on timeout, so callers can
    // wrap it in ASSERT_TRUE.
    template <typename Pred>
    bool WaitFor(Pred pred) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(5), [&] { return pred(); });
    }
};

// Returns the message of a thrown Exception, or "no exception" when the action returns normally,
// so a missing throw shows up as a string mismatch. Other exception types pass through.
std::string Expect(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "no exception";
}

TEST(CommPort, AppliesLineSettingsAndRestoresThemAtClose) {
    PtyPair pty;
    runtime::TThreadManager manager("TestPorts");
    // A second descriptor on the same pseudo-terminal. Termios settings belong to the terminal, so
    // it sees what the port applied and what it restored.
    int other = open(pty.Path().c_str(), O_RDWR | O_NOCTTY);
    termios before{};
    // Snapshot of the line before the port touches it, compared after ClosePort.
    tcgetattr(other, &before);
    TCommPort port;
    port.PortName = pty.Path();
    port.BaudRate = 19200;
    // StopBits 2 is expected to show as CSTOPB below.
    port.Parity = 2;
    port.StopBits = 2;
    port.OpenPort(manager);
    termios tio{};
    tcgetattr(other, &tio);
    EXPECT_EQ(cfgetospeed(&tio), B19200);
    EXPECT_EQ(cfgetispeed(&tio), B19200);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // A pseudo-terminal always reports no parity, so parity itself is not visible here.
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
    // The line must be raw: no hardware or software flow control, no CR/NL translation or bit
    // stripping, no echo, canonical mode or signals, and no output processing.
    EXPECT_FALSE(tio.c_cflag & CRTSCTS);
    EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP));
    EXPECT_FALSE(tio.c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_FALSE(tio.c_oflag & OPOST);
    // After close, the output speed and local flags must equal the snapshot taken before opening.
    port.ClosePort();
    tcgetattr(other, &tio);
    EXPECT_EQ(cfgetospeed(&tio), cfgetospeed(&before));
    EXPECT_EQ(tio.c_lflag, before.c_lflag);
    close(other);
}

TEST(CommPort, OpenFailures) {
    PtyPair pty;
    runtime::TThreadManager manager("TestPorts");
    TCommPort port;
    port.PortName = pty.Path();
    port.OpenPort(manager);
    // A second OpenPort on an object that is already open is refused, and the message names the
    // port.
    EXPECT_EQ(Expect([&] { port.OpenPort(manager); }),
              "TCommPort.OpenPort: port " + pty.Path() + " is already open");
    TCommPort second;  // exclusive within the process, whoever runs it
    second.PortName = pty.Path();
    EXPECT_EQ(Expect([&] { second.OpenPort(manager); }), "Port " + pty.Path() + " could not be opened!");
    EXPECT_FALSE(second.IsOpen());

    // The file name carries the process id, so parallel test runs do not share it. Mapped to COM7,
    // it opens but is no terminal.
    auto file = std::filesystem::temp_directory_path() / ("tarvik-port-" + std::to_string(getpid()));
    std::ofstream(file) << "x";
    ProcessPortNames().SetPath("COM7", file.string());
    TCommPort not_a_tty;
    not_a_tty.PortName = "com7";
    // The test expects the lowercase name to reach the COM7 mapping. Both it and /dev/null open
    // but fail the terminal check, and the port stays closed.
    for (std::string name : {std::string("com7"), std::string("/dev/null")}) {
        not_a_tty.PortName = name;
        EXPECT_EQ(Expect([&] { not_a_tty.OpenPort(manager); }), "TRsPort.OpenPort: port type error");
        EXPECT_FALSE(not_a_tty.IsOpen());
    }
    std::filesystem::remove(file);
    not_a_tty.PortName = "/nonexistent/tty";
    EXPECT_EQ(Expect([&] { not_a_tty.OpenPort(manager); }), "Port /nonexistent/tty could not be opened!");
    TCommPort odd;
    odd.PortName = pty.Path();
    // The path is exclusive within the process, so port must close before odd can open it.
    port.ClosePort();
    odd.StopBits = 1;  // one and a half stop bits
    EXPECT_EQ(Expect([&] { odd.OpenPort(manager); }), "TRsPort.OpenPort: problem with port settings");
    odd.StopBits = 0;
    // 12345 is no standard termios speed, so applying it fails.
    odd.BaudRate = 12345;
    EXPECT_EQ(Expect([&] { odd.OpenPort(manager); }), "TRsPort.OpenPort: problem with port settings");
    odd.BaudRate = 38400;
    odd.OpenPort(manager);  // a failed open left nothing behind
    EXPECT_TRUE(odd.IsOpen());
}

TEST(CommPort, MarkAndSpaceParityAreStickParity) {
    PtyPair pty;
    runtime::TThreadManager manager("TestPorts");
    int other = open(pty.Path().c_str(), O_RDWR | O_NOCTTY);
    // With CMSPAR set, PARODD selects mark parity and its absence selects space parity. So Parity
    // 3 must come with PARODD and 4 without it.
    for (uint8_t parity : {3, 4}) {
        // Declared inside the loop: each port closes when it is destroyed at the end of the pass,
        // which frees the path for the next one.
        TCommPort port;
        port.PortName = pty.Path();
        port.Parity = parity;
        port.OpenPort(manager);
        termios tio{};
        tcgetattr(other, &tio);
        EXPECT_TRUE(tio.c_cflag & CMSPAR) << int(parity);
        EXPECT_EQ(bool(tio.c_cflag & PARODD), parity == 3);
    }
    TCommPort port;
    port.PortName = pty.Path();
    // Parity 5 is refused as a settings problem.
    port.Parity = 5;
    EXPECT_EQ(Expect([&] { port.OpenPort(manager); }), "TRsPort.OpenPort: problem with port settings");
    close(other);
}

// A thread manager serves 16 clients: the 17th port fails to open, stays closed and leaves its
// line free, and every port closes and opens again afterwards.
TEST(CommPort, TheSeventeenthPortFailsCleanly) {
    runtime::TThreadManager manager("TestPorts");
    std::vector<std::unique_ptr<PtyPair>> ptys;
    std::vector<std::unique_ptr<TCommPort>> ports;
    // kMaxClients + 1 lines, each on its own pseudo-terminal, so only the client limit can make
    // the last open fail.
    for (size_t i = 0; i < runtime::TThreadManager::kMaxClients + 1; ++i) {
        ptys.push_back(std::make_unique<PtyPair>());
        ports.push_back(std::make_unique<TCommPort>());
        ports.back()->PortName = ptys.back()->Path();
    }
    for (size_t i = 0; i < runtime::TThreadManager::kMaxClients; ++i) ports[i]->OpenPort(manager);
    TCommPort& last = *ports.back();
    EXPECT_EQ(Expect([&] { last.OpenPort(manager); }), "TThreadManager.NewThreadClient: maximum of clients reached");
    EXPECT_FALSE(last.IsOpen());
    // Closing a port that never opened is accepted.
    last.ClosePort();
    ports[0]->ClosePort();
    last.OpenPort(manager);  // its line was released, and a client is free now
    EXPECT_TRUE(last.IsOpen());
    // The formerly failed port took the freed slot, so the first port now meets the limit itself.
    EXPECT_EQ(Expect([&] { ports[0]->OpenPort(manager); }), "TThreadManager.NewThreadClient: maximum of clients reached");
    ports.clear();  // closing every port, the failed one included, is safe
    // Every client is released, the failed port's included.
    EXPECT_EQ(manager.ClientCount(), 0u);
}

TEST(CommPort, EveryByteValueTravelsUnchangedInPiecesTheReceiverAsksFor) {
    PtyPair pty;
    runtime::TThreadManager manager("TestPorts");
    Collector got;
    TCommPort port;
    port.PortName = pty.Path();
    bool first = true;
    // wanted caps the size of the next piece, and paused stops delivery until ContinueReceive. The
    // first piece is expected to hold at most one byte, later ones at most 10.
    port.OnReceive = [&](const uint8_t* d, size_t n, uint8_t& wanted, bool& paused) {
        std::lock_guard guard(got.lock);
        EXPECT_LE(n, first ? 1u : 10u);
        got.bytes.insert(got.bytes.end(), d, d + n);
        got.pieces.push_back(n);
        wanted = 10;
        // Pauses after the first byte, so that the rest piles up in the driver's queue.
        if (first) paused = true;
        first = false;
        got.changed.notify_all();
    };
    port.OpenPort(manager);
    Bytes all;
    // All 256 values, including CR, LF, XON 0x11 and XOFF 0x13, which a line that is not raw would
    // translate or consume.
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
    pty.Write(all);
    ASSERT_TRUE(got.WaitFor([&] { return got.bytes.size() == 1; }));
    // Everything else is buffered by now or arrives later; either way it comes in order.
    port.ContinueReceive();
    ASSERT_TRUE(got.WaitFor([&] { return got.bytes.size() == 256; }));
    EXPECT_EQ(got.bytes, all);
    port.SendBuffer(all.data(), all.size());
    port.Send(std::string("\r\n\x11\x13", 4));
    // 260 is the 256 bytes plus the four-byte string.
    Bytes echo = pty.Read(260);
    all.insert(all.end(), {'\r', '\n', 0x11, 0x13});
    EXPECT_EQ(echo, all);
    EXPECT_TRUE(pty.Quiet(50));  // no echo of what the port received
}

// A frame goes to the driver from the sender's thread while nothing is queued; what the driver
// cannot take waits in the line's queue, and later sends line up behind it, never before it.
TEST(CommPort, SendsBeyondWhatTheDriverTakesArriveInOrderWithoutWaiting) {
    PtyPair pty;
    runtime::TThreadManager manager("TestPorts");
    TCommPort port;
    port.PortName = pty.Path();
    port.OpenPort(manager);
    Bytes all;
    // 8 × 40000 = 320000 bytes, more than the pseudo-terminal buffers while nobody reads, so most
    // of it must wait in the port's queue.
    for (int chunk = 0; chunk < 8; ++chunk) {
        Bytes piece(40000);
        // The pattern runs on across chunks. Since 40000 mod 251 is 91, a dropped, repeated or
        // reordered chunk breaks it.
        for (size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<uint8_t>((all.size() + i) % 251);
        // Returns although nobody reads the other side yet.
        port.SendBuffer(piece.data(), piece.size());
        all.insert(all.end(), piece.begin(), piece.end());
    }
    // Sent after the queued data, so it must arrive last rather than overtake it.
    port.Send(std::string("\xA5\x01\x10\x10", 4));
    all.insert(all.end(), {0xA5, 0x01, 0x10, 0x10});
    // Allows 20 s for all 320004 bytes; a short result fails the size check first.
    Bytes got = pty.Read(all.size(), 20000);
    ASSERT_EQ(got.size(), all.size());
    // Using EXPECT_TRUE keeps a failure from printing both large vectors.
    EXPECT_TRUE(got == all);
    port.ClosePort();
}

TEST(CommPort, PausedReceptionLeavesBytesQueuedUntilResumed) {
    PtyPair pty;
    runtime::TThreadManager manager("TestPorts");
    Collector got;
    TCommPort port;
    port.PortName = pty.Path();
    port.OnReceive = [&](const uint8_t* d, size_t n, uint8_t& wanted, bool& paused) {
        std::lock_guard guard(got.lock);
        got.bytes.insert(got.bytes.end(), d, d + n);
        got.pieces.push_back(n);
        wanted = 10;
        // Pausing after every piece makes each ContinueReceive release exactly one piece.
        paused = true;
        got.changed.notify_all();
    };
    port.OpenPort(manager);
    pty.Write(Bytes(1, 'a'));
    ASSERT_TRUE(got.WaitFor([&] { return got.bytes.size() == 1; }));
    // These 25 bytes arrive while reception is paused and stay queued in the port.
    pty.Write(Bytes(25, 'b'));
    // Each resume yields exactly one piece of at most 10 bytes: 10, 10, 5.
    for (size_t expected : {10u, 10u, 5u}) {
        size_t before = got.pieces.size();
        port.ContinueReceive();
        ASSERT_TRUE(got.WaitFor([&] { return got.pieces.size() == before + 1; }));
        // The callback writes pieces under this lock.
        std::lock_guard guard(got.lock);
        EXPECT_EQ(got.pieces.back(), expected);
    }
}

struct HangUpReports {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> lines;
    // Diagnostic sink: the user pointer carries the HangUpReports. Each report line is stored and
    // waiters are woken.
    static void Sink(std::string_view text, void* user) {
        auto* self = static_cast<HangUpReports*>(user);
        std::lock_guard guard(self->lock);
        self->lines.emplace_back(text);
        self->changed.notify_all();
    }
};

TEST(CommPort, OtherSideClosingIsReportedOnce) {
    HangUpReports reports;
    // Installed before the port opens so the hang-up report is captured. It is cleared after the
    // inner scope, once the port, manager and pseudo-terminal are gone.
    platform::SetDiagnosticSink(&HangUpReports::Sink, &reports);
    {
        PtyPair pty;
        runtime::TThreadManager manager("TestPorts");
        TCommPort port;
        port.PortName = pty.Path();
        port.OpenPort(manager);
        // Closing the master side hangs up the slave side the port holds.
        pty.CloseMaster();
        std::unique_lock guard(reports.lock);
        ASSERT_TRUE(reports.changed.wait_for(guard, std::chrono::seconds(5), [&] { return !reports.lines.empty(); }));
        EXPECT_EQ(reports.lines[0], "TCommPort: port " + pty.Path() + " was closed by the other side");
        // Released so that a second report, if one came, could still be stored and then counted
        // below.
        guard.unlock();
        EXPECT_TRUE(port.HungUp());
        // No spinning and no second report: the descriptor has left the manager's wait.
        EXPECT_LT(tarvik::testing::ProcessCpuTimeOverSpinWindow(), tarvik::testing::kSpinLimit) << "a thread spins";
        guard.lock();
        EXPECT_EQ(reports.lines.size(), 1u);
    }
    platform::SetDiagnosticSink(nullptr, nullptr);
}

class CommDriverTest : public ::testing::Test {
protected:
    CommDriverTest() {
        // The driver comes from the manager. Settings must be given before Open, as
        // ConfigurationIsRefusedWhileOpen shows.
        driver = manager.NewDriver();
        driver->SetPortName(pty.Path());
        // Counts finished requests under lock and wakes WaitCompletions.
        driver->OnComplete = [this](TCommDriver&) {
            std::lock_guard guard(lock);
            ++completions;
            changed.notify_all();
        };
        driver->Open();
    }
    // True once at least n requests have completed, false after 5 s.
    bool WaitCompletions(int n) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(5), [&] { return completions >= n; });
    }
    PtyPair pty;
    TCommPortManager manager;
    std::unique_ptr<TCommDriver> driver;
    std::mutex lock;
    std::condition_variable changed;
    int completions = 0;
};

TEST_F(CommDriverTest, ReceiveUntilStopsAtTheStopByteAndKeepsTheRest) {
    uint8_t buffer[16] = {};
    // Stop byte 13 and room for 16: the request ends at the stop byte, which StopValue reports but
    // which is neither stored nor counted.
    driver->ReceiveUntil(buffer, 13, sizeof buffer);
    pty.Write({'A', 'B', 13, 'C'});
    ASSERT_TRUE(WaitCompletions(1));
    EXPECT_EQ(driver->Received(), 2u);
    EXPECT_EQ(driver->StopValue(), 13);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "AB");
    // "C" waited (the pending byte, the port paused); the next request starts with it.
    uint8_t rest[2] = {};
    // Room for 2 and no stop byte in C and D, so it ends on the count and StopValue reads 0.
    driver->ReceiveUntil(rest, 13, 2);
    pty.Write({'D', 'E'});
    ASSERT_TRUE(WaitCompletions(2));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rest), 2), "CD");
    EXPECT_EQ(driver->StopValue(), 0);
    // "E" is pending now; a count request takes it too.
    driver->ReceiveCount(rest, 1);
    ASSERT_TRUE(WaitCompletions(3));
    EXPECT_EQ(rest[0], 'E');
}

TEST_F(CommDriverTest, CountRequestsAcrossPiecesAndAtOnce) {
    uint8_t buffer[300] = {};
    // A zero count completes during the call, so completions can be read here without waiting.
    driver->ReceiveCount(buffer, 0);
    EXPECT_EQ(completions, 1);  // ended at once, on this thread
    EXPECT_TRUE(driver->Done());
    driver->ReceiveCount(buffer, 300);
    Bytes data;
    // i * 13 wraps modulo 256 into varied byte values.
    for (int i = 0; i < 300; ++i) data.push_back(static_cast<uint8_t>(i * 13));
    // Two writes, so the 300-byte request is filled across pieces.
    pty.Write(Bytes(data.begin(), data.begin() + 100));
    pty.Write(Bytes(data.begin() + 100, data.end()));
    ASSERT_TRUE(WaitCompletions(2));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer));
    driver->SendBuffer("!", 1);
    EXPECT_EQ(pty.Read(1), Bytes{'!'});
}

TEST_F(CommDriverTest, ConfigurationIsRefusedWhileOpen) {
    EXPECT_EQ(Expect([&] { driver->SetBaudRate(19200); }),
              "TCommDriver: configuration not allowed when port is open");
    EXPECT_EQ(Expect([&] { driver->SetPortName("COM2"); }),
              "TCommDriver: configuration not allowed when port is open");
    // Once the driver is closed, configuration is accepted again.
    driver->Close();
    driver->SetBaudRate(19200);
    // A driver without a thread manager is refused at construction.
    EXPECT_EQ(Expect([] { TCommDriver d(nullptr); }), "Internal Error: ThreadManager not assigned");
    EXPECT_EQ(manager.Manager().Name(), "CommPortManager");
}

}  // namespace
}  // namespace tarvik::links
