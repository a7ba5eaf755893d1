// The Talk interface, its factory and the block reader and writer, against tarvik-sim and its
// memory models: the telegrams they send, what they read back and their misuse.
#include <algorithm>
#include <numeric>

#include "platform/exception.h"
#include "talk/block_transfer.h"
#include "talk/talk_interface_factory.h"
#include "support/test_support.h"
#include "talk_fixture.h"

namespace tarvik::talk::testing {
namespace {

using tarvik::testing::MessageOf;

// The simulator's memory models used below; per the comment above the two-hundred-byte test,
// kLongWords gives a geometry of MaxTelegram 64, DataSize 4 and AddrIncrement 2.
const std::string kLongWords = TARVIK_SIM_MODELS_DIR "/long_words.ini";
const std::string kByteAddressed = TARVIK_SIM_MODELS_DIR "/byte_addressed.ini";

class TalkFrontEndTest : public TalkTest {
protected:
    // A device logged in to a simulator started with `args` (a model file among them).
    TBasicTalkService& Login(std::vector<std::string> args = {}, const std::string& model = {}) {
        // Each login uses the default device variables (user USER, no password, no LoginData), so
        // the full login sequence runs against the simulator.
        StartSim(std::move(args), model);
        devices::TDevice& d = Online("D", {});
        StartDevice(d);
        // EXPECT rather than ASSERT, so a failed login still returns the service and the test's
        // later checks report what went wrong.
        EXPECT_TRUE(Talk(d).Online()) << Talk(d).ErrorText();
        return Talk(d);
    }
    void Run(TTalkInterfaceImplementation& i, const std::function<void()>& operation) {
        // OnDone is installed before the operation starts, so a completion on the first scheduler
        // step is not missed; RunUntil then fails the test after its 15-second default.
        bool done = false;
        i.OnDone = [&](TTalkInterface&) { done = true; };
        operation();
        RunUntil([&] { return done; });
    }
    template <typename T>
    void Run(T& transfer) {
        bool done = false;
        transfer.OnDone = [&](T&) { done = true; };
        transfer.Execute();
        RunUntil([&] { return done; });
    }
    static std::string Pattern(size_t size, int seed = 1) {
        std::string bytes(size, '\0');
        // Byte i is (7i + 13·seed) mod 256, so with seed 1 the bytes run 13, 20, 27, and byte 36
        // is 265 mod 256 = 9; the pattern repeats every 256 bytes.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed * 13) & 0xFF);
        return bytes;
    }
    std::vector<std::string> SentSince(size_t before) {
        // Drops the first `before` telegrams the controller received, leaving only those the
        // current step sent.
        auto sent = Sent();
        return {sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()};
    }
};

// Each operation sets PendingOp as soon as it is called, sends one telegram and clears PendingOp
// to 0 when its answer arrives and OnDone runs.
TEST_F(TalkFrontEndTest, EveryOperationSendsItsTelegramAndCompletesByItsPendingOp) {
    TBasicTalkService& talk = Login();
    TTalkInterfaceImplementation i(talk);
    using I = TTalkInterfaceImplementation;
    struct Case {
        std::function<void()> operation;
        uint8_t pending;
        std::string sent;
    };
    // The telegram layout follows the default geometry of a 4-byte address and 2-byte data, both
    // little-endian: WriteMemory(0x10, 0x1234) sends 11, then 10 00 00 00, then 34 12. Operations
    // with no address send the command byte alone.
    const Case cases[] = {
        {[&] { i.WriteMemory(0x10, 0x1234); }, I::kOpWriteMemory, "11 10 00 00 00 34 12"},
        {[&] { i.ReadMemory(0x10); }, I::kOpReadMemory, "10 10 00 00 00"},
        {[&] { i.WriteFlash(0x104000, 0xA5F0); }, I::kOpWriteFlash, "12 00 40 10 00 F0 A5"},
        {[&] { i.StartProgram(); }, I::kOpStartProgram, "20"},
        {[&] { i.StopProgram(); }, I::kOpStopProgram, "21"},
        {[&] { i.OldStartProgram(0x100); }, I::kOpStartProgram, "20 00 01 00 00"},
        {[&] { i.EraseFlash(0x104000); }, I::kOpEraseFlash, "23 00 40 10 00"},
        {[&] { i.ResetDevice(); }, I::kOpResetDevice, "22"},
        {[&] { i.LoginDevice("USER"); }, I::kOpLoginDevice, "01 55 53 45 52"},
        {[&] { i.DeviceLogout(); }, I::kOpDeviceLogout, "02"},
        {[&] { i.ClearInstancePar(3); }, I::kOpClearInstancePar, "89 06 03"},
        {[&] { i.ClearInstanceAll(3); }, I::kOpClearInstanceAll, "89 09 03"},
        {[&] { i.SetInstanceDefPar(3); }, I::kOpSetInstanceDefPar, "89 08 03"},
        {[&] { i.CopyRamToFlash(0x10, 0x105000, 2); }, I::kOpCopyRamToFlash, "33 10 00 00 00 00 50 10 00 02 00"},
        {[&] { i.UpdateUPIDList(); }, I::kOpUpdateUPIDList, "89 07 00"},
        {[&] { i.SetParWithUPID(std::string("\x01\x00\x11\x05\x00\x00\x00", 7)); }, I::kOpSetParWithUPID,
         "89 01 00 11 05 00 00 00"},
        {[&] { i.GetParWithUPID(std::string("\x01\x00\x11", 3)); }, I::kOpGetParWithUPID, "88 01 00 11"},
        {[&] { i.GetInstanceTreeName(3); }, I::kOpGetInstanceTreeName, "88 10 03"},
    };
    for (const Case& c : cases) {
        // Taken before the call, so SentSince shows exactly this case's telegram.
        const size_t before = Sent().size();
        bool done = false;
        i.OnDone = [&](TTalkInterface& sender) {
            // The completion names the interface that ran the operation.
            EXPECT_EQ(&sender, &i);
            done = true;
        };
        c.operation();
        // Checked before any scheduler step, while the telegram is still in flight.
        EXPECT_EQ(i.PendingOp(), c.pending) << c.sent;
        RunUntil([&] { return done; });
        EXPECT_EQ(i.PendingOp(), 0) << c.sent;
        EXPECT_EQ(i.Status, 0) << c.sent;
        EXPECT_EQ(SentSince(before), std::vector<std::string>{c.sent});
        // The cases read back what earlier cases wrote: ReadMemory(0x10) follows WriteMemory(0x10,
        // 0x1234), and GetParWithUPID asks for the same leading bytes that SetParWithUPID set, so
        // it returns the 05 00 00 00 written there.
        if (c.pending == I::kOpReadMemory) {
            EXPECT_EQ(i.Value, 0x1234u);
        } else if (c.pending == I::kOpGetParWithUPID) {
            EXPECT_EQ(i.ResultText, std::string("\x05\x00\x00\x00", 4));
        } else if (c.pending == I::kOpGetInstanceTreeName) {
            EXPECT_EQ(i.ResultText, "APP_TK40_V1S0");
        }
    }
    // 0x104000 comes from EraseFlash; the later cases, CopyRamToFlash among them, leave Address
    // unchanged.
    EXPECT_EQ(i.Address, 0x104000u);  // the last word operation's
    // A controller's refusal is the status, not an exception.
    Run(i, [&] { i.ReadMemory(0xF0000); });
    // The simulator refuses this address with status 0x05; OnDone still runs, and the refusal is
    // left in Status.
    EXPECT_EQ(i.Status, 0x05);
}

TEST_F(TalkFrontEndTest, ASecondOperationBeforeCompletionIsRefusedAndADestroyedInterfaceCompletesIntoNothing) {
    // The busy fault keeps the first read pending long enough for the second call and the reset to
    // happen while it runs.
    TBasicTalkService& talk = Login({"--faults", "busy=10:3,busygap=100"});
    auto i = std::make_unique<TTalkInterfaceImplementation>(talk);
    int calls = 0;
    i->OnDone = [&](TTalkInterface&) { ++calls; };
    i->ReadMemory(0x10);
    // While a read is pending, every further call throws with its own method name, and the pending
    // read continues.
    EXPECT_EQ(MessageOf([&] { i->ReadMemory(0x12); }), "TalkInterface.ReadMemory: interface not ready");
    EXPECT_EQ(MessageOf([&] { i->StopProgram(); }), "TalkInterface.StopProgram: interface not ready");
    const size_t pool = client_->PoolSize();
    // Destroying the interface hands its actor to the client's retiring list, so the answer still
    // arriving has somewhere to land.
    i.reset();  // while its read runs
    EXPECT_EQ(client_->RetiringCount(), 1u);
    RunUntil([&] { return client_->RetiringCount() == 0; });
    EXPECT_EQ(calls, 0);
    // Once the answer is in, the retired actor joins the pool (one more than before), and the
    // destroyed interface's OnDone never runs.
    EXPECT_EQ(client_->PoolSize(), pool + 1);
}

// Before its login the device has no address width: nothing may be sent for it.
TEST_F(TalkFrontEndTest, AnInterfaceRefusesEveryOperationUntilItsDeviceIsOnline) {
    StartSim();
    devices::TDevice& d = Online("D", {});
    TTalkInterfaceImplementation i(Talk(d));
    bool started = false;
    // Startup begins without stepping the scheduler, so the calls below reach an interface whose
    // login is still in progress.
    d.StartupServices([&](devices::TDevice&) { started = true; });
    EXPECT_EQ(MessageOf([&] { i.ReadMemory(0x10); }), "TalkInterface.ReadMemory: device is not online");
    EXPECT_EQ(MessageOf([&] { i.StopProgram(); }), "TalkInterface.StopProgram: device is not online");
    RunUntil([&] { return started; });
    ASSERT_TRUE(Talk(d).Online()) << Talk(d).ErrorText();
    // 10 is ReadMemory's command byte (see the first test), so the refused calls put nothing on
    // the wire.
    for (const std::string& sent : Sent()) EXPECT_NE(sent.substr(0, 2), "10") << sent;
    // Once online, the same interface works.
    Run(i, [&] { i.ReadMemory(0x10); });
    EXPECT_EQ(i.Status, 0);
    // An offline-profile device finishes starting but never becomes online, so its interfaces
    // refuse in the same way.
    devices::TDevice& offline = Online("OFF", {}, "TarvikOffline");
    StartDevice(offline);
    TTalkInterfaceImplementation o(Talk(offline));
    EXPECT_EQ(MessageOf([&] { o.ReadMemory(0x10); }), "TalkInterface.ReadMemory: device is not online");
}

TEST_F(TalkFrontEndTest, TheFactoryIsRegisteredAndBindsInterfacesToADevicesTalkService) {
    // No factory exists before one is constructed.
    EXPECT_EQ(MessageOf([] { CurrentTalkInterfaceFactory(); }), "TalkInterfaceFactory not created!");
    TBasicTalkService& talk = Login();
    {
        // Constructing the factory makes it the current one; leaving this scope undoes that, as
        // the check after the scope shows.
        TTalkInterfaceFactoryImplementation factory(*manager_);
        TTalkInterfaceFactory& registered = CurrentTalkInterfaceFactory();
        EXPECT_EQ(&registered, &factory);
        // Only requires that an unknown device name fails with some message.
        EXPECT_NE(MessageOf([&] { registered.CreateInterface("NOSUCH"); }), "(no failure)");
        TTalkInterface& i = registered.CreateInterface("D");
        EXPECT_EQ(&dynamic_cast<TTalkInterfaceImplementation&>(i).Service(), &talk);
        EXPECT_EQ(factory.InterfaceCount(), 1u);
        bool done = false;
        i.OnDone = [&](TTalkInterface&) { done = true; };
        i.ReadMemory(0);
        RunUntil([&] { return done; });
        registered.ReleaseInterface(i);
        EXPECT_EQ(factory.InterfaceCount(), 0u);
        // An interface the factory did not create is refused on release.
        TTalkInterfaceImplementation foreign(talk);
        EXPECT_EQ(MessageOf([&] { registered.ReleaseInterface(foreign); }),
                  "TTalkInterfaceFactoryImplementation.ReleaseInterface: unknown interface");
    }
    EXPECT_EQ(MessageOf([] { CurrentTalkInterfaceFactory(); }), "TalkInterfaceFactory not created!");
}

// MaxTelegram 64, DataSize 4, AddrIncrement 2: reads go as 60-byte blocks, writes as 56.
TEST_F(TalkFrontEndTest, TwoHundredBytesTravelInTelegramsThatFitAndReadBackInPieces) {
    TBasicTalkService& talk = Login({"--model", kLongWords});
    const std::string bytes = Pattern(200);
    TBlockWriter writer;
    writer.Put(talk, 0x200, false);
    // Writes go in records of 56 bytes, so PutString sends each full record at once: 120 bytes
    // give two records (112 bytes) with 8 held back; 80 more make 88, another record leaves 32,
    // and those 32 go at Execute.
    EXPECT_EQ(writer.MaxChunk(), 56u);
    writer.PutString(bytes.substr(0, 120));
    writer.PutString(bytes.substr(120));
    EXPECT_EQ(writer.Total(), 200u);
    EXPECT_EQ(writer.RecordCount(), 3u);  // the rest goes at Execute
    Run(writer);
    EXPECT_EQ(writer.ErrorStatus(), 0);
    // 200 bytes are 50 words of 4 bytes, and each word advances the address by 2, so the next
    // address is 0x200 + 100.
    EXPECT_EQ(writer.NextAddress(), 0x200u + 50 * 2);

    TBlockReader reader;
    const size_t before = Sent().size();
    reader.Put(talk, 0x200, 200);
    EXPECT_EQ(reader.MaxChunk(), 60u);
    Run(reader);
    EXPECT_EQ(reader.ErrorStatus(), 0);
    // Each 60-byte block is 15 words, and 15 × 2 = 30 = 0x1E address steps, giving 0x200, 0x21E,
    // 0x23C and 0x25A; the last block is 200 − 180 = 20 = 0x14 bytes.
    EXPECT_EQ(SentSince(before), (std::vector<std::string>{"30 00 02 00 00 3C", "30 1E 02 00 00 3C",
                                                           "30 3C 02 00 00 3C", "30 5A 02 00 00 14"}));
    // 100 bytes: the first block's 60 and 40 of the second; the next Read starts with its last 20.
    EXPECT_EQ(reader.ReadString(100), bytes.substr(0, 100));
    // ReadBuffer holds the part of the current block that has not been read yet.
    EXPECT_EQ(reader.ReadBuffer(), bytes.substr(100, 20));
    EXPECT_EQ(reader.ReadString(20), bytes.substr(100, 20));
    // At most the bytes there are.
    EXPECT_EQ(reader.ReadString(500), bytes.substr(120));
    // Once everything has been read, a read returns empty instead of failing; Reset rewinds to the
    // first byte.
    EXPECT_EQ(reader.ReadString(1), "");
    reader.Reset();
    EXPECT_EQ(reader.ReadString(200), bytes);
}

TEST_F(TalkFrontEndTest, WordSizesChunksAndMisuse) {
    // MaxTelegram 13 limits a write telegram to the command byte, 4 address bytes and 8 data
    // bytes, as the first telegram checked below shows.
    TBasicTalkService& talk = Login({}, "[D /MaxTelegram 13 ]");
    TBlockReader reader;
    TBlockWriter writer;
    // 3 bytes are not a whole number of 2-byte words.
    EXPECT_EQ(MessageOf([&] { reader.Put(talk, 0, 3); }), "TBlockReader.Put: data word size error");
    EXPECT_EQ(MessageOf([&] { reader.Execute(); }), "TBlockReader.Execute: not initialized");
    EXPECT_EQ(MessageOf([&] { writer.PutData("ab", 2); }), "TBlockWriter.PutData: not initialized");
    EXPECT_EQ(MessageOf([&] { writer.Execute(); }), "TBlockWriter.Execute: not initialized");
    // 10 bytes with MaxChunk 8: a block of 8 at once, the other 2 at Execute.
    writer.Put(talk, 0x40, false);
    EXPECT_EQ(writer.MaxChunk(), 8u);
    const size_t before = Sent().size();
    writer.PutString("0123456789");
    // The first 8 bytes fill a record and are sent at once; "89" stays in the send buffer until
    // Execute.
    EXPECT_EQ(writer.RecordCount(), 1u);
    EXPECT_EQ(writer.SendBuffer(), "89");
    Run(writer);
    // The second record starts at 0x44, because 8 bytes are 4 two-byte words at AddrIncrement 1.
    EXPECT_EQ(SentSince(before), (std::vector<std::string>{"31 40 00 00 00 30 31 32 33 34 35 36 37", "31 44 00 00 00 38 39"}));
    // Busy: every operation refuses.
    reader.Put(talk, 0x40, 10);
    bool done = false;
    reader.OnDone = [&](TBlockReader&) { done = true; };
    reader.Execute();
    EXPECT_TRUE(reader.IsBusy());
    // While the job runs, every call that would change the reader throws "actor is busy".
    for (auto& [f, text] : std::vector<std::pair<std::function<void()>, std::string>>{
             {[&] { reader.Put(talk, 0, 2); }, "TBlockReader.Put: actor is busy"},
             {[&] { reader.Clear(); }, "TBlockReader.Clear: actor is busy"},
             {[&] { reader.Execute(); }, "TBlockReader.Execute: actor is busy"},
             {[&] { reader.Reset(); }, "TBlockReader.Reset: actor is busy"}})
        EXPECT_EQ(MessageOf(f), text);
    RunUntil([&] { return done; });
    EXPECT_EQ(reader.ReadString(10), "0123456789");
    // 5 bytes of 2-byte words: refused when they go out.
    writer.Put(talk, 0x40, false);
    // The odd byte count is accepted by PutString and is only rejected when Execute flushes the
    // send buffer.
    writer.PutString("abcde");
    EXPECT_EQ(MessageOf([&] { writer.Execute(); }), "TBlockWriter.PutSendBuffer: data word size error");
}

TEST_F(TalkFrontEndTest, AShortBlockAnswerIsAnErrorAndAFailedBlockIsTheFirstStatus) {
    // The cut fault shortens the block-read answer, so the reader gets one byte fewer than it
    // asked for.
    TBasicTalkService& talk = Login({"--faults", "cut=30:1"});
    TBlockReader reader;
    reader.Put(talk, 0, 8);
    Run(reader);
    EXPECT_EQ(reader.ErrorStatus(), links::kMalformed);
    // Of the 8 bytes asked for, only the 7 that arrived can be read.
    EXPECT_EQ(reader.ReadString(8).size(), 7u);  // what is there, never more
    // The first failing record's status: flash written through the RAM command.
    TBlockWriter writer;
    writer.Put(talk, 0x100, false);
    writer.PutString(Pattern(500));
    Run(writer);
    EXPECT_EQ(writer.ErrorStatus(), 0);
    // The write starts 135 bytes below 0x40000; ErrorStatus reports the first failing record's
    // status, the same 0x05 refusal the first test reads.
    writer.Put(talk, 0x40000 - 135, false);  // the first block fits, the second leaves RAM
    writer.PutString(Pattern(300));
    Run(writer);
    EXPECT_EQ(writer.ErrorStatus(), 0x05);
}

TEST_F(TalkFrontEndTest, AnOfflineDeviceAndADestroyedReaderMidJob) {
    // The busy faults keep the reader's job pending when the reader is destroyed.
    TBasicTalkService& talk = Login({"--model", kByteAddressed, "--faults", "busy=30:2,busygap=100"});
    devices::TDevice& offline = Online("OFF", {}, "TarvikOffline");
    StartDevice(offline);
    TBlockWriter writer;
    EXPECT_EQ(MessageOf([&] { writer.Put(Talk(offline), 0, true); }), "TBlockWriter.Put: device is not online");
    auto reader = std::make_unique<TBlockReader>();
    reader->Put(talk, 0, 4);
    int calls = 0;
    reader->OnDone = [&](TBlockReader&) { ++calls; };
    reader->Execute();
    // The reader is destroyed mid-job: its actor retires and OnDone never runs, as the count
    // checked after the wait shows.
    reader.reset();
    RunUntil([&] { return client_->RetiringCount() == 0; });
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace tarvik::talk::testing
