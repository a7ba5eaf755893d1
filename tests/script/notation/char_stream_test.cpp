// Char streams, their binary helpers, and the lookahead stream with its line counter.
#include <gtest/gtest.h>

#include <string>

#include "notation_support.h"
#include "script/notation/char_stream.h"
#include "script/notation/lookahead_stream.h"

using namespace tarvik;
using namespace tarvik::script;
using tarvik::script::testing::NotationTest;

namespace {

// FailureOf runs the callable and returns the message of the Exception it throws, or "<no
// failure>" when it returns normally, so each test can compare the exact message text. Throws of
// any other type are not caught and fail the test.
template <typename F>
std::string FailureOf(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "<no failure>";
}

using StringStreamTest = NotationTest;

// Writing shares one position with Seek: from position 2 of "abcdef", 'X' and "YZ" replace "cde",
// giving "abXYZf". From position 5, "123" replaces the 'f' and grows the text to 8 bytes, leaving
// the position at 8.
TEST_F(StringStreamTest, WritingAppendsAtTheEndAndOverwritesBefore) {
    Ref<TSLStringStream> s = New<TSLStringStream>();
    // Rewrite comes before the writes; a stream not in write mode refuses WriteChar with an
    // exception, as the next test shows.
    s->Rewrite();
    WriteString(*s, "abcdef");
    s->Seek(2);
    s->WriteChar('X');
    s->WriteBlock("YZ", 2);
    EXPECT_EQ(s->Text(), "abXYZf");
    s->Seek(5);
    s->WriteBlock("123", 3);  // overwrites one byte and appends two
    EXPECT_EQ(s->Text(), "abXYZ123");
    EXPECT_EQ(s->GetPos(), 8);
}

TEST_F(StringStreamTest, ModesAndTheirMessages) {
    Ref<TSLStringStream> s = New<TSLStringStream>("ab");
    EXPECT_EQ(s->ReadChar(), 'a');
    EXPECT_EQ(FailureOf([&] { s->WriteChar('x'); }), "TSLStringStream.Write: stream not in write mode");
    EXPECT_EQ(s->ReadChar(), 'b');
    EXPECT_TRUE(s->IsEof());
    EXPECT_EQ(FailureOf([&] { s->ReadChar(); }), "TSLStringStream.Read: end of stream reached");

    // In write mode both ReadChar and ReadBlock are refused, with the same message.
    s->Reset(TSLCharStream::kModeWrite);
    EXPECT_EQ(FailureOf([&] { s->ReadChar(); }), "TSLStringStream.Read: stream not in read mode");
    char buf[4];
    EXPECT_EQ(FailureOf([&] { s->ReadBlock(buf, 4); }), "TSLStringStream.Read: stream not in read mode");

    // In read-write mode the 'z' replaces 'a' at position 0 and the following read gives 'b' from
    // position 1, so writes and reads advance one shared position.
    s->Reset(TSLCharStream::kModeReadWrite);
    s->WriteChar('z');
    EXPECT_EQ(s->ReadChar(), 'b');
    EXPECT_EQ(s->Text(), "zb");

    // Seek accepts 0 up to the text length inclusive: for "zb", 2 is accepted and leaves the
    // stream at its end, while 3 and -1 are refused.
    EXPECT_EQ(FailureOf([&] { s->Seek(3); }), "TSLStringStream.Seek: position not in stream range");
    EXPECT_EQ(FailureOf([&] { s->Seek(-1); }), "TSLStringStream.Seek: position not in stream range");
    s->Seek(2);  // the end itself is inside the range
    EXPECT_TRUE(s->IsEof());

    // Close empties the text and leaves the stream refusing writes; SetText gives it new text that
    // can be read again.
    s->Close();
    EXPECT_EQ(s->Text(), "");
    EXPECT_EQ(FailureOf([&] { s->WriteChar('x'); }), "TSLStringStream.Write: stream not in write mode");
    s->SetText("q");
    EXPECT_EQ(s->ReadChar(), 'q');
}

// From position 1 of "hello", a request for 16 bytes returns the 4 that remain. A further call
// returns 0 instead of throwing, unlike ReadChar at the end.
TEST_F(StringStreamTest, ReadBlockStopsAtTheEnd) {
    Ref<TSLStringStream> s = New<TSLStringStream>("hello");
    s->Seek(1);
    char buf[16];
    ASSERT_EQ(s->ReadBlock(buf, sizeof buf), 4u);
    EXPECT_EQ(std::string(buf, 4), "ello");
    EXPECT_EQ(s->ReadBlock(buf, sizeof buf), 0u);
}

// The helpers write the low byte first: 0x1234 becomes 34 12, and -2 as a 64-bit value becomes FE
// followed by seven FF bytes. Reset to read mode then reads all three values back in order from
// the first byte.
TEST_F(StringStreamTest, BinaryHelpersWriteLowByteFirst) {
    Ref<TSLStringStream> s = New<TSLStringStream>();
    s->Rewrite();
    WriteWord(*s, 0x1234);
    WriteInt64(*s, -2);
    WriteInt64(*s, 0x0102030405060708);
    EXPECT_EQ(s->Text().substr(0, 2), std::string("\x34\x12", 2));
    EXPECT_EQ(s->Text().substr(2, 8), std::string(8, '\xFF').replace(0, 1, "\xFE"));
    EXPECT_EQ(s->Text().substr(10, 8), std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8));
    s->Reset(TSLCharStream::kModeRead);
    EXPECT_EQ(ReadWord(*s), 0x1234);
    EXPECT_EQ(ReadInt64(*s), -2);
    EXPECT_EQ(ReadInt64(*s), 0x0102030405060708);
}

// ReadUntil returns the characters before the first one found in the set and consumes that
// terminator. ReadChars returns fewer characters than asked for near the end, and ReadUntil at the
// end returns "".
TEST_F(StringStreamTest, ReadCharsAndReadUntil) {
    Ref<TSLStringStream> s = New<TSLStringStream>("key=value;rest");
    EXPECT_EQ(ReadUntil(*s, "=;"), "key");  // the terminator is consumed
    EXPECT_EQ(ReadUntil(*s, "=;"), "value");
    EXPECT_EQ(ReadChars(*s, 2), "re");
    EXPECT_EQ(ReadChars(*s, 10), "st");  // fewer at the end
    EXPECT_EQ(ReadUntil(*s, ";"), "");
}

using LookaheadTest = NotationTest;

// Exactly one character can be given back: the position steps back from 1 to 0, and a second
// UnreadChar throws. A character given back at the end makes IsEof false until it is read again.
// The end-of-stream message comes from the wrapped TSLStringStream.
TEST_F(LookaheadTest, UnreadGivesTheLastCharacterAgainOnce) {
    Ref<TSLStringStream> s = New<TSLStringStream>("xy");
    Ref<TSLLookaheadStream> la = New<TSLLookaheadStream>(s.get());
    EXPECT_EQ(la->ReadChar(), 'x');
    EXPECT_EQ(la->GetPos(), 1);
    la->UnreadChar();
    EXPECT_EQ(la->GetPos(), 0);
    EXPECT_EQ(FailureOf([&] { la->UnreadChar(); }), "TSLLookaheadStream.UnreadChar: Only one character can be unread!");
    EXPECT_EQ(la->ReadChar(), 'x');
    EXPECT_EQ(la->ReadChar(), 'y');
    la->UnreadChar();
    EXPECT_FALSE(la->IsEof());  // a pending character is not the end
    EXPECT_EQ(la->ReadChar(), 'y');
    EXPECT_TRUE(la->IsEof());
    EXPECT_EQ(FailureOf([&] { la->ReadChar(); }), "TSLStringStream.Read: end of stream reached");
}

// Lines count at CR, and at LF that does not follow a CR; unreading keeps the count consistent.
TEST_F(LookaheadTest, LineCounterForCrCrLfAndLf) {
    // Trace for "a\r\nb\r\nc": 'a' leaves 1, CR raises the count to 2, the LF after it keeps 2,
    // 'b' keeps 2, and the second CR gives 3. After each character the test unreads it, expects
    // the count before that character (1 for the first), and rereads it.
    struct Case {
        const char* text;
        std::vector<int> lines;  // the counter after each character
    } cases[] = {
        {"a\rb\rc", {1, 2, 2, 3, 3}},
        {"a\r\nb\r\nc", {1, 2, 2, 2, 3, 3, 3}},
        {"a\nb\nc", {1, 2, 2, 3, 3}},
        {"\n\r\n\r\r", {2, 3, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        Ref<TSLLookaheadStream> la = New<TSLLookaheadStream>(New<TSLStringStream>(c.text).get());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            la->ReadChar();
            const int32_t line = la->GetLine();
            EXPECT_EQ(line, c.lines[i]) << "text " << ::testing::PrintToString(c.text) << " char " << i;
            la->UnreadChar();
            EXPECT_EQ(la->GetLine(), i == 0 ? 1 : c.lines[i - 1]) << "after unread, char " << i;
            la->ReadChar();
            EXPECT_EQ(la->GetLine(), line);
        }
    }
}

TEST_F(LookaheadTest, SetStreamRestartsLineAndUnread) {
    Ref<TSLLookaheadStream> la = New<TSLLookaheadStream>(New<TSLStringStream>("\r\rx").get());
    la->ReadChar();
    la->ReadChar();
    la->ReadChar();
    la->UnreadChar();
    EXPECT_EQ(la->GetLine(), 3);
    Ref<TSLStringStream> other = New<TSLStringStream>("q");
    other->SetStorageID(7);
    la->SetStream(other.get());
    EXPECT_EQ(la->GetLine(), 1);
    EXPECT_EQ(la->GetStorageID(), 7);
    EXPECT_EQ(la->ReadChar(), 'q');
}

// The lookahead reads its stream in blocks; what it read ahead goes back on Sync, so the wrapped
// stream stands where a character-by-character reader would have left it.
TEST_F(LookaheadTest, SyncLeavesTheWrappedStreamAfterTheLastCharacterRead) {
    // The text is long enough that the lookahead reads it in more than one block. SetPosOffset(10)
    // adds 10 to every position the lookahead reports, so 150000 reads give 150010. PeekChar shows
    // 'b' without consuming it. After Sync the wrapped stream is at 150000, the place of 'b', and
    // the next ReadChar still gives 'b'.
    std::string text(200000, 'a');
    text[150000] = 'b';
    Ref<TSLStringStream> s = New<TSLStringStream>(text);
    Ref<TSLLookaheadStream> la = New<TSLLookaheadStream>(s.get());
    la->SetPosOffset(10);
    for (int i = 0; i < 150000; ++i) la->ReadChar();
    EXPECT_EQ(la->GetPos(), 150010);
    EXPECT_EQ(la->PeekChar(), 'b');
    la->Sync();
    EXPECT_EQ(s->GetPos(), 150000);
    EXPECT_EQ(la->GetPos(), 150010);
    EXPECT_EQ(la->ReadChar(), 'b');
}

}  // namespace
