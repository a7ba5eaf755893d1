// tarvik-sim as a separate process: port path, raw binary exchange, transcript, pacing, exit.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "sim/wire/pty_runner.h"
#include "sim/wire/wire_frames.h"
#include "sim_process.h"
#include "support/temp_dir.h"

namespace tarvik::sim {
namespace {

// Opens the port without making it the controlling terminal and switches it to raw mode, so bytes
// pass unchanged in both directions; on a failed open the negative descriptor is returned and the
// terminal settings are left alone.
int OpenRaw(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return fd;
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// Reads exactly `count` bytes or gives up after a wide margin.
Bytes ReadBytes(int fd, size_t count, int timeout_ms = 5000) {
    Bytes got;
    // One deadline for the whole read: each poll below waits only for what is left of it, so a
    // trickle of bytes cannot stretch the wait past `timeout_ms`.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.size() < count) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        end - std::chrono::steady_clock::now()).count());
        pollfd p{fd, POLLIN, 0};
        // On timeout, poll error or an empty wait the loop stops, and the caller gets fewer than
        // `count` bytes and sees that in its size check.
        if (left <= 0 || poll(&p, 1, left) <= 0) break;
        uint8_t buf[512];
        // Reads no more than is still missing (at most 133 for a 133-byte answer), so bytes of a
        // following answer stay in the port for the next call.
        ssize_t n = read(fd, buf, std::min(sizeof buf, count - got.size()));
        if (n <= 0) break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

TEST(SimProgram, ServesTelegramsOnItsPortAndWritesTheTranscript) {
    // The process id in the name keeps parallel test runs from sharing a directory.
    auto dir = std::filesystem::temp_directory_path() / ("tarvik-sim-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string link = (dir / "port").string(), transcript = (dir / "log.txt").string();
    {
        // The constructor returns only after the simulator's first output line, so Path is already
        // known here.
        SimProcess sim({"--link", link, "--transcript", transcript});
        // rfind at position 0 is a prefix test: the port must be a pseudo-terminal.
        ASSERT_EQ(sim.Path().rfind("/dev/pts/", 0), 0u) << sim.Path();
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.Path());
        int fd = OpenRaw(link);
        ASSERT_GE(fd, 0);
        // A block of every byte value: no echo, no CR/LF or XON/XOFF translation.
        for (int start = 0; start < 256; start += 128) {
            // Two writes of 128 bytes each, 0 to 127 then 128 to 255, with the block's first value
            // as the address byte after the command 0x31; each answer is the command and status 0,
            // 5 bytes with the 3 frame bytes.
            Bytes write{0x31, static_cast<uint8_t>(start), 0, 0, 0};
            for (int i = 0; i < 128; ++i) write.push_back(static_cast<uint8_t>(start + i));
            Bytes frame = EncodeFrame(write);
            ASSERT_EQ(::write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
            EXPECT_EQ(ReadBytes(fd, 5), EncodeFrame({0x31, 0}));
        }
        for (int start = 0; start < 256; start += 128) {
            Bytes frame = EncodeFrame({0x30, static_cast<uint8_t>(start), 0, 0, 0, 128});
            ASSERT_EQ(::write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
            // The answer is the command, a status and 128 data bytes, plus 3 frame bytes, so the
            // data starts at index 5.
            Bytes answer = ReadBytes(fd, 3 + 130);
            ASSERT_EQ(answer.size(), 133u);
            for (int i = 0; i < 128; ++i) EXPECT_EQ(answer[5 + i], start + i);
        }
        close(fd);
        // Closing the simulator's standard input ends it; the test then expects exit code 0 and
        // the link removed.
        int status = sim.Stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    }
    // Read only after the block, when the simulator has exited and the transcript is complete.
    std::ifstream in(transcript);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 8u);
    std::istringstream first(lines[2]);
    std::string ms, dir_word;
    first >> ms >> dir_word;
    EXPECT_EQ(dir_word, "in");
    EXPECT_NE(lines[2].find(" in 31 80 00 00 00 80 81 82"), std::string::npos) << lines[2];
    EXPECT_NE(lines[7].find(" out 30 00 80 81"), std::string::npos) << lines[7];
    std::filesystem::remove_all(dir);
}

TEST(SimProgram, TheLinkReplacesOnlyALinkToAPseudoTerminal) {
    auto dir = std::filesystem::temp_directory_path() / ("tarvik-sim-link-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "notes.txt").string(), other = (dir / "other").string();
    std::ofstream(file) << "keep";
    std::filesystem::create_symlink(file, other);
    for (const std::string& taken : {file, other}) {
        std::ostringstream out, err;
        // Both a plain file and a link to that file count as taken: the run ends with 1 and the
        // message, before anything is replaced.
        EXPECT_EQ(RunSimulator(ParseSimOptions({"--link", taken}), out, err), 1);
        EXPECT_EQ(err.str(), "tarvik-sim: " + taken + " exists and is not a link to a pseudo-terminal; it is left alone\n");
    }
    EXPECT_EQ(std::filesystem::read_symlink(other).string(), file);
    std::ifstream in(file);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
    std::filesystem::remove_all(dir);
}

TEST(SimProgram, PacingTakesTheWireTimeOfEveryByte) {
    SimProcess sim({"--pace", "--baud", "9600"});
    int fd = OpenRaw(sim.Path());
    ASSERT_GE(fd, 0);
    // 9 request bytes + 256 answer bytes at 1041.7 us each: about 276 ms.
    Bytes frame = EncodeFrame({0x30, 0, 0, 0, 0, 253});
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    // 253 data bytes plus command, status and 3 frame bytes.
    Bytes answer = ReadBytes(fd, 258);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(answer.size(), 258u);
    EXPECT_GE(ms, 270);
    // The upper bound stays well under ReadBytes's 5-second limit.
    EXPECT_LT(ms, 2000);
    close(fd);
}

// Stopped in the order of starting: the second must not hold the first one's standard input.
TEST(SimProgram, TheFirstOfTwoSimulatorsStopsWhileTheSecondRuns) {
    SimProcess first({});
    SimProcess second({});
    // A wait status of 0 means a normal exit with code 0.
    EXPECT_EQ(first.Stop(), 0);
    EXPECT_EQ(second.Stop(), 0);
}

TEST(SimProgram, OptionsAreChecked) {
    SimOptions o = ParseSimOptions({"--baud", "115200", "--pace", "--faults", "silent=2"});
    EXPECT_EQ(o.baud, 115200u);
    EXPECT_TRUE(o.pace);
    EXPECT_EQ(o.faults.silent_every, 2u);
    // A missing value, a non-number, a zero rate, an unknown fault, an unknown option and an
    // unreadable model file must each throw.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--baud"},
                                         {"--baud", "fast"},
                                         {"--baud", "0"},
                                         {"--faults", "x=1"},
                                         {"--speed", "1"},
                                         {"--model", "/nonexistent/model.ini"}})
        EXPECT_THROW(ParseSimOptions(bad), Exception);
}

// A FIFO or a folder named as the model ends the start with the reason, instead of waiting for a
// writer that never comes.
TEST(SimProgram, AModelThatIsNoRegularFileIsRefused) {
    tarvik::testing::TempDir dir;
    const std::string fifo = dir / "model.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, const char*> cases[] = {{fifo, "not a regular file"},
                                                         {dir.Path().string(), "Is a directory"}};
    for (const auto& [path, reason] : cases) {
        try {
            ParseSimOptions({"--model", path});
            // Reached only if parsing returned; the loop still tries the other case.
            ADD_FAILURE() << path << " was taken";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "tarvik-sim: model: cannot read file '" + path + "': " + reason);
        }
    }
}

}  // namespace
}  // namespace tarvik::sim
