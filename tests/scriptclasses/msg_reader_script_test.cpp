// The shipped "MsgReader.sct" against tarvik-sim's log rings: one read over the whole ring gives
// the entries oldest first, across the ring's wrap too, in every memory geometry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logs/log_entries.h"
#include "script/notation/notation.h"
#include "scriptclasses/device_class_fixture.h"

namespace tarvik::scriptclasses::testing {
namespace {

const std::string kReader = TARVIK_DATA_DIR "/Archives/Messages/MsgReader.sct";

class MsgReaderTest : public DeviceClassTest {
protected:
    // The script's entries for a ring, or none when it failed or answered no valid array.
    std::optional<std::vector<logs::TRawEntry>> Read(uint32_t address, uint32_t count, uint32_t pointer) {
        const std::string outcome = Run("/DeviceName 'BOX1' /BufferStartAddr " + std::to_string(address) +
                                        " /BufferSize 1024 /NumberOfMsg " + std::to_string(count) +
                                        " /MsgSize 16 /PtrToNextMsg " + std::to_string(pointer) + " 6 cdict '" + kReader +
                                        "' loadobj exec");
        EXPECT_EQ(outcome.rfind("[S ", 0), 0u) << outcome;
        if (outcome.rfind("[S ", 0) != 0) return std::nullopt;
        script::Ref<script::TSLObject> result = script::DecodeText(outcome.substr(3, outcome.size() - 5));
        return logs::EntriesFromResult(result.get());
    }
};

TEST_F(MsgReaderTest, ReadsEntriesOldestFirst) {
    Login({}, "[D /ErrorLog [A [D /ID 4097 /Code 33 /Hours 70000 /Ms 131072 /Ext [A 5 6 ] ] [D /ID 4098 /Code 193 ] ] ]");
    const auto entries = Read(0x2F600, 2, 32);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    const logs::TRawEntry& first = (*entries)[0];
    EXPECT_EQ(first.id, 4097);
    EXPECT_EQ(first.code, 33);
    EXPECT_EQ(first.time.low, 0);
    EXPECT_EQ(first.time.mid_low, 2);
    EXPECT_EQ(first.time.mid_high, 0x1170);
    EXPECT_EQ(first.time.high, 1);
    EXPECT_EQ(first.ext, (std::vector<int64_t>{5, 6}));
    EXPECT_EQ((*entries)[1].code, 193);
    // The message ring holds the firmware's start.
    const auto messages = Read(0x2F400, 1, 16);
    ASSERT_TRUE(messages);
    ASSERT_EQ(messages->size(), 1u);
    EXPECT_EQ((*messages)[0].code, 0x101);
    EXPECT_TRUE(Read(0x2F400, 0, 16)->empty());
}

// 64 entries of the model and the start message: the ring has wrapped once.
TEST_F(MsgReaderTest, ReadsAcrossTheWrap) {
    std::string log = "[D /MessageLog [A";
    for (int i = 0; i < 64; ++i) log += " [D /ID 4097 /Code 259 /Ms " + std::to_string(i) + " /Ext [A " + std::to_string(i) + " ] ]";
    Login({}, log + " ] ]");
    const auto entries = Read(0x2F400, 64, 16);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 64u);
    EXPECT_EQ((*entries)[0].ext[0], 1);  // entry 0 was overwritten
    EXPECT_EQ((*entries)[62].ext[0], 63);
    EXPECT_EQ((*entries)[63].code, 0x101);
}

TEST_F(MsgReaderTest, AFailedReadRaises) {
    Login();
    const std::string outcome = Run("/DeviceName 'BOX1' /BufferStartAddr 2147483632 /BufferSize 1024 /NumberOfMsg 1 "
                                    "/MsgSize 16 /PtrToNextMsg 16 6 cdict '" + kReader + "' loadobj exec");
    EXPECT_EQ(outcome.rfind("error: MsgReader: reading the log failed, status ", 0), 0u) << outcome;
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
