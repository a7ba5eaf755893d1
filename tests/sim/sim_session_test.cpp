// The simulated controller over an in-process byte pipe: framing, answers, faults, transcript.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/exception.h"
#include "sim/wire/session.h"
#include "support/temp_dir.h"

namespace tarvik::sim {
namespace {

// Test harness that wires a Controller to a Session and captures everything the session writes:
// each write is appended to out, its due time is kept in last_due, and writes counts the calls, so
// a test can tell how many writes one request caused.
struct Pipe {
    explicit Pipe(Session::Options options = {}, Model model = DefaultModel())
        : controller(std::move(model)),
          session(controller, std::move(options),
                  [this](const Bytes& b, int64_t due) {
                      out.insert(out.end(), b.begin(), b.end());
                      last_due = due;
                      ++writes;
                  }) {}
    // Feeds raw bytes as if they had arrived at time now (microseconds; the transcript prints them
    // as milliseconds), so a test can split, merge or corrupt frames freely.
    void Send(const Bytes& bytes, int64_t now = 0) { session.Feed(bytes.data(), bytes.size(), now); }
    // Sends one telegram and returns the answer telegrams, unframed by hand.
    std::vector<Bytes> Ask(const Bytes& telegram) {
        // Clearing first means the result holds only the answers to this one telegram.
        out.clear();
        Send(EncodeFrame(telegram));
        return Unframe(out);
    }
    // Splits a captured stream into payloads using the layout 0xA5, length, checksum, payload. The
    // checksum byte is skipped here, not checked; the EXPECT at the end fails if a partial frame
    // is left over.
    static std::vector<Bytes> Unframe(const Bytes& stream) {
        std::vector<Bytes> telegrams;
        size_t i = 0;
        while (i + 3 <= stream.size()) {
            EXPECT_EQ(stream[i], 0xA5);
            size_t len = stream[i + 1];
            // The payload starts three bytes after the 0xA5, just past the checksum.
            telegrams.emplace_back(stream.begin() + i + 3, stream.begin() + i + 3 + len);
            i += 3 + len;
        }
        EXPECT_EQ(i, stream.size());
        return telegrams;
    }
    Controller controller;
    Session session;
    Bytes out;
    int64_t last_due = 0;
    int writes = 0;
};

TEST(SimFraming, AnswerFrameBytesAreExact) {
    // The checksum is the sum of the payload bytes: 1 + 2 + 3 = 6.
    EXPECT_EQ(EncodeFrame({1, 2, 3}), (Bytes{0xA5, 3, 6, 1, 2, 3}));
    Pipe pipe;
    // Payload 10 00 10 00 00 sums to 0x20; the address bytes are little-endian, so 00 10 00 00 is
    // 0x1000.
    pipe.Send({0xA5, 5, 0x20, 0x10, 0x00, 0x10, 0, 0});  // read word at 0x1000
    // Answer payload is command 0x10, status 0, then the word 00 00; the checksum 0x10 is again
    // the payload sum.
    EXPECT_EQ(pipe.out, (Bytes{0xA5, 4, 0x10, 0x10, 0, 0, 0}));
}

TEST(SimFraming, ResynchronisesAfterJunkSplitAndMergedFrames) {
    Pipe pipe;
    Bytes stream{0x00, 0x13, 0xFF};                      // junk
    // Writes the word 0x1234 (little-endian 34 12) to address 0x100, which the next frame reads
    // back.
    Bytes a = EncodeFrame({0x11, 0x00, 0x01, 0, 0, 0x34, 0x12});
    Bytes b = EncodeFrame({0x10, 0x00, 0x01, 0, 0});
    stream.insert(stream.end(), a.begin(), a.end());
    stream.insert(stream.end(), b.begin(), b.end());      // merged with a
    // Each byte goes in its own Feed call, so the session must carry partial frames across calls
    // and skip the leading junk until it sees 0xA5.
    for (uint8_t byte : stream) pipe.Send({byte});        // split to single bytes
    auto answers = Pipe::Unframe(pipe.out);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], (Bytes{0x11, 0}));
    EXPECT_EQ(answers[1], (Bytes{0x10, 0, 0x34, 0x12}));
}

TEST(SimFraming, BadFramesAreDroppedAndLogged) {
    std::ostringstream transcript;
    Session::Options options;
    options.transcript = &transcript;
    Pipe pipe(options);
    // A zero length is refused at once, as the first transcript line shows.
    pipe.Send({0xA5, 0x00}, 1000);                        // length 0
    pipe.Send({0xA5, 0x01, 0x99, 0x02}, 2000);            // wrong checksum
    pipe.Send({0xA5, 0x02, 0x02}, 3000);                  // stops half-way ...
    // The earlier partial frame is logged as bad only when this later frame arrives 250 ms after
    // it, which is why its transcript line carries time 253 and not 3.
    pipe.Send(EncodeFrame({0x02}), 3000 + 250000);        // ... and the gap drops it
    EXPECT_EQ(Pipe::Unframe(pipe.out), (std::vector<Bytes>{{0x02, 0}}));
    // Only the valid frame gets an answer; each bad frame is logged once with its raw bytes in
    // hex.
    EXPECT_EQ(transcript.str(),
              "1 bad A5 00\n2 bad A5 01 99 02\n253 bad A5 02 02\n253 in 02\n253 out 02 00\n");
}

TEST(SimController, MemoryWordsAndBlocksRoundTrip) {
    Pipe pipe;
    // Word write 0xABCD at 0x1000, then read back.
    EXPECT_EQ(pipe.Ask({0x11, 0x10, 0, 0, 0, 0xCD, 0xAB})[0], (Bytes{0x11, 0}));
    EXPECT_EQ(pipe.Ask({0x10, 0x10, 0, 0, 0})[0], (Bytes{0x10, 0, 0xCD, 0xAB}));
    Bytes write{0x31, 0x00, 0x20, 0, 0};
    // 250 data bytes (i * 7, wrapped to a byte) written as one block at 0x2000.
    for (int i = 0; i < 250; ++i) write.push_back(static_cast<uint8_t>(i * 7));
    EXPECT_EQ(pipe.Ask(write)[0], (Bytes{0x31, 0}));
    // 253 is the largest block read; the answer is command, status and 253 bytes, 255 in all,
    // which fits the one-byte frame length.
    Bytes read = pipe.Ask({0x30, 0x00, 0x20, 0, 0, 253})[0];
    ASSERT_EQ(read.size(), 255u);
    // The data of the write starts after the command and the four address bytes; in the read
    // answer it starts after command and status.
    EXPECT_TRUE(std::equal(write.begin() + 5, write.end(), read.begin() + 2));
    // Flash takes writes only through the flash commands (here past the information list).
    EXPECT_EQ(pipe.Ask({0x11, 0, 0, 0x11, 0, 1, 2})[0], (Bytes{0x11, kBadAddress}));
    // The flash write answers twice within one request: first kStillWorking, then the final status
    // 0.
    EXPECT_EQ(pipe.Ask({0x12, 0, 0, 0x11, 0, 1, 2}), (std::vector<Bytes>{{0x12, kStillWorking}, {0x12, 0}}));
    EXPECT_EQ(pipe.Ask({0x10, 0, 0, 0x11, 0})[0], (Bytes{0x10, 0, 1, 2}));
}

TEST(SimController, RefusesWhatItCannotServe) {
    struct Case { Bytes request; Bytes answer; };
    const Case cases[] = {
        {{0x10, 0, 0, 0}, {0x10, kBadLength}},                    // short address
        {{0x10, 0, 0, 0, 0, 0}, {0x10, kBadLength}},              // trailing byte
        {{0x10, 0, 0, 4, 0}, {0x10, kBadAddress}},                // the first word after RAM
        {{0x10, 0, 0, 0x0F, 0}, {0x10, kBadAddress}},             // between RAM and flash
        {{0x30, 0xFF, 0xFF, 3, 0, 4}, {0x30, kBadAddress}},       // the block crosses the end of RAM
        {{0x30, 0, 0, 0, 0, 254}, {0x30, kBadLength}},            // more than fits an answer
        {{0x30, 0, 0, 0, 0, 0}, {0x30, kBadLength}},
        {{0x31, 0, 0, 0, 0}, {0x31, kBadLength}},                 // no data
        {{0x01, 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A'},
         {0x01, kBadLength}},                                    // login text over 16
        {{0x7E}, {0x7E, kUnknownCommand}},
        {{0x00}, {0x00, 0}},
    };
    // A fresh Pipe for each case keeps one refusal from changing the state the next case sees.
    for (const Case& c : cases) {
        Pipe pipe;
        auto answers = pipe.Ask(c.request);
        ASSERT_EQ(answers.size(), 1u);
        // On failure the message names the command byte and request size, since many cases share a
        // command.
        EXPECT_EQ(answers[0], c.answer) << int(c.request[0]) << " size " << c.request.size();
    }
}

TEST(SimController, LoginGeometryAndStatus) {
    Pipe pipe;
    Bytes login{0x01};
    for (char c : std::string("SERVICE")) login.push_back(static_cast<uint8_t>(c));
    Bytes answer = pipe.Ask(login)[0];
    // The answer is command and status, then fields of 5, 8, 4 and 16 bytes.
    ASSERT_EQ(answer.size(), 2u + 5 + 8 + 4 + 16);
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 7), (Bytes{0x01, 0, 0, 4, 2, 1, 255}));
    // The device type is stored little-endian.
    EXPECT_EQ(answer[9] | answer[10] << 8, 0x0107);                    // device type
    EXPECT_EQ(Bytes(answer.begin() + 15, answer.begin() + 19), (Bytes{0, 0, 0x10, 0}));
    // The name fills ten bytes of the last 16-byte field, and the byte after it is zero.
    EXPECT_EQ(std::string(answer.begin() + 19, answer.begin() + 29), "TARVIK-SIM");
    EXPECT_EQ(answer[29], 0);
    EXPECT_EQ(pipe.controller.LoginText(), "SERVICE");
    pipe.controller.SetStatusWord(0x8421);
    // The status word 0x8421 comes back little-endian as 21 84, followed by the device type 07 01.
    EXPECT_EQ(pipe.Ask({0x03, 0x05})[0], (Bytes{0x03, 0, 0x21, 0x84, 0x07, 0x01, 1, 0, 0, 0}));
}

const char* const kModel = R"([D
  /Firmware 'FW 2.5' /Passwords [D /USER 'secret' ] /AddrSize 3 /DataSize 2 /StatusWord $8001
  /Parameters [A [D /UPID 300 /Size 4 /Ram $11223344 /Rom 5 /Access 7 ]
                 [D /UPID 301 /Size 'String' /Ram 'abc' /Rom 'abc' /Access 1 ] ]
  /InfoList [A [D /Type 2 /ShortName 'PRG' /StartAddr $1234 /Version 1 /SubVersion 2 /TreeName 'Program' ]
               [D /Type 5 /ShortName 'MOD' /StartAddr 0 /Version 3 /SubVersion 4 /TreeName 'Module' ] ]
  /FlashTime 7 ])";

TEST(SimController, AnswersOfTheModel) {
    Session::Options options;
    Pipe pipe(options, ModelFromText(kModel));
    // The expected answer to a 32-byte read: the firmware text padded with spaces to ten
    // characters, then 0xFF filling the rest.
    Bytes firmware{0x30, 0, 'F', 'W', ' ', '2', '.', '5', ' ', ' ', ' ', ' '};
    firmware.resize(34, 0xFF);
    Bytes user{0x50, 0, 's', 'e', 'c', 'r', 'e', 't'};
    user.resize(18, 0);
    Bytes service{0x00, 0};
    service.resize(18, 0);
    struct Case { Bytes request; Bytes answer; };
    const Case cases[] = {
        {{0x30, 0x48, 0x07, 0x20, 0x20}, firmware},                 // whatever the address size
        {{0x50, 0x19, 0xE8, 0x5D}, user},
        {{0x00, 0x33, 0xA8, 0x3F}, service},
        {{0x03, 0}, {0x03, 0, 0x01, 0x80, 0x07, 0x01, 1, 0, 0, 0}},
        {{0x11, 0x10, 0, 0, 0xF0, 0xFF}, {0x11, 0}},
        {{0x13, 0x10, 0, 0, 0x0F, 0x00, 0x05, 0xAA}, {0x13, 0}},   // mask, then value
        {{0x10, 0x10, 0, 0}, {0x10, 0, 0xF5, 0xFF}},
        {{0x88, 1, 0x2C, 0x01}, {0x88, 0, 0x44, 0x33, 0x22, 0x11}},
        {{0x20}, {0x20, 0}},
        {{0x03, 0}, {0x03, 0, 0x01, 0xC0, 0x07, 0x01, 1, 0, 0, 0}}, // bit 14 set by start
        {{0x22}, {0x22, 0}},                                          // reset: RAM takes ROM
        {{0x03, 0}, {0x03, 0, 0x01, 0x80, 0x07, 0x01, 1, 0, 0, 0}},
        {{0x25, 0, 0, 0, 0}, {0x25, 0, 0x00, 0x00, 0x10, 2, 136, 0}},   // the first node, in flash
        {{0x25, 0x44, 0x00, 0x10, 0}, {0x25, 0, 0x44, 0x00, 0x10, 5, 136, 0}},  // 136 bytes are 68 words
        {{0x25, 0x45, 0x00, 0x10, 0}, {0x25, kBadAddress}},             // after the last
        {{0x30, 0x02, 0x00, 0x10, 2}, {0x30, 0, 2, 0}},                  // node type at byte 5
        {{0x35, 0, 0, 0x08, 'h', 'i', 0}, {0x35, 0}},                    // the text area
        {{0x34, 0, 0, 0x08, 0, 10}, {0x34, 0, 'h', 'i'}},
        {{0x34, 0, 0x20, 0, 0, 10}, {0x34, kBadAddress}},               // texts live in the text area only
        {{0x88, 1, 0x2C, 0x01}, {0x88, 0, 5, 0, 0, 0}},                  // the reset's ROM value
        {{0x88, 0, 0x2C, 0x01}, {0x88, 0, 5, 0, 0, 0}},
        {{0x89, 1, 0x2C, 0x01, 9, 0, 0, 0}, {0x89, 0}},
        {{0x88, 1, 0x2C, 0x01}, {0x88, 0, 9, 0, 0, 0}},
        {{0x89, 2, 0x2C, 0x01, 9, 0, 0, 0}, {0x89, kAccessRefused}}, // no ROM write
        {{0x89, 1, 0x2C, 0x01, 9}, {0x89, kBadLength}},
        {{0x88, 0, 0x2D, 0x01}, {0x88, kAccessRefused}},
        {{0x88, 1, 0x2D, 0x01}, {0x88, 0, 'a', 'b', 'c'}},
        {{0x88, 1, 0x2E, 0x01}, {0x88, kUnknownUpid}},
        {{0x89, 7, 0}, {0x89, 0, 2, 'O', 'K'}},
        {{0x88, 16, 0}, {0x88, 0, 6, 'M', 'o', 'd', 'u', 'l', 'e'}},  // the module's tree name
        {{0x88, 16, 1}, {0x88, kBadAddress}},
    };
    // All cases share one Pipe, so their order matters: the start, the reset and the parameter
    // writes change what later cases read.
    for (const Case& c : cases) EXPECT_EQ(pipe.Ask(c.request), std::vector<Bytes>{c.answer}) << int(c.request[0]);
    // Flash work answers "still working" first and finally after the flash time.
    pipe.out.clear();
    // Feeding at time 1000 makes the due time of the final answer checkable.
    pipe.Send(EncodeFrame({0x23, 0x00, 0x10, 0x10}), 1000);
    EXPECT_EQ(Pipe::Unframe(pipe.out), (std::vector<Bytes>{{0x23, kStillWorking}, {0x23, 0}}));
    // The final answer is due FlashTime 7 ms after the request: 1000 + 7 * 1000 microseconds.
    EXPECT_EQ(pipe.last_due, 1000 + 7000);
}

TEST(SimModel, KeysKeepTheirDefaultsAndBadModelsAreRefused) {
    // Only Name is given, so every other field shows its default.
    Model m = ModelFromText("[D /Name 'X' ]");
    EXPECT_EQ(m.name, "X");
    EXPECT_EQ(m.addr_size, 4);
    EXPECT_EQ(m.status_word, 0x8000);
    EXPECT_EQ(m.flash_time_ms, 20u);
    EXPECT_EQ(m.modules.size(), 4u);
    // The cases cover an AddrSize out of range, an unknown key, an array where a dictionary must
    // stand, text cut off mid-way, and a parameter Size of 7.
    for (const char* text : {"[D /AddrSize 5 ]", "[D /Words [A 1 2 ] ]", "[D /Colour 3 ]", "[A ]", "[D /Name",
                             "[D /Parameters [A [D /UPID 1 /Size 7 /Ram 0 /Rom 0 /Access 1 ] ] ]"}) {
        try {
            ModelFromText(text);
            ADD_FAILURE() << text;
        } catch (const Exception& e) {
            // rfind with position 0 only matches at the start, so this checks that the message
            // begins with the prefix.
            EXPECT_EQ(std::string(e.what()).rfind("tarvik-sim: model: ", 0), 0u) << e.what();
        }
    }
}

// A model file that cannot be used is named in the refusal, with the line of a syntax error.
TEST(SimModel, ARefusedModelFileIsNamed) {
    testing::TempDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {"[D /Name 'X'\n /Colour 3 ]", "unknown key Colour"},
        {"[D /Name 'X'\n /Words ) ]", "[broken.ini, 2] Syntax error"},
    };
    for (const auto& [text, reason] : cases) {
        // Each case writes the same file name again, so the path in the message is the same in
        // both.
        dir.Write("broken.ini", text);
        const std::string path = (dir.Path() / "broken.ini").string();
        try {
            LoadModel(path);
            ADD_FAILURE() << text;
        } catch (const Exception& e) {
            const std::string message = e.what();
            // The path stands between the prefix and the reason.
            EXPECT_EQ(message.rfind("tarvik-sim: model: " + path + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(reason), std::string::npos) << message;
        }
    }
}

TEST(SimFaults, SilenceBadSumsStatusesAndBusy) {
    Session::Options options;
    // The numbers count answers: answer 3 is withheld and every second answer gets a bad sum.
    // Command 0x10 answers with status 7, command 0x03 is answered busy twice before its real
    // answer, and busy answers are 5 ms apart.
    options.faults = ParseFaults("silent=3,badsum=2,status=10:07,busy=03:2,busygap=5");
    options.turnaround_us = 500;
    Pipe pipe(options);
    EXPECT_EQ(pipe.Ask({0x10, 0, 0, 0, 0})[0], (Bytes{0x10, 7}));     // answer 1
    pipe.out.clear();
    pipe.Send(EncodeFrame({0x02}), 1000);                              // answer 2: bad sum
    // The bad checksum is the true sum 0x02 inverted.
    EXPECT_EQ(pipe.out, (Bytes{0xA5, 2, 0x02 ^ 0xFF, 0x02, 0}));
    EXPECT_TRUE(pipe.Ask({0x02}).empty());                             // request 3: silent
    pipe.out.clear();
    // At time 10000 this one request produces all three answers in one Feed.
    pipe.Send(EncodeFrame({0x03, 0}), 10000);
    auto answers = Pipe::Unframe(pipe.out);
    ASSERT_EQ(answers.size(), 3u);  // answer 4 has a bad sum, by the rule of every second
    // Busy answers carry status 1.
    EXPECT_EQ(answers[0], (Bytes{0x03, 1}));
    EXPECT_EQ(answers[1], (Bytes{0x03, 1}));
    EXPECT_EQ(answers[2][1], 0);
    // The last answer is due after the 500 µs turnaround plus two 5 ms busy gaps: 10000 + 500 +
    // 10000.
    EXPECT_EQ(pipe.last_due, 10000 + 500 + 2 * 5000);
}

TEST(SimFaults, PushedDuplicatedAndShortAnswersGoOutInTheAnswersWrite) {
    std::ostringstream transcript;
    Session::Options options;
    // 0x7E is pushed ahead of every second answer, answer 3 goes out twice, and answers to command
    // 0x03 are cut to the command byte alone.
    options.faults = ParseFaults("push=7E:2,dup=3,short=03");
    options.transcript = &transcript;
    Pipe pipe(options);
    // Each request must cause exactly one write, so pushed, doubled and shortened frames go out
    // together with their answer.
    auto ask = [&](const Bytes& telegram) {
        pipe.writes = 0;
        auto answers = pipe.Ask(telegram);
        EXPECT_EQ(pipe.writes, 1);
        return answers;
    };
    EXPECT_EQ(ask({0x02}), (std::vector<Bytes>{{0x02, 0}}));                        // answer 1
    EXPECT_EQ(ask({0x02}), (std::vector<Bytes>{{0x7E, 0}, {0x02, 0}}));             // 2: pushed first
    EXPECT_EQ(ask({0x10, 0, 0, 0, 0}), (std::vector<Bytes>{{0x10, 0, 0, 0}, {0x10, 0, 0, 0}}));  // 3: twice
    // Answer 4 is also a second answer, so it gets the push as well as the short form.
    EXPECT_EQ(ask({0x03, 0}), (std::vector<Bytes>{{0x7E, 0}, {0x03}}));             // 4: short
    EXPECT_EQ(transcript.str(),
              "0 in 02\n0 out 02 00\n0 in 02\n0 out 7E 00\n0 out 02 00\n0 in 10 00 00 00 00\n"
              "0 out 10 00 00 00\n0 out 10 00 00 00\n0 in 03 00\n0 out 7E 00\n0 out 03\n");
}

TEST(SimSession, PushSendsAnUnsolicitedFrameOutsideTheFaults) {
    std::ostringstream transcript;
    Session::Options options;
    // Both faults would act on the first answer, so an unchanged frame proves Push bypasses them.
    options.faults = ParseFaults("badsum=1,drop=1");
    options.transcript = &transcript;
    Pipe pipe(options);
    pipe.session.Push({0x40, 0, 1, 2}, 7000);
    EXPECT_EQ(pipe.out, (Bytes{0xA5, 4, 0x43, 0x40, 0, 1, 2}));
    EXPECT_EQ(pipe.last_due, 7000);
    EXPECT_EQ(transcript.str(), "7 out 40 00 01 02\n");
    // An empty payload and one of 256 bytes both throw; the one-byte length field holds up to 255.
    for (const Bytes& bad : {Bytes{}, Bytes(256, 1)}) EXPECT_THROW(pipe.session.Push(bad, 0), Exception);
}

TEST(SimFaults, DroppedAndGarbledBytesAreReproducible) {
    // Runs 50 identical read requests, each of whose answers is seven bytes when nothing is lost,
    // and returns all output.
    auto run = [](const char* list) {
        Session::Options options;
        options.faults = ParseFaults(list);
        Pipe pipe(options);
        for (int i = 0; i < 50; ++i) pipe.Send(EncodeFrame({0x10, 0, 0, 0, 0}));
        return pipe.out;
    };
    Bytes dropped = run("drop=0.1,seed=7");
    // With a drop rate of 0.1 some but not most bytes are lost, so the output lies between half
    // and all of 350 bytes.
    EXPECT_LT(dropped.size(), 50u * 7);
    EXPECT_GT(dropped.size(), 50u * 7 / 2);
    // The same seed must give the same output byte for byte.
    EXPECT_EQ(dropped, run("drop=0.1,seed=7"));
    Bytes garbled = run("garble=0.1,seed=7");
    // Garbling changes bytes but never removes them.
    EXPECT_EQ(garbled.size(), 50u * 7);
    EXPECT_NE(garbled, run("garble=0"));
}

TEST(SimFaults, MalformedFaultListsAreRefused) {
    // Each list breaks one rule: a zero or non-numeric count, a missing value, a number out of
    // range, an unknown fault name, a trailing comma, or the wrong number of colon-separated
    // parts.
    for (const char* list : {"silent=0", "silent=x", "badsum=", "status=10", "status=10:1",
                             "status=ZZ:5", "busy=10:-1", "drop=1.5", "garble=-0.1", "noise=1",
                             "silent=2,", "seed=1e3", "push=10", "push=10:0", "dup=0", "short=", "short=100",
                             "upid=4609", "upid=4609:1", "upid=70000:9", "upid=x:9", "upid=4609:100",
                             "status=10:5:0", "status=10:5:x", "status=10:5:", "mute=03", "mute=03:1",
                             "mute=03:0:2", "mute=03:1:0", "mute=03:1:x", "swap=0", "swap=x"}) {
        try {
            ParseFaults(list);
            ADD_FAILURE() << list;
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find("tarvik-sim: bad fault '"), std::string::npos);
        }
    }
    // Hex values may carry a 0x prefix or not.
    FaultPlan f = ParseFaults("status=0x30:0x8,busy=31:3");
    EXPECT_EQ(f.status.at(0x30), 8);
    EXPECT_EQ(f.busy.at(0x31), 3u);
}

TEST(SimFaults, AStatusFaultWithALimitAnswersThatManyRequestsOnly) {
    Session::Options options;
    options.faults = ParseFaults("status=10:07:2");
    Pipe pipe(options);
    EXPECT_EQ(pipe.Ask({0x10, 0, 0, 0, 0})[0], (Bytes{0x10, 7}));
    EXPECT_EQ(pipe.Ask({0x10, 0, 0, 0, 0})[0], (Bytes{0x10, 7}));
    // After the limit of two, command 0x10 gets its real answer again.
    EXPECT_EQ(pipe.Ask({0x10, 0, 0, 0, 0})[0], (Bytes{0x10, 0, 0, 0}));
}

// A controller that falls silent for a while, then answers again; other commands go on meanwhile.
TEST(SimFaults, AMuteFaultLeavesThoseRequestsOfItsCommandUnanswered) {
    Session::Options options;
    // From the second request of command 0x03 on, three requests of it go unanswered.
    options.faults = ParseFaults("mute=03:2:3");
    Pipe pipe(options);
    std::vector<size_t> answers;
    for (int i = 0; i < 6; ++i) {
        // Every status request is followed by a read word, which must always be answered.
        answers.push_back(pipe.Ask({0x03, 0x05}).size());
        EXPECT_EQ(pipe.Ask({0x10, 0, 0, 0, 0}).size(), 1u);
    }
    EXPECT_EQ(answers, (std::vector<size_t>{1, 0, 0, 0, 1, 1}));
}

TEST(SimFaults, ASwapFaultChangesTheIdentityFromThatStatusAnswerOn) {
    Session::Options options;
    options.faults = ParseFaults("swap=3");
    Model model = DefaultModel();
    // The identity the status answer takes once the swap fault fires.
    model.swap_identity = {0x0108, 7, 9};
    Pipe pipe(options, model);
    const Bytes before{0x03, 0, 0x00, 0x80, 0x07, 0x01, 1, 0, 0, 0};
    // Only the device type and the two fields after it change; the status word stays the same.
    const Bytes after{0x03, 0, 0x00, 0x80, 0x08, 0x01, 7, 0, 9, 0};
    EXPECT_EQ(pipe.Ask({0x03, 0x05})[0], before);
    // The second answer is still the old identity; the third is the first new one.
    EXPECT_EQ(pipe.Ask({0x03, 0x05})[0], before);
    EXPECT_EQ(pipe.Ask({0x03, 0x05})[0], after);
    EXPECT_EQ(pipe.Ask({0x03, 0x05})[0], after);
    EXPECT_EQ(DefaultModel().swap_identity, (std::array<uint16_t, 3>{0x0107, 2, 0}));
}

TEST(SimFaults, AnUpidFaultRefusesThatParametersReadsAndWritesOnly) {
    Session::Options options;
    options.faults = ParseFaults("upid=4609:9,upid=8:0x0A");
    Pipe pipe(options);
    // UPID 4609 is 0x1201 and comes little-endian as 01 12; its read is answered with status 9.
    EXPECT_EQ(pipe.Ask({0x88, 0, 0x01, 0x12})[0], (Bytes{0x88, 0x09}));             // UPID 4609 read
    EXPECT_EQ(pipe.Ask({0x89, 2, 0x01, 0x12, 0, 0})[0], (Bytes{0x89, 0x09}));       // and written
    EXPECT_EQ(pipe.Ask({0x88, 1, 0x08, 0x00})[0], (Bytes{0x88, 0x0A}));             // UPID 8
    EXPECT_NE(pipe.Ask({0x88, 0, 0x02, 0x12})[0][1], 0x09);                          // 4610 is not refused
    // The same bytes 01 12 as a memory address are not affected, because the fault acts only on
    // parameter commands.
    EXPECT_NE(pipe.Ask({0x10, 0x01, 0x12, 0, 0})[0][1], 0x09);                       // nor another command
}

}  // namespace
}  // namespace tarvik::sim
