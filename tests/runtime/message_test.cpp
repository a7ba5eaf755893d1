// Buffers, messages and their pool, the dispatcher's addressing, queues and the message text.
#include <gtest/gtest.h>

#include <functional>

#include "platform/exception.h"
#include "runtime/message.h"
#include "runtime/message_text.h"
#include "runtime/queue.h"
#include "runtime_fixture.h"

namespace tarvik::runtime::testing {
namespace {

using MessageTest = RuntimeTest;

// Requires f to throw Exception with exactly this text; if f returns normally a failure is added,
// and any other exception type escapes to gtest, which fails the test.
void ExpectRaises(const std::function<void()>& f, const std::string& text) {
    try {
        f();
        ADD_FAILURE() << "no exception, expected " << text;
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), text);
    }
}

TEST_F(MessageTest, BufferSpansSegmentsAndSegmentsAreReused) {
    TMxMessage* m = MxNewMessage();
    EXPECT_EQ(m->GetText(), "");
    for (int i = 0; i < 129; ++i) m->AppendByte(static_cast<uint8_t>(i));
    EXPECT_EQ(m->Size(), 129u);
    // Each test gets a fresh runtime from the fixture, so pool counters start from zero; 129 bytes
    // already need a second segment.
    EXPECT_EQ(MxBufferSegmentPool().Created(), 2u);
    TMxBufferPointer p;
    p.Init(&m->Data);
    for (int i = 0; i < 127; ++i) p.Increment();
    EXPECT_EQ(p.GetByte(), 127);
    p.Increment();
    // Byte 128 is read after the cursor has crossed from the first segment into the second.
    EXPECT_EQ(p.GetByte(), 128);
    p.Increment();
    EXPECT_TRUE(p.EndOfBuffer());
    ExpectRaises([&] { p.GetByte(); }, "TMxBufferPointer.GetByte: Read at End of Buffer");
    // At the end, Increment neither throws nor moves, so the position stays at the buffer's size.
    p.Increment();  // at the end: nothing
    EXPECT_EQ(p.Position(), 129u);
    // Appending after the reader reached the segment's end: the cursor follows into the new one.
    for (int i = 0; i < 128; ++i) m->AppendByte('x');
    // The cursor was not re-initialised: bytes appended after it reached the end become readable
    // where it stands.
    EXPECT_EQ(p.GetByte(), 'x');

    MxReleaseMessage(m);
    // Releasing keeps the message's first segment attached and returns every other segment to the
    // segment pool.
    EXPECT_EQ(MxBufferSegmentPool().FreeCount(), 2u);  // the free message keeps its first segment
    TMxMessage* again = MxNewMessage();
    // The message pool hands back the released message, so only one message has ever been created.
    EXPECT_EQ(again, m);  // recycled, not made
    EXPECT_EQ(MxMessagePool().Created(), 1u);
    again->SetText(std::string(300, 'a'));
    EXPECT_EQ(again->GetText(), std::string(300, 'a'));
    EXPECT_EQ(MxBufferSegmentPool().Created(), 3u);
    // SetText replaces the whole content; shrinking to a short text gives the surplus segments
    // back, so the free count returns to 2.
    again->SetText("short");
    EXPECT_EQ(again->GetText(), "short");
    EXPECT_EQ(MxBufferSegmentPool().FreeCount(), 2u);
    MxReleaseMessage(again);

    // A pointer never given a buffer through Init refuses every operation with an error that names
    // the method.
    TMxBufferPointer none;
    ExpectRaises([&] { none.EndOfBuffer(); }, "TMxBufferPointer.EndOfBuffer: Invalid Buffer");
    ExpectRaises([&] { none.GetByte(); }, "TMxBufferPointer.GetByte: Invalid Buffer");
    ExpectRaises([&] { none.Increment(); }, "TMxBufferPointer.Increment: Invalid Buffer");
    // The segment pool already exists, since the messages above were drawn from it, so creating it
    // a second time is refused.
    ExpectRaises(MxCreateBufferSegmentPool, "MxCreateBufferSegmentPool: pool already exists");
}

// A queued message counts as in use: the pool will not take it back, and a queue will not take it
// twice.
TEST_F(MessageTest, ReleasingOrQueueingAMessageTwiceIsRefused) {
    TMxQueue queue;
    TMxMessage* a = MxNewMessage();
    TMxMessage* b = MxNewMessage();
    queue.PutMessage(a);
    queue.PutMessage(b);
    ExpectRaises([&] { MxReleaseMessage(a); }, "TMxMessagePool.PutMessage: Message is in use");
    ExpectRaises([&] { MxReleaseMessage(b); }, "TMxMessagePool.PutMessage: Message is in use");
    ExpectRaises([&] { queue.PutMessage(a); }, "PutMessage Error");
    EXPECT_EQ(queue.MessageCount(), 2u);
    // Messages come out of the queue in the order they were put in.
    EXPECT_EQ(queue.GetMessage(), a);
    MxReleaseMessage(a);
    ExpectRaises([&] { MxReleaseMessage(a); }, "TMxMessagePool.PutMessage: Message is in use");
    ExpectRaises([&] { queue.PutMessage(a); }, "PutMessage Error");
    // The single free message is a; b is still held by the queue.
    EXPECT_EQ(MxMessagePool().FreeCount(), 1u);
    // A null message is accepted and ignored.
    MxReleaseMessageIfAny(nullptr);
    // b stays queued: the queue returns it to the pool when it goes.
}

// Local nodes get addresses 0, 1 and 2 in log-on order; after n1 leaves, n3 takes address 1 as the
// lowest free slot, and LocalCount counts the three nodes still logged on.
TEST_F(MessageTest, LocalAddressesReuseTheLowestFreeEntry) {
    TMxMessageDispatcher& d = MxMessageDispatcher();
    TMxMessageNode n0, n1, n2, n3;
    for (TMxMessageNode* n : {&n0, &n1, &n2}) n->LogOn(d, 0);
    EXPECT_EQ(n2.Address(), 2u);
    n1.LogOff();
    n3.LogOn(d, 0);
    EXPECT_EQ(n3.Address(), 1u);
    EXPECT_EQ(d.LocalCount(), 3u);
    ExpectRaises([&] { n3.LogOn(d, 0); }, "TMxMessageNode.LogOn: node is already logged on");
    ExpectRaises([&] { n1.LogOff(); }, "TMxMessageNode.LogOff: node is not logged on");
    // The dispatcher also refuses to unregister a node that is not logged on.
    ExpectRaises([&] { d.Unregister(n1); }, "MessageDispatcher: node log off failed");

    TMxMessageNode remote, rival;
    // Logging on with a nonzero domain registers the node as that domain's node at address 0; a
    // second node for the same domain is refused and is left without a dispatcher.
    remote.LogOn(d, 7);
    EXPECT_EQ(remote.Domain(), 7u);
    EXPECT_EQ(remote.Address(), 0u);
    ExpectRaises([&] { rival.LogOn(d, 7); }, "RegisterDomain: domain ID conflict");
    EXPECT_EQ(rival.Dispatcher(), nullptr);
    ExpectRaises([&] { d.Unregister(rival); }, "MessageDispatcher: node log off failed");
}

// Delivery runs OnMsgEvent inside SendMessage, so got is complete as soon as each send returns.
TEST_F(MessageTest, DispatchDeliversOnTheSendersThreadOrReleasesAndRaises) {
    TMxMessageNode sender, local, remote;
    std::vector<std::string> got;
    local.OnMsgEvent = [&](TMxMessage* m) {
        got.push_back("local from " + std::to_string(m->SourceNode) + "/" + std::to_string(m->SourceDomain));
        MxReleaseMessage(m);
    };
    remote.OnMsgEvent = [&](TMxMessage* m) {
        got.push_back("remote dest domain " + std::to_string(m->DestDomain));
        MxReleaseMessage(m);
    };
    TMxMessageDispatcher& d = MxMessageDispatcher();
    sender.LogOn(d, 0);
    local.LogOn(d, 0);
    remote.LogOn(d, 3);

    TMxMessage* m = MxNewMessage();
    m->SetDestination(local.Address(), 0, 5);
    sender.SendMessage(m);
    m = MxNewMessage();
    // Domain 3 is routed to the node registered for it, which receives the message with DestDomain
    // 0.
    m->SetDestination(0, 3, 5);
    sender.SendMessage(m);
    // A domain node forwards with the source node the message already carries.
    m = MxNewMessage();
    // A send from the domain node keeps the SourceNode already set on the message and stamps its
    // own domain, 3, as SourceDomain.
    m->SourceNode = 42;
    m->SetDestination(local.Address(), 0, 5);
    remote.SendMessage(m);
    EXPECT_EQ(got, (std::vector<std::string>{"local from 0/0", "remote dest domain 0", "local from 42/3"}));

    const uint32_t free_before = MxMessagePool().FreeCount();
    struct Miss {
        uint16_t node;
        uint8_t domain;
        const char* error;
    };
    // Address 1000 and the unused address 2 name no local node, and domain 200 was never
    // registered; each failed send frees its message before throwing, so the pool count ends where
    // it began.
    for (const Miss& miss : {Miss{1000, 0, "Message receiver node doesn't exist"},
                             Miss{2, 0, "Message receiver node doesn't exist"},
                             Miss{0, 200, "Message receiver domain doesn't exist"}}) {
        m = MxNewMessage();
        m->SetDestination(miss.node, miss.domain, 1);
        ExpectRaises([&] { sender.SendMessage(m); }, miss.error);
        EXPECT_EQ(m->State(), TMessageState::Free);
    }
    EXPECT_EQ(MxMessagePool().FreeCount(), free_before);

    TMxMessageNode deaf;
    deaf.LogOn(d, 0);
    m = MxNewMessage();
    m->SetDestination(deaf.Address(), 0, 1);
    // A node without a handler raises the error but does not free the message, so the sender still
    // has to release it.
    ExpectRaises([&] { sender.SendMessage(m); }, "TMxMessageNode: OnMsgEvent not assigned");
    MxReleaseMessage(m);  // the sender still owns it
}

TEST_F(MessageTest, QueueRequestAndAnswerWakeOneWaiterPerMessage) {
    TMxQueue client, server;
    // A queue refuses LogOff and SendMessage until it is logged on, and refuses a second LogOn.
    ExpectRaises([&] { server.LogOff(); }, "TMxQueue.LogOff: Queue is not logged on");
    ExpectRaises([&] { server.SendMessage(nullptr); }, "TMxQueue.SendMessage: Queue is not logged on");
    client.LogOn();
    uint16_t server_address = server.LogOn().Address();
    ExpectRaises([&] { server.LogOn(); }, "TMxQueue.LogOn: Queue is already logged on");

    // Both tasks wait on the server queue; a single message wakes only the first, and the second
    // stays suspended.
    TMxTask first(scheduler_), second(scheduler_);
    for (TMxTask* t : {&first, &second}) {
        t->Start();
        t->WaitFor(server, kNoTimeout);
    }
    TMessageWriter w;
    w.NewMessage();
    w.PutCommand("OpenDevice");
    w.PutParameter("COM1");
    w.Message()->SetDestination(server_address, 0, 4);
    // Sending into a queue readies its waiting task within this call, which is why the task states
    // can be checked right away.
    client.SendMessage(w.Message());
    EXPECT_EQ(first.State(), TTaskState::Running);
    EXPECT_EQ(first.WaitResult(), TWaitResult::Satisfied);
    EXPECT_EQ(second.State(), TTaskState::Suspended);

    TMxMessage* request = server.GetMessage();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetText(), "OpenDevice\tCOM1");
    EXPECT_EQ(request->SourceNode, client.Node()->Address());
    // A queue with no messages returns nullptr instead of blocking.
    EXPECT_EQ(server.GetMessage(), nullptr);
    // With kDoNotWait, waiting on an empty queue ends at once with NotAvailable.
    first.WaitFor(server, kDoNotWait);
    EXPECT_EQ(first.WaitResult(), TWaitResult::NotAvailable);

    TMxMessage* answer = MxNewMessage();
    // AnswerTo addresses the answer to the request's source with the same kind, so the request can
    // be released before the answer is sent.
    answer->AnswerTo(*request);
    answer->SetText("OK");
    MxReleaseMessage(request);
    server.SendMessage(answer);
    EXPECT_EQ(client.MessageCount(), 1u);
    TMxMessage* got = client.GetMessage();
    EXPECT_EQ(got->Kind, 4);
    EXPECT_EQ(got->SourceNode, server_address);
    MxReleaseMessage(got);
    server.LogOff();
}

// The writer puts a TAB between a command and each of its parameters and a CR between commands, so
// "A", "x", "B" become "A\tx\rB".
TEST_F(MessageTest, TextMessagesAreCommandsWithParameters) {
    TMessageWriter w;
    TMxMessage* m = w.NewMessage();
    ExpectRaises([&] { w.PutParameter("x"); }, "TMessageWriter.PutParameter: need a PutCommand first");
    ExpectRaises([&] { w.PutCommand(""); }, "PutCommand: Empty Data");
    w.PutCommand("A");
    ExpectRaises([&] { w.PutParameter(""); }, "TMessageWriter.PutParameter: Empty Data");
    // A TAB or CR would split the text into other parameters or commands.
    ExpectRaises([&] { w.PutParameter("a\tb"); }, "TMessageWriter.PutParameter: TAB or CR in data");
    ExpectRaises([&] { w.PutParameter("a\rb"); }, "TMessageWriter.PutParameter: TAB or CR in data");
    ExpectRaises([&] { w.PutCommand("C\r"); }, "PutCommand: TAB or CR in data");
    w.PutParameter("x");
    w.PutCommand("B");
    EXPECT_EQ(m->GetText(), "A\tx\rB");

    struct Case {
        const char* bytes;
        std::vector<std::string> reads;  // "C:" GetCommand, "P:" GetParameter, then the answer
    };
    // A read with nothing left answers with an empty string: a parameter past the end of the
    // current command, a command past the end of the text, or a parameter read before any command.
    const Case cases[] = {
        {"A\tx\rB", {"C:A", "P:x", "C:B", "P:"}},
        // Parameters left unread are skipped by the next command.
        {"Cmd\tp1\tp2\rNext\tq", {"C:Cmd", "C:Next", "P:q", "P:", "C:"}},
        {"", {"C:", "P:"}},
        {"Solo", {"P:", "C:Solo", "P:", "C:"}},
    };
    TMessageReader r;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        TMxMessage* in = MxNewMessage();
        in->SetText(c.bytes);
        r.SetMessage(in);
        std::string s;
        for (const std::string& step : c.reads) {
            if (step[0] == 'C') r.GetCommand(s); else r.GetParameter(s);
            EXPECT_EQ(s, step.substr(2)) << step;
        }
        // ReleaseMessage returns the message to the pool and leaves the reader without one.
        r.ReleaseMessage();
        EXPECT_EQ(r.Message(), nullptr);
    }
    // A long command crosses a segment boundary.
    std::string long_command(200, 'k');
    TMxMessage* in = MxNewMessage();
    in->SetText("first\t" + long_command + "\r" + long_command);
    r.SetMessage(in);
    std::string s;
    r.GetCommand(s);
    r.GetParameter(s);
    EXPECT_EQ(s, long_command);
    r.GetCommand(s);
    EXPECT_EQ(s, long_command);
    r.ReleaseMessage();
    // The writer's message was never sent, so it is released here.
    MxReleaseMessage(m);
}

}  // namespace
}  // namespace tarvik::runtime::testing
