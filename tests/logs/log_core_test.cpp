// Where a log lies, which of a read's entries are kept, and the reader script's result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logs/log_entries.h"
#include "logs/log_geometry.h"
#include "logs/log_lists.h"
#include "script/notation/notation.h"

namespace tarvik::logs {
namespace {

// Answers as the controller gives them after the status: messages first, errors after.
TEST(LogGeometry, EachKindReadsItsOwnBytes) {
    const std::string area("\x00\xF4\x02\x00\x04" "\x00\xF6\x02\x00\x04", 10);
    const std::string pointers("\x10\x00\x01\x00" "\x20\x00\x02\x00", 8);
    TLogGeometry errors, messages;
    ASSERT_TRUE(TakeEntrySize(std::string("\x01\x10", 2), errors));
    EXPECT_EQ(errors.entry_size, 16u);
    ASSERT_TRUE(TakeBufferArea(TLogKind::Errors, area, errors));
    ASSERT_TRUE(TakeBufferArea(TLogKind::Messages, area, messages));
    EXPECT_EQ(errors.buffer_start, 0x2F600u);
    EXPECT_EQ(messages.buffer_start, 0x2F400u);
    EXPECT_EQ(errors.buffer_size, 1024u);
    ASSERT_TRUE(TakePointerAndCount(TLogKind::Errors, pointers, errors));
    ASSERT_TRUE(TakePointerAndCount(TLogKind::Messages, pointers, messages));
    EXPECT_EQ(errors.pointer, 0x20u);
    EXPECT_EQ(errors.count, 2u);
    EXPECT_EQ(messages.pointer, 0x10u);
    EXPECT_EQ(messages.count, 1u);
    uint32_t pointer = 0;
    ASSERT_TRUE(TakeNewPointer(TLogKind::Errors, pointers, pointer));
    EXPECT_EQ(pointer, 0x20u);
    // Short answers give nothing and change nothing.
    TLogGeometry kept = errors;
    EXPECT_FALSE(TakeEntrySize(std::string("\x01", 1), kept));
    EXPECT_FALSE(TakeBufferArea(TLogKind::Errors, area.substr(0, 9), kept));
    EXPECT_FALSE(TakePointerAndCount(TLogKind::Errors, pointers.substr(0, 7), kept));
    EXPECT_TRUE(TakePointerAndCount(TLogKind::Messages, pointers.substr(0, 4), messages));
    EXPECT_FALSE(TakeNewPointer(TLogKind::Messages, pointers.substr(0, 1), pointer));
    EXPECT_EQ(kept.buffer_start, errors.buffer_start);
    EXPECT_EQ(kept.pointer, errors.pointer);
}

TEST(LogGeometry, OnlyARingOfWholeEntriesIsRead) {
    struct Case {
        TLogGeometry g;
        bool valid;
    };
    for (const Case& c : std::vector<Case>{
             {{16, 0, 1024, 64, 1008}, true},
             {{16, 0, 0, 0, 0}, true},      // no ring: nothing to read
             {{0, 0, 1024, 0, 0}, false},   // entry size 0
             {{16, 0, 1000, 0, 0}, false},  // no multiple of the entry size
             {{16, 0, 1024, 0, 1024}, false},  // pointer beyond the ring
             {{16, 0, 1024, 65, 0}, false},    // more entries than slots
         })
        EXPECT_EQ(ValidGeometry(c.g), c.valid) << c.g.entry_size << " " << c.g.buffer_size << " " << c.g.pointer << " " << c.g.count;
}

// The skip rule: the oldest entries the controller overwrote while the script read are dropped.
TEST(LogGeometry, SkippedEntriesTable) {
    struct Case {
        TLogGeometry before;
        uint32_t new_pointer;
        size_t returned, skipped;
    };
    for (const Case& c : std::vector<Case>{
             {{16, 0, 1024, 64, 320}, 320, 64, 0},   // pointers unchanged
             {{16, 0, 1024, 64, 320}, 352, 64, 2},   // full ring, moved by 32 bytes
             {{16, 0, 1024, 64, 1008}, 16, 64, 2},   // the same across the wrap
             {{16, 0, 1024, 10, 160}, 192, 10, 0},   // room left: nothing overwritten
             {{16, 0, 1024, 63, 1008}, 32, 63, 2},   // one free slot taken, two more overwritten
             {{16, 0, 1024, 64, 0}, 512, 3, 3},      // more to skip than returned
         })
        EXPECT_EQ(SkippedEntries(c.before, c.new_pointer, c.returned), c.skipped)
            << c.before.pointer << " -> " << c.new_pointer;
}

TEST(LogEntries, TheScriptResultIsCheckedWhole) {
    const char* good =
        "[D /MsgArray [A [D /ID 4097 /MsgValue 33 /TimeLow 0 /TimeMidLow 2 /TimeMidHigh 1 /TimeHigh 0 /ExtArray [A 5 -6 ] ] "
        "[D /ID 1 /MsgValue 257 /TimeLow 1 /TimeMidLow 0 /TimeMidHigh 0 /TimeHigh 0 ] ] ]";
    const std::optional<std::vector<TRawEntry>> entries = EntriesFromResult(script::DecodeText(good).get());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].id, 4097);
    EXPECT_EQ((*entries)[0].code, 33);
    EXPECT_EQ((*entries)[0].time.mid_low, 2);
    EXPECT_EQ((*entries)[0].time.mid_high, 1);
    EXPECT_EQ((*entries)[0].ext, (std::vector<int64_t>{5, -6}));
    EXPECT_TRUE((*entries)[1].ext.empty());
    EXPECT_TRUE(EntriesFromResult(script::DecodeText("[D /MsgArray [A ] ]").get()));
    for (const char* bad : {"[A ]", "[D /Msg [A ] ]", "[D /MsgArray 5 ]", "[D /MsgArray [A 5 ] ]",
                            "[D /MsgArray [A [D /ID 1 /MsgValue 2 /TimeLow 0 /TimeMidLow 0 /TimeMidHigh 0 ] ] ]",
                            "[D /MsgArray [A [D /ID 1 /MsgValue 2 /TimeLow 0 /TimeMidLow 0 /TimeMidHigh 0 /TimeHigh 65536 ] ] ]",
                            "[D /MsgArray [A [D /ID 1 /MsgValue '2' /TimeLow 0 /TimeMidLow 0 /TimeMidHigh 0 /TimeHigh 0 ] ] ]",
                            "[D /MsgArray [A [D /ID 1 /MsgValue 2 /TimeLow 0 /TimeMidLow 0 /TimeMidHigh 0 /TimeHigh 0 /ExtArray [A 'x' ] ] ] ]"})
        EXPECT_FALSE(EntriesFromResult(script::DecodeText(bad).get())) << bad;
    EXPECT_FALSE(EntriesFromResult(nullptr));
}

// --- the take-over --------------------------------------------------------------------------

TRawEntry Raw(int64_t id, int64_t code, uint16_t ms, std::vector<int64_t> ext = {}) {
    return TRawEntry{id, code, TTimeWords{ms, 0, 0, 0}, std::move(ext)};
}

TEST(LogLists, ErrorsJoinOldestFirstWithoutRepeats) {
    std::vector<TError> list;
    const std::vector<TRawEntry> first{Raw(4097, 0x21, 1), Raw(4097, 0x31, 2), Raw(9, 0x21, 3)};
    EXPECT_EQ(TakeOverErrors(list, first, 0, {}), 3u);
    // A second read of the same ring adds nothing; a new entry follows the others.
    std::vector<TRawEntry> second = first;
    second.push_back(Raw(4097, 0x21, 4));
    EXPECT_EQ(TakeOverErrors(list, second, 0, {}), 1u);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3].time, "000000:00:00.004");
    // Skipped entries are not looked at.
    EXPECT_EQ(TakeOverErrors(list, {Raw(4097, 0x21, 5), Raw(4097, 0x21, 6)}, 1, {}), 1u);
    EXPECT_EQ(list.back().time, "000000:00:00.006");
    EXPECT_EQ(list.size(), 5u);
    // Same time and source, another code: a different error.
    EXPECT_EQ(TakeOverErrors(list, {Raw(4097, 0x22, 6)}, 0, {}), 1u);
}

}  // namespace
}  // namespace tarvik::logs
