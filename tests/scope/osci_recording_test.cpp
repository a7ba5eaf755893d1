// Recordings against the simulated controller's oscilloscope: the single-shot exchange as a
// golden, continuous mode with and without "ShowResult", the controller's refusal of a size that
// does not fit, and an abort of a request waiting behind another recording.
#include <algorithm>
#include <filesystem>

#include "osci_service_fixture.h"
#include "platform/exception.h"
#include "scope/osci_file_client.h"
#include "support/temp_dir.h"
#include "support/test_support.h"
#include "talk/talk_actor.h"
#include "talk/talk_client.h"

namespace tarvik::scope::testing {
namespace {

// Channel 0 records the actual position (UPID 6007, 4 bytes) without a trigger.
std::string PositionSettings(const std::string& general = "/RecTime 1.0 /NrOfSamples 100") {
    return "/GeneralSettings [D " + general +
           " /Channels [A [D /ChannelOn #1 /DirName '6090' /VarName '6007' /VarUPID 6007 /VarType 3 /VarSize 4 ] ] ]";
}

class OsciRecordingTest : public OsciServiceTest {
protected:
    // Turns the settings text into a saved dictionary with Saved, adds it under the given name and
    // returns the client that AddClient gives back.
    TOsciClient& AddScope(TOsciService& s, const std::string& name, const std::string& settings) {
        script::Ref<script::TSLDictionary> saved = Saved(settings);
        return s.AddClient(name, *saved);
    }
    // The scope requests from the first one that starts with `first` on.
    std::vector<std::string> ScopeRequestsFrom(const std::string& first) {
        // Returns the tail of all scope requests from the first exact match of `first`; if nothing
        // matches, std::find yields end and the result is empty.
        std::vector<std::string> all = ScopeRequests();
        auto it = std::find(all.begin(), all.end(), first);
        return std::vector<std::string>(it, all.end());
    }
    // Writes a motor variable by UPID in RAM mode (89 01 lo hi value).
    void WriteUPID(uint16_t upid, uint32_t value, int size) {
        // Byte 0x01, then the UPID low byte first, then `size` bytes of the value low byte first:
        // UPID 6030 (0x178E) with value 1 and size 2 gives 01 8E 17 01 00.
        std::string request = {'\x01', static_cast<char>(upid & 0xFF), static_cast<char>(upid >> 8)};
        for (int i = 0; i < size; ++i) request.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        talk::TBasicTalkService& talk = Talk(*device_);
        // OnDone is set before Execute, so the flag RunUntil polls is in place whenever the actor
        // finishes.
        std::unique_ptr<talk::TTalkActor> actor = talk::CurrentTalkClient().NewActor();
        bool done = false;
        actor->OnDone = [&](talk::TTalkActor&) { done = true; };
        talk.SetParWithUPID().Add(*actor, request, 0);
        actor->Execute();
        // RunUntil drives the fixture until the callback fires; Reset follows, and the status must
        // read 0.
        RunUntil([&] { return done; });
        actor->Reset();
        EXPECT_EQ(actor->Status(), 0);
    }
    // The block reads (command 30) the simulator received after the last sample count query.
    std::vector<std::string> UploadReads() {
        std::vector<std::string> found;
        for (const std::string& line : Sent()) {
            // A later "84 25" discards what was collected, so only the reads of the last recording
            // remain.
            if (line == "84 25") found.clear();
            // rfind at position 0 is a prefix test: only lines beginning with "30 " count.
            if (line.rfind("30 ", 0) == 0) found.push_back(line);
        }
        return found;
    }
};

TEST_F(OsciRecordingTest, SingleShotExchange) {
    TOsciService& s = LoginScope();
    ASSERT_EQ(s.State(), devices::TServiceState::Started);
    // The controller's description, and the default oscilloscope of a device that had none.
    EXPECT_DOUBLE_EQ(s.Description().IncrTime, 250000e-9);
    EXPECT_EQ(s.Description().MaxBufSize, 8192);
    EXPECT_EQ(s.Description().ChanCount, 4);
    EXPECT_EQ(s.Description().TrigChanCount, 2);
    ASSERT_EQ(s.ClientCount(), 1);
    EXPECT_EQ(s.Client(0).Name(), "Default");
    // Login sends exactly these two scope requests before any recording exists.
    EXPECT_EQ(ScopeRequests(), (std::vector<std::string>{"84 21", "85 00 08"}));

    TOsciClient& c = AddScope(s, "Golden", PositionSettings());
    TClientRecorder r(c);
    Record(c, r);
    // A single-shot recording reports just two states: started, then data ready.
    EXPECT_EQ(r.states, (std::vector<int>{kRecordStarted, kRecordDataReady}));
    EXPECT_EQ(r.texts, (std::vector<std::string>{"Waiting for oscilloscope service", "Sampling started", "Sampling end",
                                                 "Read data channel 1", "Ready"}));
    // The exchange is pinned in order. The divider is RecTime 1.0 over 100 samples, 10 ms, divided
    // by the 250 µs increment: 40, sent as 28 00. Channel 0 carries UPID 6007 as 77 17, and the
    // other three channels send size requests with 00.
    EXPECT_EQ(ScopeRequestsFrom("86 01"),
              (std::vector<std::string>{"86 01", "85 00 0F", "85 02 28 00 00 00", "85 03 64 00", "85 01 05", "85 40 01 90",
                                        "85 42 00 77 17", "85 40 02 00", "85 40 04 00", "85 40 08 00", "86 00", "84 20",
                                        "84 60 00", "84 60 01", "84 60 02", "84 60 03", "84 23", "84 24", "84 25"}));
    // Channel 0 only: 400 bytes from its buffer, in block reads "30 address count".
    const std::vector<std::string> reads = UploadReads();
    ASSERT_FALSE(reads.empty());
    uint32_t bytes = 0;
    const auto start = static_cast<uint32_t>(c.Channel(0).DataAddr);
    for (const std::string& read : reads) {
        std::vector<uint32_t> b;
        // Each byte takes three characters "XX ", so the step is 3; i + 1 < size requires both
        // digits of the last byte.
        for (size_t i = 0; i + 1 < read.size(); i += 3) b.push_back(std::stoul(read.substr(i, 2), nullptr, 16));
        // The first byte is the command 30 and the last is the byte count; everything between them
        // is the address.
        ASSERT_GE(b.size(), 4u) << read;
        uint32_t address = 0;
        // Builds the address from b[size-2] down to b[1], so b[1] ends up least significant; the
        // unsigned index stops once it reaches 0, which the size check makes safe to reach.
        for (size_t i = b.size() - 2; i >= 1; --i) address = address << 8 | b[i];
        EXPECT_GE(address, start) << read;
        EXPECT_LT(address, start + 400) << read;
        bytes += b.back();
    }
    // 100 samples of 4 bytes give 400 bytes in total.
    EXPECT_EQ(bytes, 400u);
    EXPECT_EQ(c.RunState(), kRunIdle);
    EXPECT_EQ(s.CurrentClient(), nullptr);
    EXPECT_TRUE(c.HasData());
    EXPECT_EQ(c.Channel(0).ValueCount(), 100);
    // Sample time is the divider times the controller increment: 40 × 250 µs = 10 ms.
    EXPECT_DOUBLE_EQ(c.Channel(0).SampleTime, 40 * 250000e-9);
    EXPECT_EQ(c.Channel(1).ValueCount(), 1) << "a channel that is off keeps its single value";
    EXPECT_EQ(s.ProtocolState(), TOsciService::kIdle);
}

TEST_F(OsciRecordingTest, ContinuousWithoutShowResultUploadsOnlyAfterStop) {
    TOsciService& s = LoginScope();
    TOsciClient& c = AddScope(s, "Loop", PositionSettings("/RecTime 0.05 /NrOfSamples 21 /AcqMode 'Continuous'"));
    TClientRecorder r(c);
    ASSERT_TRUE(c.Request());
    // Counts the "Sampling end" reports; waiting for three means several recordings ran back to
    // back.
    auto ends = [&] { return std::count(r.texts.begin(), r.texts.end(), "Sampling end"); };
    RunUntil([&] { return ends() >= 3; });
    // Without ShowResult none of those recordings reports data ready while the loop runs.
    EXPECT_EQ(r.Count(kRecordDataReady), 0);
    const std::vector<std::string> before = ScopeRequests();
    EXPECT_EQ(std::count(before.begin(), before.end(), "84 20"), 0) << "nothing uploaded yet";
    EXPECT_GE(std::count(before.begin(), before.end(), "86 00"), 3) << "re-armed at once";
    c.Stop();
    // Stop does not end the run at once: the client stays stopping until the final upload.
    EXPECT_EQ(c.RunState(), kRunStopping);
    RunUntil([&] { return r.Count(kRecordDataReady) == 1; });
    // The second wait lets the service release the client before the requests are counted.
    RunUntil([&] { return s.CurrentClient() == nullptr; });
    const std::vector<std::string> sent = ScopeRequests();
    // Exactly one upload, after the stop, and the channel holds the 21 samples of that last
    // recording.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "84 20"), 1);
    EXPECT_EQ(c.RunState(), kRunIdle);
    EXPECT_EQ(r.texts.back(), "Ready");
    EXPECT_EQ(c.Channel(0).ValueCount(), 21);
}

TEST_F(OsciRecordingTest, ContinuousWithShowResultUploadsEveryRecording) {
    TOsciService& s = LoginScope();
    TOsciClient& c =
        AddScope(s, "Show", PositionSettings("/RecTime 0.05 /NrOfSamples 21 /AcqMode 'Continuous' /ShowResult #1"));
    TClientRecorder r(c);
    ASSERT_TRUE(c.Request());
    // Two data-ready reports while the loop runs show that each recording is uploaded with
    // ShowResult on.
    RunUntil([&] { return r.Count(kRecordDataReady) >= 2; });
    EXPECT_EQ(c.RunState(), kRunRunning) << "still running between recordings";
    c.Stop();
    RunUntil([&] { return s.CurrentClient() == nullptr; });
    const std::vector<std::string> sent = ScopeRequests();
    // Each "84 20" matches one data-ready report, including one that finishes after Stop.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "84 20"), r.Count(kRecordDataReady));
    EXPECT_EQ(c.RunState(), kRunIdle);
    EXPECT_EQ(r.states.back(), kRecordDataReady);
}

TEST_F(OsciRecordingTest, SamplingSizeTooLargeIsShownAndTheNextRecordingWorks) {
    TOsciService& s = LoginScope();
    // The controller refuses this size, and the refusal must reach a message box, end the run and
    // free the service.
    TOsciClient& c = AddScope(s, "Big", PositionSettings("/RecTime 10.0 /NrOfSamples 9000"));
    TClientRecorder r(c);
    Record(c, r);
    EXPECT_EQ(r.states.back(), kRecordFailed);
    const std::vector<std::string> boxes = MessageBoxTexts();
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Error: Sampling size too large."), boxes.end());
    EXPECT_EQ(c.RunState(), kRunIdle);
    EXPECT_EQ(s.CurrentClient(), nullptr);

    // Shrinking the settings in place is enough for the next recording; the old states are cleared
    // so the comparison sees only the new run.
    c.Settings().NrOfSamples = 50;
    c.Settings().RecTime = 0.1;
    r.states.clear();
    Record(c, r);
    EXPECT_EQ(r.states, (std::vector<int>{kRecordStarted, kRecordDataReady}));
    EXPECT_EQ(c.Channel(0).ValueCount(), 50);
}

TEST_F(OsciRecordingTest, AbortOfARequestWaitingBehindAnotherRecording) {
    TOsciService& s = LoginScope();
    TOsciClient& running = AddScope(s, "A", PositionSettings("/RecTime 0.5 /NrOfSamples 50"));
    TOsciClient& waiting = AddScope(s, "B", PositionSettings("/RecTime 0.05 /NrOfSamples 21"));
    TClientRecorder ra(running);
    TClientRecorder rb(waiting);
    ASSERT_TRUE(running.Request());
    // Waits until A is current and has reported a state, so B's request in the next step has to
    // queue behind it.
    RunUntil([&] { return s.CurrentClient() == &running && !ra.states.empty(); });
    ASSERT_TRUE(waiting.Request());
    RunUntil([&] { return ra.Saw("Sampling started"); });
    // B is aborted while A is sampling: B reports only kRecordFailed, A stays current and still
    // ends with data ready.
    waiting.Abort();
    RunUntil([&] { return rb.Ended(); });
    EXPECT_EQ(rb.states, std::vector<int>{kRecordFailed});
    EXPECT_EQ(waiting.RunState(), kRunIdle);
    EXPECT_EQ(s.CurrentClient(), &running);
    RunUntil([&] { return ra.Ended(); });
    EXPECT_EQ(ra.states.back(), kRecordDataReady);
    // The aborted request never became current.
    RunUntil([&] { return s.CurrentClient() == nullptr; });
    EXPECT_EQ(std::count(rb.events.begin(), rb.events.end(), "activate"), 0);
}

// Channel 0 records the actual position; trigger A fires when it rises above 100000 (the demo
// motion goes from 0 to 500000).
std::string TriggeredSettings(const std::string& timing) {
    return "/GeneralSettings [D /RecTime 0.1 /NrOfSamples 101 /TrigCond 'TrigA' " + timing +
           " /Channels [A [D /ChannelOn #1 /VarUPID 6007 /VarType 3 /VarSize 4 ] ]"
           " /Triggers [A [D /TriggerOn #1 /VarUPID 6007 /VarType 3 /VarSize 4 /VarScale 1.0 /TrigEvent 16"
           " /Level 100000.0 ] [D ] ] ]";
}

TEST_F(OsciRecordingTest, PretriggerPutsTheCrossingAtTheTriggerIndex) {
    TOsciService& s = LoginScope();
    TOsciClient& c = AddScope(s, "Pre", TriggeredSettings("/Pretrigger #1 /PretValue 20"));
    TClientRecorder r(c);
    ASSERT_TRUE(c.Request());
    RunUntil([&] { return r.Saw("Sampling started"); });
    EXPECT_TRUE(r.Saw("Waiting for trigger"));
    // Writes 1 as two bytes to UPID 6030 after sampling has started and the client reports waiting
    // for the trigger; only then does the test wait for the recording to end.
    WriteUPID(6030, 1, 2);
    RunUntil([&] { return r.Ended(); });
    ASSERT_EQ(r.states.back(), kRecordDataReady);
    const std::vector<std::string> sent = ScopeRequests();
    // RecTime 0.1 over the 100 intervals of 101 samples is 1 ms, which at 250 µs is divider 4 (04
    // 00); pretrigger 20 goes out as offset -20, EC FF.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "85 02 04 00 EC FF"), sent.end()) << "divider 4, offset -20";
    EXPECT_NE(std::find(sent.begin(), sent.end(), "85 01 04"), sent.end());
    // Trigger 0 carries UPID 6007 (77 17) and level 100000 at scale 1.0, which is 0x0186A0, sent
    // as A0 86 01 00; trigger 1 is the empty dictionary and goes out off.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "85 81 00 90 77 17 A0 86 01 00"), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "85 81 01 00 00 00 00 00 00"), sent.end());
    EXPECT_EQ(s.TriggerIndex(), 20);
    const TChanData& data = c.Channel(0);
    // 20 pretrigger samples at 1 ms put the axis start and the first sample 20 ms before the
    // trigger.
    EXPECT_NEAR(c.TimeAxisOffset, -20 * 0.001, 1e-12);
    EXPECT_NEAR(data.FirstSampleTime, -20 * 0.001, 1e-12);
    ASSERT_EQ(data.ValueCount(), 101);
    // The level crossing lies between samples 19 and 20, which matches trigger index 20.
    EXPECT_LE(data.Value(19), 100000.0);
    EXPECT_GT(data.Value(20), 100000.0);
}

TEST_F(OsciRecordingTest, DelayPutsTheFirstSampleAfterTheTrigger) {
    TOsciService& s = LoginScope();
    TOsciClient& c = AddScope(s, "Delay", TriggeredSettings("/Delay #1 /DelValue 0.01"));
    TClientRecorder r(c);
    ASSERT_TRUE(c.Request());
    RunUntil([&] { return r.Saw("Sampling started"); });
    WriteUPID(6030, 1, 2);
    RunUntil([&] { return r.Ended(); });
    ASSERT_EQ(r.states.back(), kRecordDataReady);
    // Delay 0.01 s at 1 ms per sample is 10 samples, so the trigger index is -10 and the axis
    // starts 10 ms after the trigger; the first sample is already above the level.
    EXPECT_EQ(s.TriggerIndex(), -10);
    EXPECT_NEAR(c.TimeAxisOffset, 10 * 0.001, 1e-12);
    EXPECT_GT(c.Channel(0).Value(0), 100000.0);
}

TEST_F(OsciRecordingTest, AbortOfTheCurrentRecordingStopsTheController) {
    TOsciService& s = LoginScope();
    // No UPID write follows here, unlike the triggered tests above, so Abort arrives while the
    // recording is still running after its start.
    TOsciClient& c = AddScope(s, "Wait", TriggeredSettings(""));
    TClientRecorder r(c);
    ASSERT_TRUE(c.Request());
    RunUntil([&] { return r.Saw("Sampling started"); });
    c.Abort();
    RunUntil([&] { return r.Ended(); });
    EXPECT_EQ(r.states.back(), kRecordFailed);
    const std::vector<std::string> sent = ScopeRequests();
    // Aborting the current recording sends "86 03" and leaves the stop flag cleared afterwards.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "86 03"), sent.end());
    EXPECT_EQ(c.RunState(), kRunIdle);
    EXPECT_EQ(s.CurrentClient(), nullptr);
    EXPECT_FALSE(s.StopRequested());
}

TEST_F(OsciRecordingTest, AnUploadThatFailsHalfWayLeavesNoRecordingAndExportsRefuse) {
    // The fault option is passed to LoginScope, and the service must still start.
    TOsciService& s = LoginScope("scope=bad-address:1");
    ASSERT_EQ(s.State(), devices::TServiceState::Started);
    // The same channel twice gives the upload two parts, so the fault can strike after the first
    // part is read.
    const std::string channel = "[D /ChannelOn #1 /DirName '6090' /VarName '6007' /VarUPID 6007 /VarType 3 /VarSize 4 ]";
    TOsciClient& c = AddScope(s, "Partial",
                              "/GeneralSettings [D /RecTime 0.05 /NrOfSamples 21 /Channels [A " + channel + " " + channel + " ] ]");
    TClientRecorder r(c);
    Record(c, r);
    EXPECT_EQ(r.states.back(), kRecordFailed);
    EXPECT_TRUE(r.Saw("Read data channel 2"));  // channel 0 was read before the failure
    EXPECT_TRUE(r.Saw("Upload failed: the incomplete recording was discarded"));
    // After the failure neither channel keeps samples, not even the one read in full.
    EXPECT_FALSE(c.HasData());
    EXPECT_EQ(c.Channel(0).ValueCount(), 0);
    EXPECT_EQ(c.Channel(1).ValueCount(), 0);
    tarvik::testing::TempDir dir;
    // Export names its refusal and writes no file; saving still works, but the file holds no
    // /DataArray.
    EXPECT_EQ(tarvik::testing::MessageOf([&] { ExportClientCsv(c, dir / "partial.csv"); }),
              "TOsciClient.ExportCSV: no complete recording to export");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "partial.csv"));
    // Saving keeps the settings but no samples.
    SaveClientFile(c, dir / "partial.tko");
    EXPECT_EQ(dir.Read("partial.tko").find("/DataArray"), std::string::npos);

    // The fault spoiled one recording: the next one is complete and exports.
    r.states.clear();
    Record(c, r);
    EXPECT_EQ(r.states.back(), kRecordDataReady);
    ASSERT_TRUE(c.HasData());
    ExportClientCsv(c, dir / "whole.csv");
    const std::string csv = dir.Read("whole.csv");
    // 21 samples give 22 line breaks in the exported file, one more than the sample count.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 22);
}

// A recording against a controller with `faults` ends with `state`; the fault spoils that
// recording only, so the next one works.
class OsciFaultTest : public OsciRecordingTest, public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(OsciFaultTest, OneRecordingSpoiledTheNextWorks) {
    TOsciService& s = LoginScope(GetParam().first);
    ASSERT_EQ(s.State(), devices::TServiceState::Started);
    TOsciClient& c = AddScope(s, "Fault", PositionSettings("/RecTime 0.05 /NrOfSamples 21"));
    TClientRecorder r(c);
    Record(c, r);
    // After any of the faults the service is free and the client idle, and the second recording
    // delivers all 21 samples.
    EXPECT_EQ(r.states.back(), GetParam().second);
    EXPECT_EQ(s.CurrentClient(), nullptr);
    EXPECT_EQ(c.RunState(), kRunIdle);
    r.states.clear();
    Record(c, r);
    EXPECT_EQ(r.states.back(), kRecordDataReady);
    EXPECT_EQ(c.Channel(0).ValueCount(), 21);
}

// Each pair is a fault option for LoginScope and the last state the first recording must report;
// "end-before-arm" still ends with data ready.
INSTANTIATE_TEST_SUITE_P(Controller, OsciFaultTest,
                         ::testing::Values(std::make_pair("scope=no-start-event:1", int{kRecordFailed}),
                                           std::make_pair("scope=status-error:1", int{kRecordFailed}),
                                           std::make_pair("scope=end-before-arm:1", int{kRecordDataReady})));

}  // namespace
}  // namespace tarvik::scope::testing
