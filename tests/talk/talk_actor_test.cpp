// Patterns, actors and the device actor: the telegrams they build, the results they read, their
// data set and their misuse, against tarvik-sim through the Talk server.
#include <algorithm>

#include "platform/exception.h"
#include "talk/device_actor.h"
#include "talk_fixture.h"

namespace tarvik::talk::testing {
namespace {

// Runs the Talk client's patterns, actors and device actor against the simulated controller, using
// helpers built on the TalkTest fixture. Login brings one device online and returns its service.
// Each test then fills an actor with pattern records, runs it with Execute and reads the results
// by stepping through the records with Next. Sent and Transcript show what went over the wire, so
// tests compare telegrams or count lines. Actors are taken from the client's pool and handed back
// with ReleaseActor, and several tests check the pool and retiring counts afterwards.
class TalkActorTest : public TalkTest {
protected:
    // A device logged in with the geometry of `login_data` (no login telegram).
    TBasicTalkService& Login(const std::string& login_data, const std::string& model = {}) {
        // The model goes to the simulator, while the login data goes to the device as a property.
        // This lets the geometry tests and the model-driven tests share one path.
        StartSim({}, model);
        devices::TDevice& d = Online("D", {{"LoginData", login_data}});
        StartDevice(d);
        // EXPECT rather than ASSERT, so a failed start is reported with the service's error text
        // and the caller still gets the service back.
        EXPECT_EQ(Talk(d).State(), devices::TServiceState::Started) << Talk(d).ErrorText();
        return Talk(d);
    }
    // OnDone is installed before Execute, so a fast answer cannot be missed. The closing Reset
    // leaves the first record current, and the callers read their results from there.
    void Execute(TTalkActor& actor) {
        bool done = false;
        actor.OnDone = [&](TTalkActor&) { done = true; };
        actor.Execute();
        RunUntil([&] { return done; });
        actor.Reset();
    }
    std::vector<std::string> SentSince(size_t before) {
        auto sent = Sent();
        // The caller takes `before` from Sent().size() ahead of its own traffic, so `before` never
        // exceeds the size, and the slice holds only that traffic, not the login telegrams.
        return std::vector<std::string>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end());
    }
};

TEST_F(TalkActorTest, PatternsBuildTheirTelegramsByGeometry) {
    struct Case {
        std::string login_data;
        std::vector<std::string> sent;
    };
    // The same ten records must give different telegrams for each login data string. The
    // expectations are kept as literal byte strings.
    const Case cases[] = {
        {"040201FF", {"10 45 23 01 00", "11 10 00 00 00 78 56", "13 10 00 00 00 0F 00 05 00", "25 00 00 00 00 01",
                      "30 00 20 00 00 04", "34 00 20 00 00 00 08", "35 00 20 00 00 68 69 00", "33 00 00 00 00 00 10 10 00 10 00",
                      "03 00", "89 07 00"}},
        {"030201FF", {"10 45 23 01", "11 10 00 00 78 56", "13 10 00 00 0F 00 05 00", "25 00 00 00 01",
                      "30 00 20 00 04", "34 00 20 00 00 08", "35 00 20 00 68 69 00", "33 00 00 00 00 10 10 10 00",
                      "03 00", "89 07 00"}},
        {"020401FF", {"10 45 23", "11 10 00 78 56 34 12", "13 10 00 0F 00 00 00 05 00 00 00", "25 00 00 01",
                      "30 00 20 04", "34 00 20 00 08", "35 00 20 68 69 00", "33 00 00 00 10 10 00",
                      "03 00", "89 07 00"}},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh server, so earlier cases' telegrams and device state do
        // not leak in.
        TearDownServer();
        TBasicTalkService& talk = Login(c.login_data);
        size_t before = Sent().size();
        std::unique_ptr<TTalkActor> actor = client_->NewActor();
        talk.ReadWord().Add(*actor, 0x12345, 1);
        talk.WriteWord().Add(*actor, 0x10, 0x12345678, 2);
        talk.SetBits().Add(*actor, 0x10, 5, 0x0F, 3);
        talk.FindInfo().Add(*actor, 0, 1, 4);
        talk.ReadBlock().Add(*actor, 0x2000, 4, 5);
        talk.ReadString().Add(*actor, 0x2000, 8, 6);
        talk.WriteString().Add(*actor, 0x2000, "hi", 8, 7);
        talk.CopyRamToFlash().Add(*actor, 0, 0x101000, 16, 8);
        talk.GetStatus().Add(*actor, 0, 9);
        talk.UpdateUPIDList().Add(*actor, 0, 10);
        Execute(*actor);
        EXPECT_EQ(SentSince(before), c.sent) << c.login_data;
        EXPECT_EQ(actor->Count(), 10u);
        // Records were added with tags 1 to 10, so stepping with Next must read them back in
        // insertion order: the record at step i has tag i + 1.
        for (uint32_t i = 0; i < actor->Count(); ++i, actor->Next()) EXPECT_EQ(actor->Tag(), i + 1);
        actor->Reset();
        EXPECT_EQ(actor->State(), TActorState::Done);
        client_->ReleaseActor(actor);
        // Removes D so that the next case can bring a device of the same name online.
        manager_->DeleteDevice(&manager_->GetDevice("D"));
    }
}

TEST_F(TalkActorTest, ResultsStatusesAndRecordHeaders) {
    TBasicTalkService& talk = Login("", "[D /Parameters [A [D /UPID 300 /Size 4 /Ram $11223344 /Rom 5 /Access 5 ] ] ]");
    std::unique_ptr<TTalkActor> actor = client_->NewActor();
    talk.WriteWord().Add(*actor, 0x10, 0x1234, 0);
    talk.ReadWord().Add(*actor, 0x10, 0);
    talk.ReadWord().Add(*actor, 0xFFFFFF, 0);          // outside: status 5
    talk.GetParWithUPID().Add(*actor, std::string("\x01\x2C\x01", 3), 0);
    talk.GetInstanceTreeName().Add(*actor, 3, 0);
    talk.GetStatus().Add(*actor, 0, 0);
    talk.ReadBlock().Add(*actor, 0x10, 4, 0);
    Execute(*actor);
    // Execute ended with Reset, so this reads the first record, the WriteWord. Each Next then
    // moves to the next record in the order the records were added.
    EXPECT_EQ(actor->Status(), 0);
    actor->Next();
    EXPECT_EQ(talk.ReadWord().Value(*actor), 0x1234u);
    actor->Next();
    EXPECT_EQ(actor->Status(), 5);
    EXPECT_EQ(talk.ReadWord().Value(*actor), 0u);  // untouched
    actor->Next();
    EXPECT_EQ(talk.GetParWithUPID().Result(*actor), std::string("\x44\x33\x22\x11", 4));
    actor->Next();
    EXPECT_EQ(talk.GetInstanceTreeName().Text(*actor), "APP_TK40_V1S0");
    actor->Next();
    TStatusResult status = talk.GetStatus().Read(*actor);
    EXPECT_EQ(status.Value, 0x8000u);
    EXPECT_EQ(status.Words[0], 0x0107);
    actor->Next();
    EXPECT_EQ(talk.ReadBlock().Data(*actor), std::string("\x34\x12\x00\x00", 4));
    EXPECT_EQ(talk.ReadBlock().GetMaxSize(), 252u);
    EXPECT_EQ(talk.WriteBlock().GetMaxSize(), 250u);
    actor->Reset();
    // After Reset the actor is Done, not busy, so Add is allowed here, unlike during Execute in
    // DataSetGrowthAndMisuse.
    actor->Next();
    try {
        talk.WriteWord().Add(*actor, 0, 0, 0);  // a new record is current: read it through another pattern
        talk.ReadWord().Value(*actor);
        ADD_FAILURE();
    } catch (const Exception& e) {
        // The message is checked through what(), so it includes the pattern's class and method
        // prefix.
        EXPECT_STREQ(e.what(), "TGetWordPattern.Get: error in record header");
    }
    client_->ReleaseActor(actor);
}

TEST_F(TalkActorTest, StillWorkingAnswersAndDeviceActorJobsInOrder) {
    TBasicTalkService& talk = Login("");
    TDeviceActor jobs(*client_);
    std::vector<std::string> done;
    // Each callback records its job's name, status, value and user value, so the order and
    // contents of the completions can be compared as strings.
    auto record = [&](std::string what) {
        return [&done, what](uint8_t status, uint32_t value, uint32_t user) {
            done.push_back(what + " " + std::to_string(status) + " " + std::to_string(value) + " " + std::to_string(user));
        };
    };
    size_t before = Sent().size();
    jobs.WriteMemory(talk, 0x20, 0xBEEF, record("write"), 1);
    jobs.ReadMemory(talk, 0x20, record("read"), 2);
    jobs.EraseFlash(talk, 0x104000, record("erase"), 3);        // "still working" first
    jobs.WriteFlash(talk, 0x104000, 0x55AA, record("flash"), 4);
    jobs.StartProgram(talk, record("start"), 5);
    jobs.ReadMemory(talk, 0xFFFFFF, record("bad"), 6);
    RunUntil([&] { return done.size() == 6; });
    // The read returns 48879, which is 0xBEEF as written to 0x20 by the first job. The
    // out-of-range read ends with status 5 and value 0.
    EXPECT_EQ(done, (std::vector<std::string>{"write 0 0 1", "read 0 48879 2", "erase 0 0 3", "flash 0 0 4", "start 0 0 5",
                                              "bad 5 0 6"}));
    EXPECT_EQ(SentSince(before), (std::vector<std::string>{"11 20 00 00 00 EF BE", "10 20 00 00 00", "23 00 40 10 00",
                                                           "12 00 40 10 00 AA 55", "20", "10 FF FF FF 00"}));
    auto transcript = Transcript();
    // The erase's intermediate answer shows only in the transcript; its callback still fires once,
    // with status 0.
    EXPECT_NE(std::find(transcript.begin(), transcript.end(), "out 23 01"), transcript.end());
}

TEST_F(TalkActorTest, DataSetGrowthAndMisuse) {
    TBasicTalkService& talk = Login("04020140");
    auto actor = client_->NewActor();
    auto* impl = dynamic_cast<TTalkActorImplementation*>(actor.get());
    // 300 records grow the data set to a capacity of 8192. Clear then drops it to 4096 and leaves
    // no current record, so Status throws.
    for (int i = 0; i < 300; ++i) talk.ReadWord().Add(*actor, 0x10, static_cast<uint32_t>(i));
    EXPECT_EQ(impl->Capacity(), 8192u);
    EXPECT_EQ(actor->Count(), 300u);
    actor->Clear();
    EXPECT_EQ(impl->Capacity(), 4096u);
    EXPECT_EQ(actor->State(), TActorState::Empty);
    EXPECT_THROW(actor->Status(), Exception);
    // An empty data set still makes a round trip.
    Execute(*actor);
    EXPECT_EQ(actor->State(), TActorState::Done);
    talk.ReadWord().Add(*actor, 0x10, 0);
    bool done = false;
    actor->OnDone = [&](TTalkActor&) { done = true; };
    // There is no RunUntil here, so the actor stays busy while each misuse below is tried. Each
    // call must throw and change nothing.
    actor->Execute();
    struct Misuse { std::function<void()> call; std::string message; };
    const Misuse misuses[] = {
        {[&] { talk.ReadWord().Add(*actor, 0, 0); }, "TTalkActorImplementation.PutData: actor is busy"},
        {[&] { actor->Execute(); }, "TTalkActorImplementation.Execute: actor is busy"},
        {[&] { actor->Clear(); }, "TTalkActorImplementation.Clear: actor is busy"},
        {[&] { actor->Reset(); }, "TTalkActorImplementation.Reset: actor is busy"},
        {[&] { client_->ReleaseActor(actor); }, "TTalkActorImplementation.Clear: actor is busy"},
    };
    for (const Misuse& m : misuses) {
        try {
            m.call();
            ADD_FAILURE() << m.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), m.message);
        }
    }
    // The refused release must leave the pointer holding the actor.
    ASSERT_TRUE(actor);
    RunUntil([&] { return done; });
    actor->Reset();
    actor->Next();
    try {
        actor->Next();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TTalkActorImplementation.Next: end of data set");
    }
    client_->ReleaseActor(actor);
    // The released actor is the only one in the pool.
    EXPECT_EQ(client_->PoolSize(), 1u);
}

// Every third answer comes with an unsolicited 87 00 in the same write (login answers
// included): the pushed frames go to the listeners of their command byte in list order, and
// twenty word reads after a SERVICE login each still get their own answer.
TEST_F(TalkActorTest, PushedFramesReachListenersInOrderAndNeverAnswerAWordRead) {
    StartSim({"--faults", "push=87:3"}, "[D /Passwords [D /SERVICE 'secret' ] ]");
    devices::TDevice& d = Online("D", {{"UserName", "SERVICE"}, {"Password", "secret"}});
    StartDevice(d);
    TBasicTalkService& talk = Talk(d);
    ASSERT_EQ(talk.State(), devices::TServiceState::Started) << talk.ErrorText();
    std::vector<std::string> heard;
    // The first listener records the frame size, 2 for the pushed frame. The 0x8D listener must
    // never fire, because only 87 frames are pushed.
    TTalkListener first(0x87, [&](const Telegram& f) { heard.push_back("first " + std::to_string(f.size())); });
    TTalkListener other(0x8D, [&](const Telegram&) { heard.push_back("other"); });
    TTalkListener second(0x87, [&](const Telegram&) { heard.push_back("second"); });
    first.Attach(talk);
    other.Attach(talk);
    second.Attach(talk);
    auto actor = client_->NewActor();
    // Each address gets a distinct value, 0x1000 + i, so a read that took someone else's answer
    // would show the wrong value.
    for (uint32_t i = 0; i < 20; ++i) talk.WriteWord().Add(*actor, 0x100 + 2 * i, 0x1000 + i, i);
    Execute(*actor);
    for (uint32_t i = 0; i < 20; ++i) {
        actor->Clear();
        talk.ReadWord().Add(*actor, 0x100 + 2 * i, i);
        Execute(*actor);
        EXPECT_EQ(actor->Status(), 0) << i;
        EXPECT_EQ(talk.ReadWord().Value(*actor), 0x1000 + i) << i;
    }
    // 3 login answers, 20 writes and 20 reads: 14 pushes, the first before the listeners came.
    auto transcript = Transcript();
    // 3 login answers plus 20 writes plus 20 reads make 43 answers, and every third one brings a
    // push: 43 / 3 = 14.
    EXPECT_EQ(std::count(transcript.begin(), transcript.end(), "out 87 00"), 14);
    std::vector<std::string> expected;
    // 13 pushes reach the listeners, each heard by both 87 listeners in the order they were
    // attached.
    for (int i = 0; i < 13; ++i) expected.insert(expected.end(), {"first 2", "second"});
    // Waits until at least the expected count has arrived, then compares for equality, so any
    // extra frame also fails the test.
    RunUntil([&] { return heard.size() >= expected.size(); });
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(Sent()[1], "00 33 A8 3F");
    client_->ReleaseActor(actor);
}

// A device actor destroyed while its job is on the wire: the answer still goes to its actor, not
// to a queue that took the freed node address since, and that actor rejoins the pool once answered.
// The controller sends "10 00" of its own ahead of every second answer: taken by the server as
// a word read's answer, it lacks the value, so the actor refuses it; the real answer that
// follows never answers the next read.
TEST_F(TalkActorTest, AnAnswerWithoutThePatternsSizeIsRefusedCountedAndLogged) {
    // Every second answer is preceded by an unsolicited 10 00 frame.
    StartSim({"--faults", "push=10:2"});
    devices::TDevice& d = Online("D", {{"LoginData", "040201FF"}});
    StartDevice(d);
    TBasicTalkService& talk = Talk(d);
    std::unique_ptr<TTalkActor> actor = client_->NewActor();
    for (uint32_t i = 0; i < 8; ++i) talk.WriteWord().Add(*actor, 0x100 + 2 * i, 0x1100 + i, i);
    Execute(*actor);
    // All eight writes must succeed before the reads, so any refusal below comes from the reads.
    for (uint32_t i = 0; i < 8; ++i, actor->Next()) ASSERT_EQ(actor->Status(), 0) << i;
    uint64_t refused = 0;
    for (int round = 0; round < 6; ++round) {
        actor->Clear();
        talk.ReadWord().Add(*actor, 0x100 + 2 * static_cast<uint32_t>(round), 0);
        Execute(*actor);
        // A refused round has no value to check. The real answer that follows must not satisfy the
        // next round's read, which the value check in later rounds catches.
        if (actor->Status() == links::kMalformed) {
            ++refused;
            continue;
        }
        ASSERT_EQ(actor->Status(), 0) << round;
        EXPECT_EQ(talk.ReadWord().Value(*actor), 0x1100u + static_cast<uint32_t>(round)) << round;
    }
    // The fault comes with every second answer, so over six rounds some reads, but not all, are
    // refused.
    EXPECT_GT(refused, 0u);
    EXPECT_LT(refused, 6u);
    EXPECT_EQ(client_->RefusedAnswers(), refused);
    // The warning may reach the log after the actor is done, so the test waits for it instead of
    // checking at once.
    RunUntil([&] { return Logged("***WARNING: TTalkActorImplementation.Work: the answer 10 00 does not belong to the request 10"); });
    client_->ReleaseActor(actor);
}

TEST_F(TalkActorTest, ADeviceActorDestroyedWhileItsJobRunsLeavesTheAnswerToItsOwnActor) {
    TBasicTalkService& talk = Login("");
    auto setup = client_->NewActor();
    // Two distinct values: if the destroyed job's answer went to the new actor, the read of 0x40
    // would show 0x1111.
    talk.WriteWord().Add(*setup, 0x20, 0x1111, 0);
    talk.WriteWord().Add(*setup, 0x40, 0x2222, 0);
    Execute(*setup);
    client_->ReleaseActor(setup);
    bool called = false;
    {
        TDeviceActor jobs(*client_);
        jobs.ReadMemory(talk, 0x20, [&](uint8_t, uint32_t, uint32_t) { called = true; }, 0);
    }
    EXPECT_EQ(client_->RetiringCount(), 1u);
    EXPECT_EQ(client_->PoolSize(), 0u);
    auto actor = client_->NewActor();
    talk.ReadWord().Add(*actor, 0x40, 0);
    Execute(*actor);
    EXPECT_EQ(actor->Status(), 0);
    EXPECT_EQ(talk.ReadWord().Value(*actor), 0x2222u);
    // Once the answer arrives, the retiring actor is returned to the pool, which now holds it.
    RunUntil([&] { return client_->RetiringCount() == 0; });
    EXPECT_EQ(client_->PoolSize(), 1u);
    // The destroyed device actor's callback must not run, even though its answer arrived.
    EXPECT_FALSE(called);
    EXPECT_FALSE(Logged("unexpected response"));
    client_->ReleaseActor(actor);
    // An idle actor is released at once.
    client_->RetireActor(client_->NewActor());
    EXPECT_EQ(client_->PoolSize(), 2u);
}

TEST(TalkClient, RegistryAndJobQueueLimits) {
    TTalkClient client;
    // The client registers 15 patterns with ids 1 to 15. Registering an existing class again, or
    // asking for id 16, throws.
    EXPECT_EQ(client.PatternCount(), 15u);
    EXPECT_STREQ(client.GetTalkPattern(1).ClassName(), "TLoginPattern");
    EXPECT_STREQ(client.GetTalkPattern(15).ClassName(), "TCopyBlockPattern");
    try {
        client.RegisterTalkPattern(std::make_unique<TSetWordPattern>(nullptr, 0));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TTalkClient.RegisterTalkPattern: TSetWordPattern is already registerd");
    }
    try {
        client.GetTalkPattern(16);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TTalkClient.GetTalkPattern: no pattern with id 16");
    }
    TClientJobQueue jobs(100);
    // GetNewJob hands out a slot and Insert commits it, in that order. A capacity of 100 takes
    // exactly 100 jobs before GetNewJob throws FULL.
    for (int i = 0; i < 100; ++i) {
        jobs.GetNewJob().UserValue = static_cast<uint32_t>(i);
        jobs.Insert();
    }
    try {
        jobs.GetNewJob();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TClientJobQueue.GetNewJob: FULL");
    }
    // Jobs come out in insertion order. Once the queue is empty, both reading the top job and
    // deleting the head throw.
    for (uint32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(jobs.GetTopJob().UserValue, i);
        jobs.DeleteHead();
    }
    EXPECT_THROW(jobs.GetTopJob(), Exception);
    EXPECT_THROW(jobs.DeleteHead(), Exception);
}

}  // namespace
}  // namespace tarvik::talk::testing
