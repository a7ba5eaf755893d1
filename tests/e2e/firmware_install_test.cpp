// Firmware installation against tarvik-sim as a process: a headless tarvik logs in automatically
// and a start script runs "PackInst\Load.sct". What the controller received, from the
// simulator's transcript, and what the log window wrote on standard error.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "sim/sim_process.h"

namespace tarvik::testing {
namespace {

const std::string kTarvik = TARVIK_BIN_DIR "/tarvik";
const std::string kUpdate = TARVIK_BIN_DIR "/Firmware/TK40/TK40_V3S3.H86";
const std::string kSample = TARVIK_BIN_DIR "/Configurations/GR3/TK40_V3S2.GR3";

// One telegram of the transcript: "in" or "out" and its bytes ("21", "88 00 0C 4D ...").
struct Telegram {
    std::string direction, bytes;
};

class FirmwareInstallTest : public ::testing::Test {
protected:
    // A start script: waits until the automatic login lets the controller answer, then `body`.
    ProgramResult Run(const sim::SimProcess& sim, const std::string& body) {
        work_.Write("install.sct", "[B\n"
                                   "  /DeviceName 'Box1' def\n"
                                   "  [B /ready false def\n"
                                   "     [B /probe DeviceName TalkInterface def 0 probe.ReadMemory\n"
                                   "        probe.GetResult 0 eq [B /ready true def ] if ] [B pop ] tryexcept\n"
                                   "     ready [B exitloop ] if\n"
                                   "     100 wait ] loop\n"
                                   "  /ti DeviceName TalkInterface def\n" +
                                       body + "\n]\n");
        return RunProgram(kTarvik, {"-NoForm", "-NoAuto", "-INIFile:AutoLogin.ini", "-COM1:" + sim.Path(),
                                    "-Script:" + (work_ / "install.sct")},
                          work_);
    }
    static std::string Install(const std::string& image) { return "'" + image + "' 'PackInst\\Load.sct' loadobj exec"; }
    // The start command's status, pushed.
    static std::string Start() { return "ti.StartProgram ti.GetResult"; }

    std::vector<Telegram> Transcript() const {
        std::vector<Telegram> out;
        std::ifstream in(work_ / "transcript.txt");
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string ms, direction;
            fields >> ms >> direction;
            std::string bytes;
            std::getline(fields, bytes);
            out.push_back({direction, bytes.empty() ? "" : bytes.substr(1)});
        }
        return out;
    }
    // The index of the first request from `from` on that starts with `prefix`; -1 when none.
    static int Find(const std::vector<Telegram>& t, const std::string& prefix, int from = 0) {
        for (int i = from; i < static_cast<int>(t.size()); ++i)
            if (t[i].direction == "in" && t[i].bytes.rfind(prefix, 0) == 0) return i;
        return -1;
    }
    static int Count(const std::vector<Telegram>& t, const std::string& direction, const std::string& prefix) {
        int n = 0;
        for (const Telegram& g : t) n += g.direction == direction && g.bytes.rfind(prefix, 0) == 0;
        return n;
    }
    sim::SimProcess Sim(const std::string& faults = "") {
        std::vector<std::string> args{"--transcript", work_ / "transcript.txt"};
        if (!faults.empty()) args.insert(args.end(), {"--faults", faults});
        return sim::SimProcess(args);
    }

    TempDir work_;
};

TEST_F(FirmwareInstallTest, TheUpdateIsWrittenVerifiedStartedAndReported) {
    sim::SimProcess sim = Sim();
    const ProgramResult r = Run(sim, Install(kUpdate));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string window = "Install firmware: TK40_V3S3.H86: ";
    for (const char* line : {"Firmware stopped", "4 sectors erased", "Module 0: OS_TK40_V2S4", "Module 1: MC_TK40_V3S3",
                             "Module 3: APP_TK40_V1S0", "Firmware installed"})
        EXPECT_NE(r.err.find(window + line + "\n"), std::string::npos) << line << "\n" << r.err;
    EXPECT_NE(r.err.find(window + "Progress: 100"), std::string::npos) << r.err;

    const std::vector<Telegram> t = Transcript();
    const int stop = Find(t, "21"), erase = Find(t, "23"), write = Find(t, "32"), reset = Find(t, "22");
    ASSERT_GE(stop, 0);
    EXPECT_LT(stop, erase);
    EXPECT_LT(erase, write);
    EXPECT_EQ(Count(t, "in", "23"), 4);                        // the info list, two program sectors, the record
    EXPECT_GE(Count(t, "out", "23 01"), 4);                     // each erase answered "still working" first
    EXPECT_GE(Count(t, "in", "32"), 36);                        // 8192 + 680 + 8 bytes in telegrams of 250 at most
    const int verify = Find(t, "30 00 00 10 00", write);        // the first piece read back after the writes
    EXPECT_GT(verify, Find(t, "32 FC FF 11 00"));                // the image record, written last
    EXPECT_GT(reset, verify);
    const int start = Find(t, "20", reset);
    EXPECT_GT(start, reset);
    const int name = Find(t, "88 10 01", start);
    ASSERT_GT(name, start);
    // "MC_TK40_V3S3" answered after the reset: 12 characters.
    EXPECT_EQ(t[name + 1].bytes, "88 00 0C 4D 43 5F 54 4B 34 30 5F 56 33 53 33");
}

TEST_F(FirmwareInstallTest, ADamagedChecksumIsRefusedBeforeTheControllerIsTouched) {
    std::ifstream in(kUpdate, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string image = text.str();
    // Line 10's last checksum digit changed.
    size_t at = 0;
    for (int line = 1; line < 10; ++line) at = image.find("\r\n", at) + 2;
    const size_t digit = image.find("\r\n", at) - 1;
    image[digit] = image[digit] == '0' ? '1' : '0';
    work_.Write("bad.h86", image);
    sim::SimProcess sim = Sim();
    const ProgramResult r = Run(sim, Install(work_ / "bad.h86"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("File refused, nothing was written: line 10: checksum error"), std::string::npos) << r.err;
    const std::vector<Telegram> t = Transcript();
    for (const char* command : {"21", "23", "32", "22", "20"}) EXPECT_EQ(Find(t, command), -1) << command;
}

// The first flash write fails: the task fails with the step, address and status, the erased
// flash holds no firmware that starts, and a second installation repairs it.
TEST_F(FirmwareInstallTest, AFailedWriteLeavesNoFirmwareUntilASecondInstallation) {
    sim::SimProcess sim = Sim("status=32:08:1");
    ProgramResult r = Run(sim, Install(kUpdate));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Write failed at address $00100000, status $08"), std::string::npos) << r.err;
    const std::vector<Telegram> t = Transcript();
    const int write = Find(t, "32");
    ASSERT_GT(write, Find(t, "23"));
    EXPECT_EQ(Find(t, "30 00 00 10 00", write), -1);  // nothing verified, nothing restarted
    EXPECT_EQ(Find(t, "22"), -1);

    r = Run(sim, Start() + " " + Install(kUpdate) + " " + Start());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[S 10 0 ] \n");  // refused (0x0A) before, started after
    EXPECT_NE(r.err.find("Module 1: MC_TK40_V3S3"), std::string::npos) << r.err;
}

TEST_F(FirmwareInstallTest, TheMemoryImageSampleInstallsTheFirmwareTheControllerStartsWith) {
    sim::SimProcess sim = Sim();
    const ProgramResult r = Run(sim, Install(kUpdate) + " " + Install(kSample));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Install firmware: TK40_V3S2.GR3: Module 1: MC_TK40_V3S2"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tarvik::testing
