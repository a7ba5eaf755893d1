// The Talk server end to end against tarvik-sim in its own process, and its parts in isolation.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "debuglog/debug_manager.h"
#include "links/link_status.h"
#include "links/port_names.h"
#include "links/rs/rs_driver.h"
#include "links/rs/rs_framing.h"
#include "links/server/talk_server.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "runtime/message.h"
#include "runtime/message_node.h"
#include "runtime/message_text.h"
#include "runtime/queue.h"
#include "runtime/runtime.h"
#include "sim/sim_process.h"
#include "pty_pair.h"
#include "support/short_response_time.h"

namespace tarvik::links {
namespace {

using Lines = std::vector<std::vector<std::string>>;

// A requester: its own node; answers are read back as lines of fields.
class Client {
public:
    Client() {
        node_.OnMsgEvent = [this](runtime::TMxMessage* m) {
            std::lock_guard guard(lock_);
            (m->Kind == kListenerKind ? unsolicited_ : answers_).push_back(m);
            changed_.notify_all();
        };
        node_.LogOn(runtime::MxMessageDispatcher(), 0);
    }
    ~Client() {
        for (auto* m : answers_) runtime::MxReleaseMessage(m);
        for (auto* m : unsolicited_) runtime::MxReleaseMessage(m);
    }
    // Devices are opened with this listener kind; requests use another, so the two never mix.
    static constexpr uint8_t kListenerKind = 5;
    void Send(uint16_t node, const Lines& lines, uint8_t kind = 3) {
        runtime::TMessageWriter writer;
        writer.NewMessage();
        for (const auto& line : lines) {
            writer.PutCommand(line[0]);
            for (size_t i = 1; i < line.size(); ++i) writer.PutParameter(line[i]);
        }
        writer.Message()->SetDestination(node, 0, kind);
        node_.SendMessage(writer.Message());
    }
    // The next unsolicited frame: the message's kind and its bytes.
    std::pair<uint8_t, std::string> NextUnsolicited(int timeout_ms = 10000) {
        runtime::TMxMessage* m = Take(unsolicited_, timeout_ms);
        if (!m) return {0, "no answer"};
        std::pair<uint8_t, std::string> raw{m->Kind, m->GetText()};
        runtime::MxReleaseMessage(m);
        return raw;
    }
    Lines Next(int timeout_ms = 10000) {
        runtime::TMxMessage* m = Take(answers_, timeout_ms);
        if (!m) return {{"no answer"}};
        Lines lines;
        runtime::TMessageReader reader;
        reader.SetMessage(m);
        std::string s;
        while (reader.GetCommand(s)) {
            lines.push_back({s});
            while (reader.GetParameter(s)) lines.back().push_back(s);
        }
        reader.ReleaseMessage();
        return lines;
    }

private:
    runtime::TMxMessage* Take(std::deque<runtime::TMxMessage*>& from, int timeout_ms) {
        std::unique_lock guard(lock_);
        if (!changed_.wait_for(guard, std::chrono::milliseconds(timeout_ms), [&] { return !from.empty(); }))
            return nullptr;
        runtime::TMxMessage* m = from.front();
        from.pop_front();
        return m;
    }

    runtime::TMxMessageNode node_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<runtime::TMxMessage*> answers_;
    std::deque<runtime::TMxMessage*> unsolicited_;
};

class TalkServerTest : public ::testing::Test {
protected:
    void Start(std::vector<std::string> sim_args = {}) {
        dir_ = std::filesystem::temp_directory_path() / ("tarvik-talk-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        sim_args.insert(sim_args.end(), {"--transcript", (dir_ / "t.txt").string()});
        sim_ = std::make_unique<sim::SimProcess>(sim_args);
        ProcessPortNames().SetPath("COM1", sim_->Path());
        server_->AddPort("COM1", std::make_unique<TRsDriver>(1, 38400));
        server_->AddPort("COM2", std::make_unique<TRsDriver>(2, 38400));
        server_->SetTrace([this](uint32_t code, const std::string& text) {
            std::lock_guard guard(trace_lock_);
            traces_.emplace_back(code, text);
            trace_changed_.notify_all();
        });
        client_.Send(CommandNode(), {{"OpenDevice", "COM1", "0", "5"}});
        ASSERT_EQ(client_.Next(), (Lines{{"OpenDevice", "OK", "0"}}));
    }
    ~TalkServerTest() override {
        server_.reset();
        sim_.reset();
        std::filesystem::remove_all(dir_);
        ProcessPortNames().SetPath("COM1", "/dev/ttyS0");
    }
    void WaitTrace(uint32_t code) {
        std::unique_lock guard(trace_lock_);
        ASSERT_TRUE(trace_changed_.wait_for(guard, std::chrono::seconds(5), [&] {
            for (auto& t : traces_)
                if (t.first == code) return true;
            return false;
        }));
    }
    uint16_t RequestNode() { return server_->RequestQueue().Node()->Address(); }
    uint16_t CommandNode() { return server_->CommandQueue().Node()->Address(); }
    Lines Ask(const Lines& lines) {
        client_.Send(RequestNode(), lines);
        return client_.Next();
    }
    std::vector<std::string> Transcript() {
        std::ifstream in(dir_ / "t.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
        return lines;
    }

    runtime::TMxRuntime runtime_;
    std::unique_ptr<TTalkServer> server_ = std::make_unique<TTalkServer>();
    Client client_;
    std::unique_ptr<sim::SimProcess> sim_;
    std::filesystem::path dir_;
    std::mutex trace_lock_;
    std::condition_variable trace_changed_;
    std::vector<std::pair<uint32_t, std::string>> traces_;
};

TEST_F(TalkServerTest, MemoryTelegramsTravelThroughTheWholeStack) {
    Start();
    Lines answer = Ask({{"3", "0", "7", "11", "10", "0", "0", "0", "CD", "AB"},
                        {"2", "0", "5", "10", "10", "0", "0", "0"},
                        {"4", "0", "6", "30", "0", "0", "0", "0", "FD"}});
    ASSERT_EQ(answer.size(), 3u);
    EXPECT_EQ(answer[0], (std::vector<std::string>{"3", "0", "2", "11", "0"}));
    EXPECT_EQ(answer[1], (std::vector<std::string>{"2", "0", "4", "10", "0", "CD", "AB"}));
    EXPECT_EQ(answer[2].size(), 3u + 255);
    EXPECT_EQ(answer[2][2], "FF");
    // Controller errors pass through; telegram 0 is served like any other.
    EXPECT_EQ(Ask({{"6", "0", "1", "7E"}, {"6", "0", "1", "0"}}),
              (Lines{{"6", "2"}, {"6", "0", "2", "0", "0"}}));
    auto transcript = Transcript();
    ASSERT_GE(transcript.size(), 2u);
    EXPECT_EQ(transcript[0], "in 11 10 00 00 00 CD AB");
    EXPECT_EQ(transcript[1], "out 11 00");
}

// A port driver whose transmission fails: the actor's step raises while it holds the device.
class FailingDriver final : public TPortDriver {
public:
    FailingDriver() : TPortDriver(1, "Failing") {}
    uint8_t SendFrame(uint32_t, const Telegram&) override { throw Exception("the port broke"); }
};

TEST_F(TalkServerTest, AFailingStepAnswersBFAndTheActorsKeepServing) {
    Start();
    server_->AddPort("COM3", std::make_unique<FailingDriver>());
    client_.Send(CommandNode(), {{"OpenDevice", "COM3", "0", "5"}});
    ASSERT_EQ(client_.Next(), (Lines{{"OpenDevice", "OK", "1"}}));
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(Ask({{"7", "1", "5", "10", "0", "0", "0", "0"}}), (Lines{{"7", "BF"}})) << round;
    // The device was released each time, and every actor still serves the working device.
    EXPECT_EQ(Ask({{"2", "0", "5", "10", "10", "0", "0", "0"}}).at(0).at(1), "0");
}

TEST_F(TalkServerTest, MalformedLinesAndUnknownDevicesNeverReachTheWire) {
    Start();
    EXPECT_EQ(Ask({{"2", "7", "5", "10", "0", "0", "0", "0"},   // no device 7
                   {"2", "0", "5", "10", "0", "0", "0"},        // a byte missing
                   {"2", "0", "2", "10", "XY"},                 // not hexadecimal
                   {"2", "0", "0"},                             // no bytes
                   {"2", "0", "100", "10"},                     // more than 255
                   {"2", "0", "1", "10", "0"},                  // a byte too many
                   {"ZZ", "0", "1", "10"}}),
              (Lines{{"2", "B0"}, {"2", "B1"}, {"2", "B1"}, {"2", "B1"}, {"2", "B1"}, {"2", "B1"}, {"ZZ", "B1"}}));
    EXPECT_TRUE(Transcript().empty());
}

TEST_F(TalkServerTest, CommandMessages) {
    Start();
    struct Case { std::vector<std::string> request; std::vector<std::string> answer; };
    const Case cases[] = {
        {{"OpenDevice", "COM1", "0", "5"}, {"OpenDevice", "ERROR", "TalkServer: port COM1 is occupied"}},
        {{"OpenDevice", "COM9", "0", "5"}, {"OpenDevice", "ERROR", "TalkServer: port COM9 is unknown"}},
        {{"OpenDevice", "COM1:1", "0", "5"}, {"OpenDevice", "ERROR", "TalkServer: index 1 at port 'COM1' is out of range"}},
        {{"OpenDevice", "COM1:0", "0", "5"}, {"OpenDevice", "ERROR", "TalkServer: index 0 at port 'COM1' is already attached"}},
        {{"Reset"}, {"Reset", "ERROR", "unknown command"}},
        {{"CloseDevice", "5"}, {"CloseDevice", "OK"}},
    };
    for (const Case& c : cases) {
        client_.Send(CommandNode(), {c.request});
        EXPECT_EQ(client_.Next(), (Lines{c.answer}));
    }
    ProcessPortNames().SetPath("COM2", "/nonexistent/tty");
    client_.Send(CommandNode(), {{"OpenDevice", "COM2", "0", "5"}});
    EXPECT_EQ(client_.Next(), (Lines{{"OpenDevice", "ERROR", "Port COM2 could not be opened!"}}));
    ProcessPortNames().SetPath("COM2", "/dev/ttyS1");
    client_.Send(CommandNode(), {{"CloseDevice", "0"}});
    EXPECT_EQ(client_.Next(), (Lines{{"CloseDevice", "OK"}}));
    EXPECT_EQ(Ask({{"2", "0", "5", "10", "0", "0", "0", "0"}}), (Lines{{"2", "B0"}}));
    // The port was closed with its device: it opens again, as a new device index.
    client_.Send(CommandNode(), {{"OpenDevice", "COM1", "0", "5"}});
    EXPECT_EQ(client_.Next(), (Lines{{"OpenDevice", "OK", "1"}}));
    EXPECT_EQ(Ask({{"2", "1", "5", "10", "0", "0", "0", "0"}}), (Lines{{"2", "0", "4", "10", "0", "0", "0"}}));
}

TEST_F(TalkServerTest, NoAnswerGivesB2AfterTheResponseTimeWithOneFrameSent) {
    EXPECT_EQ(server_->ResponseTime(), kResponseTimeMs);
    server_->SetResponseTime(tarvik::testing::kShortResponseTimeMs);
    Start({"--faults", "silent=1"});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask({{"2", "0", "5", "10", "0", "0", "0", "0"}}), (Lines{{"2", "B2"}}));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, tarvik::testing::kShortResponseTimeMs - 50);
    EXPECT_LT(ms, tarvik::testing::kShortResponseTimeMs + 1500);
    EXPECT_EQ(Transcript(), (std::vector<std::string>{"in 10 00 00 00 00"}));
}

TEST_F(TalkServerTest, ClosingADeviceInUseAnswersItsHolderAndWaitersAtOnceAndTheCloseWhenThePortIsFree) {
    Start({"--faults", "silent=1"});
    auto start = std::chrono::steady_clock::now();
    client_.Send(RequestNode(), {{"2", "0", "5", "10", "0", "0", "0", "0"}});  // holds the device
    WaitTrace(256 + 0x10);                                                     // ... and is on the wire
    client_.Send(RequestNode(), {{"3", "0", "5", "10", "0", "0", "0", "0"}});  // waits for it
    client_.Send(CommandNode(), {{"CloseDevice", "0"}});
    std::vector<Lines> answers;
    for (int i = 0; i < 3; ++i) answers.push_back(client_.Next());
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<Lines>{{{"2", "B0"}}, {{"3", "B0"}}, {{"CloseDevice", "OK"}}}));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, kResponseTimeMs);
    EXPECT_EQ(Ask({{"4", "0", "5", "10", "0", "0", "0", "0"}}), (Lines{{"4", "B0"}}));
    // Opened again at once: the port was free when the close was answered.
    client_.Send(CommandNode(), {{"OpenDevice", "COM1", "0", "5"}});
    EXPECT_EQ(client_.Next(), (Lines{{"OpenDevice", "OK", "1"}}));
}

TEST_F(TalkServerTest, UnsolicitedFramesGoToTheListenerAsKindFive) {
    // The controller reports 7E 00 just before each answer, in the same write.
    Start({"--faults", "push=7E:1"});
    EXPECT_EQ(Ask({{"2", "0", "5", "10", "0", "0", "0", "0"}}), (Lines{{"2", "0", "4", "10", "0", "0", "0"}}));
    // The listener is the node that opened the device; the frame comes as its bytes.
    EXPECT_EQ(client_.NextUnsolicited(), (std::pair<uint8_t, std::string>{5, std::string("\x7E\x00", 2)}));
}

TEST_F(TalkServerTest, AResponseWithoutStatusIsMalformed) {
    Start({"--faults", "short=10"});
    EXPECT_EQ(Ask({{"2", "0", "5", "10", "0", "0", "0", "0"}, {"3", "0", "1", "2"}}),
              (Lines{{"2", "B1"}, {"3", "0", "2", "2", "0"}}));
}

TEST_F(TalkServerTest, ALineAfterATelegramWithCommandByteZeroIsServed) {
    Start();
    EXPECT_EQ(Ask({{"1", "0", "1", "0"}, {"2", "0", "5", "10", "0", "0", "0", "0"}, {"1", "0", "1", "0"}}),
              (Lines{{"1", "0", "2", "0", "0"}, {"2", "0", "4", "10", "0", "0", "0"}, {"1", "0", "2", "0", "0"}}));
}

TEST_F(TalkServerTest, ABadChecksumEndsAsB2AndIsCountedAndLogged) {
    server_->SetResponseTime(tarvik::testing::kShortResponseTimeMs);
    Start({"--faults", "badsum=1"});
    EXPECT_EQ(Ask({{"2", "0", "5", "10", "0", "0", "0", "0"}}), (Lines{{"2", "B2"}}));
    WaitTrace(kTraceWarning);
    std::lock_guard guard(trace_lock_);
    EXPECT_EQ(traces_.back(),
              (std::pair<uint32_t, std::string>{kTraceWarning, "***WARNING: COM1 - Rx: frame with a bad checksum dropped (1 so far)"}));
}

// A controller that answers every telegram twice at once, numbering its answers: the copy is in
// the actor's response queue before the actor takes the first.
class AnswerTwiceDriver final : public TPortDriver {
public:
    AnswerTwiceDriver() : TPortDriver(1, "Twice") {}
    uint8_t SendFrame(uint32_t, const Telegram& telegram) override {
        Telegram answer{telegram[0], 0, static_cast<char>(++answers_)};
        Deliver(0, answer);
        Deliver(0, answer);
        return kStatusOk;
    }

private:
    uint8_t answers_ = 0;
};

TEST_F(TalkServerTest, AStaleResponseIsDrainedBeforeTheNextSend) {
    Start();
    server_->AddPort("COM3", std::make_unique<AnswerTwiceDriver>());
    client_.Send(CommandNode(), {{"OpenDevice", "COM3", "0", "5"}});
    ASSERT_EQ(client_.Next(), (Lines{{"OpenDevice", "OK", "1"}}));
    EXPECT_EQ(Ask({{"2", "1", "1", "10"}, {"2", "1", "1", "10"}, {"3", "1", "1", "10"}}),
              (Lines{{"2", "0", "3", "10", "0", "1"}, {"2", "0", "3", "10", "0", "2"}, {"3", "0", "3", "10", "0", "3"}}));
}

// A controller that sends an answer twice, or a frame of its own just ahead of it, in one write:
// the copy is still in the line's buffer, or half read, when the next request queued on the
// device goes out. It must never answer that request.
class FaultyControllerTest : public TalkServerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FaultyControllerTest, AFrameThatIsNotTheAnswerIsNeverTakenForIt) {
    Start({"--faults", GetParam()});
    constexpr int kWords = 24;
    auto address = [](int i) { return std::vector<std::string>{HexText(static_cast<uint8_t>(4 * i)), "1", "0", "0"}; };
    auto value = [](int i) { return std::vector<std::string>{HexText(static_cast<uint8_t>(0x40 + i)), HexText(static_cast<uint8_t>(0xC0 - i))}; };
    for (int i = 0; i < kWords; ++i) {
        std::vector<std::string> write = {"3", "0", "7", "11"};
        for (auto& s : address(i)) write.push_back(s);
        for (auto& s : value(i)) write.push_back(s);
        // A silenced or corrupted write is repeated: the reads below must know every word.
        for (int attempt = 0; attempt < 5 && Ask({write}).at(0).at(1) != "0"; ++attempt) {}
    }
    int right = 0;
    for (int round = 0; round < 4; ++round) {
        // Each read its own message, so that they queue on the device and follow each other at once.
        for (int i = 0; i < kWords; ++i) {
            std::vector<std::string> read = {HexText(static_cast<uint8_t>(i + 1)), "0", "5", "10"};
            for (auto& s : address(i)) read.push_back(s);
            client_.Send(RequestNode(), {read});
        }
        for (int n = 0; n < kWords; ++n) {
            Lines answer = client_.Next();
            ASSERT_EQ(answer.size(), 1u);
            const std::vector<std::string>& line = answer[0];
            uint32_t id = 0;
            ASSERT_TRUE(ParseHexText(line.at(0), id) && id >= 1 && id <= kWords) << line.at(0);
            if (line.at(1) != "0" || line.size() != 7) continue;  // failed, or a frame without the value
            std::vector<std::string> expected = {line[0], "0", "4", "10", "0"};
            for (auto& s : value(static_cast<int>(id) - 1)) expected.push_back(s);
            EXPECT_EQ(line, expected) << "round " << round;
            ++right;
        }
    }
    // The faults hit some answers, not most.
    EXPECT_GE(right, kWords);
}

INSTANTIATE_TEST_SUITE_P(DupPushAndMixed, FaultyControllerTest,
                         ::testing::Values("dup=1", "push=10:2", "dup=3,push=10:4,badsum=41,drop=0.0005,seed=7"));

// A controller the test plays on a pseudo-terminal, opened as device 1 on COM4. Time stands
// still, so however slow the machine, no frame the test writes in two pieces meets the gap limit.
class PtyControllerTest : public TalkServerTest {
protected:
    void Open() {
        clock_.Advance(platform::SystemClock().NowMs());
        platform::Clock::Install(&clock_);
        Start();
        ProcessPortNames().SetPath("COM4", pty_.Path());
        server_->AddPort("COM4", std::make_unique<TRsDriver>(4, 38400));
        client_.Send(CommandNode(), {{"OpenDevice", "COM4", "0", "5"}});
        ASSERT_EQ(client_.Next(), (Lines{{"OpenDevice", "OK", "1"}}));
    }
    ~PtyControllerTest() override {
        server_.reset();  // the port first, so it never sees its other side go
        platform::Clock::Install(nullptr);
        ProcessPortNames().SetPath("COM4", "/dev/ttyS3");
    }
    static std::vector<uint8_t> Frame(const std::string& telegram) {
        std::string frame = RsFrameHeader(telegram) + telegram;
        return {frame.begin(), frame.end()};
    }
    static std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    bool Warned(const std::string& text) {
        std::lock_guard guard(trace_lock_);
        return std::any_of(traces_.begin(), traces_.end(), [&](const auto& t) { return t == std::pair{kTraceWarning, text}; });
    }

    testing::PtyPair pty_;
    platform::FakeClock clock_;
};

// A frame of the controller's own right behind an answer, in the same write. Whole, it has arrived
// before the next request goes out (stale); cut off, it is still being read then, and its rest
// comes after the request (late). Either way the next request takes its own answer, and only
// the late frame, which has the look of that answer, is reported.
TEST_F(PtyControllerTest, AFrameHalfReadWhenTheRequestGoesOutIsLateAndNeverItsAnswer) {
    Open();
    const std::string own("\x10\x00\xEE\xEE", 4);
    const std::vector<uint8_t> own_frame = Frame(own);
    const std::vector<uint8_t> read_word = Frame(std::string("\x10\x00\x00\x00\x00", 5));
    const std::string late_warning = "***WARNING: COM4 - Rx: 10 00 EE EE arrived while its request was sent; not taken as the answer";
    struct Case {
        const char* name;
        size_t own_bytes_first;  // of own_frame, written right behind the first answer
        bool late;
    };
    // The late case first: wherever the stale copy goes, it cannot stand for the late one.
    for (const Case& c : {Case{"late", 5, true}, Case{"stale", own_frame.size(), false}}) {
        {
            std::lock_guard guard(trace_lock_);
            traces_.clear();
        }
        // Two reads in messages of their own: they queue on the device and go out one right after the other.
        client_.Send(RequestNode(), {{"1", "1", "5", "10", "0", "0", "0", "0"}});
        client_.Send(RequestNode(), {{"2", "1", "5", "10", "0", "0", "0", "0"}});
        ASSERT_EQ(pty_.Read(read_word.size()), read_word) << c.name;
        pty_.Write(Join(Frame(std::string("\x10\x00\x11\x11", 4)),
                        {own_frame.begin(), own_frame.begin() + static_cast<ptrdiff_t>(c.own_bytes_first)}));
        ASSERT_EQ(pty_.Read(read_word.size()), read_word) << c.name;
        pty_.Write(Join({own_frame.begin() + static_cast<ptrdiff_t>(c.own_bytes_first), own_frame.end()},
                        Frame(std::string("\x10\x00\x22\x22", 4))));
        EXPECT_EQ(client_.Next(), (Lines{{"1", "0", "4", "10", "0", "11", "11"}})) << c.name;
        EXPECT_EQ(client_.Next(), (Lines{{"2", "0", "4", "10", "0", "22", "22"}})) << c.name;
        EXPECT_EQ(Warned(late_warning), c.late) << c.name;
        // The late frame is handed to the device's listener instead.
        if (c.late) {
            EXPECT_EQ(client_.NextUnsolicited(), (std::pair<uint8_t, std::string>{Client::kListenerKind, own}));
        }
    }
}

TEST_F(TalkServerTest, StillWorkingAnswersExtendTheWait) {
    // Two "still working" answers 1.5 s apart: the final one comes 3 s after the request.
    Start({"--faults", "busy=10:2,busygap=1500"});
    EXPECT_EQ(Ask({{"2", "0", "5", "10", "0", "0", "0", "0"}}), (Lines{{"2", "0", "4", "10", "0", "0", "0"}}));
    EXPECT_EQ(Transcript().size(), 4u);
}

TEST_F(TalkServerTest, RequestsForOneDeviceAreServedInArrivalOrder) {
    // Paced, so that later requests queue on the device's lock while the first is on the wire.
    Start({"--pace", "--baud", "9600"});
    for (int i = 0; i < 6; ++i)
        client_.Send(RequestNode(), {{"3", "0", "7", "11", "0", "1", "0", "0", std::to_string(i), "0"}});
    for (int i = 0; i < 6; ++i) EXPECT_EQ(client_.Next(), (Lines{{"3", "0", "2", "11", "0"}}));
    EXPECT_EQ(Ask({{"2", "0", "5", "10", "0", "1", "0", "0"}}), (Lines{{"2", "0", "4", "10", "0", "5", "0"}}));
    auto transcript = Transcript();
    ASSERT_EQ(transcript.size(), 14u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(transcript[2 * i], "in 11 00 01 00 00 0" + std::to_string(i) + " 00");
        EXPECT_EQ(transcript[2 * i + 1], "out 11 00");
    }
}

TEST_F(TalkServerTest, DevicesOnDifferentPortsAreServedInParallel) {
    // At 2400 baud a block read takes 1.1 s on the wire; two in turn would take 2.2 s.
    Start({"--pace", "--baud", "2400"});
    sim::SimProcess second({"--pace", "--baud", "2400"});
    ProcessPortNames().SetPath("COM2", second.Path());
    client_.Send(CommandNode(), {{"OpenDevice", "COM2", "0", "5"}});
    ASSERT_EQ(client_.Next(), (Lines{{"OpenDevice", "OK", "1"}}));
    auto start = std::chrono::steady_clock::now();
    client_.Send(RequestNode(), {{"4", "0", "6", "30", "0", "0", "0", "0", "FD"}});
    client_.Send(RequestNode(), {{"4", "1", "6", "30", "0", "0", "0", "0", "FD"}});
    EXPECT_EQ(client_.Next()[0][1], "0");
    EXPECT_EQ(client_.Next()[0][1], "0");
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 1100);
    EXPECT_LT(ms, 1900);
    client_.Send(CommandNode(), {{"CloseDevice", "1"}});
    EXPECT_EQ(client_.Next(), (Lines{{"CloseDevice", "OK"}}));
    ProcessPortNames().SetPath("COM2", "/dev/ttyS1");
}

TEST_F(TalkServerTest, TracesOnChannelOne) {
    Start();
    Ask({{"6", "0", "2", "5", "1"}, {"6", "0", "3", "5", "3", "0"}});
    std::lock_guard guard(trace_lock_);
    std::vector<std::pair<uint32_t, std::string>> expected = {
        {261, "COM1 - Tx: 05 01 "}, {517, "COM1 - Rx: 05 02 "}, {517, "COM1 - Rx: 05 02 "}};
    EXPECT_EQ(traces_, expected);
}

TEST(TalkServerSetup, OpensTraceChannelOneAndKeepsItsPortTable) {
    debuglog::TDebugManager debug;
    runtime::TMxRuntime runtime;
    TTalkServer server;
    EXPECT_TRUE(debug.IsOpen(1));
    EXPECT_TRUE(server.AddPort("COM1", std::make_unique<TRsDriver>(1, 38400)));
    EXPECT_FALSE(server.AddPort("COM1", std::make_unique<TRsDriver>(1, 38400)));
    EXPECT_EQ(server.PortCount(), 1u);
    EXPECT_EQ(server.PortTypeName("COM1"), "Generic");
    EXPECT_EQ(server.PortTypeName("COM2"), "");
    EXPECT_TRUE(server.SetPortBaudRate("COM1", 115200));
    EXPECT_FALSE(server.SetPortBaudRate("COM2", 115200));
    auto address = CurrentTalkServerAddress();
    ASSERT_TRUE(address);
    EXPECT_EQ(address->request_node, server.RequestQueue().Node()->Address());
    EXPECT_EQ(address->command_node, server.CommandQueue().Node()->Address());
    EXPECT_EQ(address->domain, kLocalTalkDomain);
    server.AddSerialPorts(19200);
    EXPECT_EQ(server.PortCount(), 8u);
    EXPECT_EQ(server.PortName(7), "COM8");
}

TEST(TalkServerSetup, PublishesItsAddressOnlyWhileItExists) {
    runtime::TMxRuntime runtime;
    EXPECT_FALSE(CurrentTalkServerAddress());
    { TTalkServer server; EXPECT_TRUE(CurrentTalkServerAddress()); }
    EXPECT_FALSE(CurrentTalkServerAddress());
}

TEST_F(TalkServerTest, ADevicePathIsAPortOfItsOwn) {
    Start();
    sim::SimProcess second({});
    client_.Send(CommandNode(), {{"OpenDevice", second.Path(), "0", "5"}});
    ASSERT_EQ(client_.Next(), (Lines{{"OpenDevice", "OK", "1"}}));
    EXPECT_EQ(server_->PortTypeName(second.Path()), "Generic");
    EXPECT_EQ(Ask({{"2", "1", "5", "10", "0", "0", "0", "0"}}), (Lines{{"2", "0", "4", "10", "0", "0", "0"}}));
    client_.Send(CommandNode(), {{"OpenDevice", "/nonexistent/tty", "0", "5"}});
    EXPECT_EQ(client_.Next(), (Lines{{"OpenDevice", "ERROR", "Port /nonexistent/tty could not be opened!"}}));
    client_.Send(CommandNode(), {{"CloseDevice", "1"}});
    EXPECT_EQ(client_.Next(), (Lines{{"CloseDevice", "OK"}}));
}

TEST(RsFrameReader, RebuildsFramesAndDropsBadOnes) {
    std::vector<std::string> frames;
    TRsFrameReader reader([&](const std::string& t) { frames.push_back(t); });
    uint8_t wanted = 0;
    auto feed = [&](std::vector<uint8_t> bytes, uint64_t now) { reader.Receive(bytes.data(), bytes.size(), now, wanted); };
    feed({0x00, 0x13, 0xA5, 0x03, 0x06}, 0);
    EXPECT_EQ(wanted, 3);
    feed({0x01, 0x02, 0x03}, 1);
    feed({0xA5, 0x00}, 2);                    // length 0: dropped, search again
    feed({0xA5, 0x01, 0x07, 0x06}, 3);        // wrong checksum
    feed({0xA5, 0x02, 0x05, 0x05}, 4);        // lost a byte: the gap drops it...
    feed({0xA5, 0x01, 0x09, 0x09}, 400);      // ...and the next frame is whole
    feed({0xA5, 0x01, 0x01, 0x01, 0xA5, 0x02, 0x03, 0x01}, 401);  // merged, the second split
    feed({0x02}, 402);
    EXPECT_EQ(frames, (std::vector<std::string>{std::string("\x01\x02\x03"), std::string("\x09"),
                                                std::string("\x01"), std::string("\x01\x02")}));
    EXPECT_EQ(reader.BadFrames(), 3u);
}

}  // namespace
}  // namespace tarvik::links
