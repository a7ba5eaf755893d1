// Link benchmark: word and block reads through the Talk server against tarvik-sim with wire
// pacing (efficiency against the time the bytes need on the wire), and without pacing the
// round trips per second of the whole server stack against a bare loop on the same port.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <iomanip>
#include <iostream>
#include <stdexcept>
#include <mutex>
#include <string>
#include <vector>

#include "support/bench_args.h"
#include "support/bench_sim.h"
#include "links/port_names.h"
#include "links/rs/rs_driver.h"
#include "links/server/talk_server.h"
#include "runtime/message.h"
#include "runtime/message_node.h"
#include "runtime/message_text.h"
#include "runtime/queue.h"
#include "runtime/runtime.h"

namespace {

using Clock = std::chrono::steady_clock;
using Sim = tarvik::bench::BenchSim;
namespace rt = tarvik::runtime;
namespace links = tarvik::links;

// Sends one telegram at a time through a runtime message node and blocks until an answer arrives.
// The node's event callback and Ask meet only through lock_, cv_ and answers_, so Ask takes the
// front answer as its own. This holds only while a single request is outstanding.
class Client {
public:
    Client() {
        // The callback only queues the message and wakes the waiting Ask. Reading the message and
        // releasing it are left to Ask.
        node_.OnMsgEvent = [this](rt::TMxMessage* m) {
            std::lock_guard g(lock_);
            answers_.push_back(m);
            cv_.notify_all();
        };
        node_.LogOn(rt::MxMessageDispatcher(), 0);
    }
    // Sends one line and returns the answer's status field.
    std::string Ask(uint16_t node, const std::vector<std::string>& line) {
        rt::TMessageWriter w;
        w.NewMessage();
        w.PutCommand(line[0]);
        for (size_t i = 1; i < line.size(); ++i) w.PutParameter(line[i]);
        w.Message()->SetDestination(node, 0, 5);
        node_.SendMessage(w.Message());
        std::unique_lock g(lock_);
        // The predicate guards against spurious wakeups. An answer queued before the wait began is
        // found at once, with no need for a notify.
        cv_.wait(g, [&] { return !answers_.empty(); });
        rt::TMxMessage* m = answers_.front();
        answers_.pop_front();
        // The lock is dropped before the answer is parsed, so the callback can queue the next
        // answer meanwhile.
        g.unlock();
        rt::TMessageReader r;
        r.SetMessage(m);
        std::string command, status;
        r.GetCommand(command);
        // The first parameter after the command is the status. Run treats "0" as success.
        r.GetParameter(status);
        r.ReleaseMessage();
        return status;
    }

private:
    rt::TMxMessageNode node_;
    std::mutex lock_;
    std::condition_variable cv_;
    std::deque<rt::TMxMessage*> answers_;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Pairs the Talk server with a client. COM1 is mapped to the simulator's path before the RS driver
// is added for it, and the port is opened through the server's command queue.
struct Stack {
    links::TTalkServer server;
    Client client;
    explicit Stack(const std::string& path, uint32_t baud) {
        links::ProcessPortNames().SetPath("COM1", path);
        server.AddPort("COM1", std::make_unique<links::TRsDriver>(1, baud));
        // The status of this answer is not examined.
        client.Ask(server.CommandQueue().Node()->Address(), {"OpenDevice", "COM1", "0", "5"});
    }
    // Seconds per round trip of `line`, over `n` round trips.
    double Run(const std::vector<std::string>& line, int n) {
        // Timed requests go to the request queue's node, while OpenDevice went to the command
        // queue's.
        uint16_t node = server.RequestQueue().Node()->Address();
        auto start = Clock::now();
        for (int i = 0; i < n; ++i)
            if (client.Ask(node, line) != "0") throw std::runtime_error("request failed");
        return Seconds(Clock::now() - start) / n;
    }
};

std::vector<std::string> WordRead() { return {"2", "0", "5", "10", "0", "0", "0", "0"}; }
std::vector<std::string> BlockRead() { return {"4", "0", "6", "30", "0", "0", "0", "0", "FD"}; }

// The bare loop: frames written and read straight on the port, no server in between.
double BareRoundTrip(const std::string& path, int n) {
    // Raw mode keeps the terminal layer from translating or buffering the frame bytes.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    // Eight bytes out and seven back, the same counts the ideal in Bench uses for a word read.
    const uint8_t frame[] = {0xA5, 5, 0x10, 0x10, 0, 0, 0, 0};
    auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        if (write(fd, frame, sizeof frame) != sizeof frame) throw std::runtime_error("write");
        size_t got = 0;
        uint8_t buf[16];
        while (got < 7) {
            // Asks for only the bytes still missing, since read may return fewer. It never takes
            // bytes beyond this answer.
            ssize_t r = read(fd, buf, 7 - got);
            if (r <= 0) throw std::runtime_error("read");
            got += static_cast<size_t>(r);
        }
    }
    // Closing the port stays outside the timed span.
    double s = Seconds(Clock::now() - start) / n;
    close(fd);
    return s;
}

}  // namespace

int Bench(const tarvik::bench::BenchArgs& args) {
    const int words = static_cast<int>(args.Size(0, 200, 10));
    const int blocks = static_cast<int>(args.Size(1, 20, 2));
    const int trips = static_cast<int>(args.Size(2, 2000, 50));
    const uint32_t baud = 38400;
    const double byte_s = 10.0 / baud, turnaround_s = 0.0005;
    // Declared before both scopes, so the runtime outlives every simulator and stack built below.
    rt::TMxRuntime runtime;
    std::cout << std::fixed << std::setprecision(3);
    double word_eff, block_eff;
    {
        Sim sim({"--pace", "--baud", std::to_string(baud)});
        // Declared after sim, so the stack is torn down while the simulator is still running.
        Stack stack(sim.path, baud);
        // The ideal: the frame bytes on the wire both ways plus the controller's turnaround.
        double word_wire = (8 + 7) * byte_s + turnaround_s, block_wire = (9 + 258) * byte_s + turnaround_s;
        double word = stack.Run(WordRead(), words), block = stack.Run(BlockRead(), blocks);
        // Efficiency is the ideal over the measured time. A word read measured at 5 ms gives 4.406
        // / 5 = 0.881, which misses the 0.90 goal.
        word_eff = word_wire / word;
        block_eff = block_wire / block;
        std::cout << "word read at 38400 baud: " << word * 1000 << " ms (wire " << word_wire * 1000
                  << " ms), efficiency " << word_eff << " (goal >= 0.90)\n";
        std::cout << "block read of 253 bytes at 38400 baud: " << block * 1000 << " ms (wire "
                  << block_wire * 1000 << " ms), efficiency " << block_eff << " (goal >= 0.95)\n";
    }
    {
        Sim sim({});
        // The bare loop closes its descriptor before the Stack opens the same port, so the two
        // never hold it together.
        double bare = BareRoundTrip(sim.path, trips);
        Stack stack(sim.path, baud);
        double ours = stack.Run(WordRead(), trips);
        // Overhead is the per-trip difference, for example 0.250 ms for the server against 0.200
        // ms bare, which gives 50 us per telegram.
        std::cout << "unpaced round trips: server " << 1 / ours << "/s, bare loop " << 1 / bare
                  << "/s, ratio " << bare / ours << ", host overhead " << (ours - bare) * 1e6
                  << " us per telegram\n";
    }
    // Both efficiencies must meet their goals, although the summary line shows only the block
    // figure.
    bool ok = word_eff >= 0.90 && block_eff >= 0.95;
    std::cout << "link: " << block_eff << " (goal >= 0.95)\n";
    return args.Status(ok);
}

int main(int argc, char** argv) {
    try {
        return Bench(tarvik::bench::BenchArgs(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "bench_link: " << e.what() << "\n";
        return 2;
    }
}
