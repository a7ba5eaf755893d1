// "Comm" over pseudo-terminal pairs: buffers, sending, receive waits that end by the stop
// character, a count, the capacity or the time-out, and an object destroyed while it receives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "links/comm_driver.h"
#include "links/pty_pair.h"
#include "platform/app_context.h"
#include "script_class_fixture.h"

namespace tarvik::scriptclasses::testing {
namespace {

using links::testing::PtyPair;

class CommTest : public ScriptClassTest {
protected:
    ~CommTest() override {
        FreeTasks();
        comm_ports_entry_.reset();
    }
    // Frees the tasks and with them their contexts and Comm objects, which closes their ports.
    void FreeTasks() {
        tasks_.clear();
        script::TRefObjManager::Instance().ReleasePool();
    }

    // The script with `c` a Comm object open on the pseudo-terminal and `b` a buffer of 8 bytes.
    scripttasks::TScriptTask& StartOnPort(const std::string& text) {
        return Start("Comm /c exch def '" + pty_.Path() + "' 38400 c.Open 8 c.CreateBuffer /b exch def " + text);
    }
    // Steps the scheduler until the task ends; completions come from the port's thread. Each
    // turn may move the fake clock too, so that time-outs pass meanwhile.
    std::string Finish(scripttasks::TScriptTask& task, uint64_t ms_per_turn = 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (task.IsActive() && std::chrono::steady_clock::now() < end) {
            RunIdle();
            if (ms_per_turn) Advance(ms_per_turn);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(task.IsActive());
        return Outcome(task);
    }

    links::TCommPortManager ports_;
    PtyPair pty_;
    // Taken out of the application context before what it names goes.
    std::optional<platform::TContextEntry> comm_ports_entry_{platform::Provide<links::TCommPortManager>(ports_)};
};

TEST_F(CommTest, Buffers) {
    const char* cases[][2] = {
        {"4 c.CreateBuffer dup 'ab' c.SetBuffer dup 'cd' c.AddToBuffer dup c.GetBuffer exch c.BufferCount",
         "[S 'abcd' 4 ] "},
        {"b 'abcdef' c.SetBuffer b 2 3 c.CopyBuffer b 0 2 c.CopyBuffer b -5 2 c.CopyBuffer b 5 10 c.CopyBuffer",
         "[S 'bcd' 'ab' 'ab' 'ef' ] "},
        {"b 'abc' c.SetBuffer b 4 1 c.CopyBuffer b 9 1 c.CopyBuffer b 1 -1 c.CopyBuffer b 1 0 c.CopyBuffer",
         "[S '' '' '' '' ] "},
        {"b 'abcdef' c.SetBuffer [B b 'xyz' c.AddToBuffer ] [B /Msg get ] tryexcept b c.GetBuffer",
         "[S 'TStrBuf.Add: buffer overrun' 'abcdef' ] "},
        {"b 'abcdef' c.SetBuffer b 3 c.ResizeBuffer b c.GetBuffer b c.ClearBuffer b c.BufferCount", "[S 'abc' 0 ] "},
        {"-1 c.CreateBuffer", "error: TStrBuf: invalid capacity -1"},
        {"b -1 c.ResizeBuffer", "error: TStrBuf: invalid capacity -1"},
        {"5 c.GetBuffer", "error: TCommScriptObject.Buffer: index (5) out of bounds (1)"},
        {"c.WaitForCharSet", "error: not yet implemented"},
        {"'" "x" "' 9600 c.Open", "error: port is already open"},
        {"b 0 '' c.WaitForChar", "error: TCommScriptObject.WaitForChar: empty stop text"},
        {"c.Close c.Close b 0 'x' c.WaitForChar", "error: TCommScriptObject.WaitForChar: port is not open"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Finish(StartOnPort(c[0])), c[1]) << c[0];
        FreeTasks();  // each case opens the port anew
    }
}

TEST_F(CommTest, SendsBuffersAndStrings) {
    EXPECT_EQ(Finish(StartOnPort("b 'AB' c.SetBuffer b c.SendBuffer 'CD' c.SendString")), "[S ] ");
    EXPECT_EQ(pty_.Read(4), (std::vector<uint8_t>{'A', 'B', 'C', 'D'}));
}

TEST_F(CommTest, WaitForCharEndsAtTheStopCharacter) {
    scripttasks::TScriptTask& task = StartOnPort("b 0 13 chr c.WaitForChar b c.GetBuffer c.GetExpired");
    ASSERT_TRUE(task.IsActive());
    pty_.Write({'A', 'B', 13, 'C'});
    EXPECT_EQ(Finish(task), "[S 'AB' #0 ] ");
}

TEST_F(CommTest, WaitForCharExpiresAfterItsTimeOut) {
    scripttasks::TScriptTask& task = StartOnPort("b 'old' c.SetBuffer b 100 13 chr c.WaitForChar b c.BufferCount c.GetExpired");
    Advance(99);
    RunIdle();
    EXPECT_TRUE(task.IsActive());
    Advance(1);
    EXPECT_EQ(Finish(task), "[S 0 #1 ] ");
}

TEST_F(CommTest, AReceiveEndsAtTheBufferCapacity) {
    scripttasks::TScriptTask& task = StartOnPort("2 c.CreateBuffer /s exch def s 0 13 chr c.WaitForChar s c.GetBuffer c.GetExpired");
    pty_.Write({'x', 'y', 'z', 13});
    EXPECT_EQ(Finish(task), "[S 'xy' #0 ] ");
}

TEST_F(CommTest, WaitForCountStoresOrSkipsBytes) {
    // Without a buffer the count still ends the wait: the bytes are dropped.
    scripttasks::TScriptTask& task = StartOnPort("-1 0 3 c.WaitForCount b 0 2 c.WaitForCount b c.GetBuffer c.GetExpired");
    pty_.Write({'1', '2', '3', 'O', 'K'});
    EXPECT_EQ(Finish(task), "[S 'OK' #0 ] ");
}

TEST_F(CommTest, StopCharactersRacingTheTimeOutAreEachCountedOnce) {
    // 200 waits of 1 ms against stop characters sent at random moments: every wait ends either
    // way exactly once, and no more waits complete than stop characters were sent.
    scripttasks::TScriptTask& task = StartOnPort(
        "/done 0 def /expired 0 def 1 1 200 [B pop b 1 13 chr c.WaitForChar "
        "c.GetExpired [B /expired expired 1 add def ] [B /done done 1 add def ] ifelse ] for done expired");
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread sender([&] {
        while (!stop) {
            pty_.Write({'x', 13});
            ++sent;
            std::this_thread::sleep_for(std::chrono::microseconds(2500));
        }
    });
    const std::string outcome = Finish(task, 1);
    stop = true;
    sender.join();
    int done = -1, expired = -1;
    ASSERT_EQ(std::sscanf(outcome.c_str(), "[S %d %d ]", &done, &expired), 2) << outcome;
    EXPECT_EQ(done + expired, 200);
    EXPECT_LE(done, sent.load());
}

TEST_F(CommTest, DestroyedWhileItReceives) {
    scripttasks::TScriptTask& task = StartOnPort("b 0 13 chr c.WaitForChar");
    ASSERT_TRUE(task.IsActive());
    task.Abort();
    RunIdle();
    FreeTasks();
    // The object went with its context, and closed the port: bytes now reach nothing, and the
    // port opens again (it is opened exclusively).
    pty_.Write({'A', 'B', 13});
    RunIdle();
    EXPECT_EQ(Finish(StartOnPort("c.Close 'done'")), "[S 'done' ] ");
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
