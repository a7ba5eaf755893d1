// The hex reader on its own: results, addresses and data record by record; the writer read back.
#include <gtest/gtest.h>

#include "loader/hex_reader.h"
#include "loader/hex_writer.h"

namespace tarvik::loader {
namespace {

TEST(HexReader, ReadsRecordByRecordWithTheExtendedBase) {
    THexReader r(":0400100001020304E2\r\n:020000040012E8\r:02000800ABCD7E\r\n:00000001FF\r\n:trailing");
    ASSERT_EQ(r.ReadRecord(), THexResult::Data);
    EXPECT_EQ(r.Address(), 0x10u);
    EXPECT_EQ(r.Data(), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(r.ReadRecord(), THexResult::Continue);
    ASSERT_EQ(r.ReadRecord(), THexResult::Data);  // no line feed before it: allowed
    EXPECT_EQ(r.Address(), 0x120008u);
    EXPECT_EQ(r.Data(), (std::vector<uint8_t>{0xAB, 0xCD}));
    EXPECT_EQ(r.ReadRecord(), THexResult::Done);
    EXPECT_EQ(r.RecordNumber(), 4u);
}

TEST(HexReader, EveryDamageIsAFormatError) {
    const char* const cases[] = {
        ":0400100001020304E3\r",   // checksum
        ":04001000010203E6\r",     // fewer digits than the count asks for
        ":040010000102030405DD\r", // more
        ":0000000AF6\r",           // type 0A
        ":0400100001020304e2\r",   // lower case
        ":000000010\r",            // nine digits
        ":00000001FF",             // no carriage return
        ":00000001FF\n\r",         // a line feed inside
        " :00000001FF\r",          // a byte before the colon
        "\n\n:00000001FF\r",       // two line feeds
        ":",
    };
    for (const char* text : cases) {
        THexReader r(text);
        EXPECT_EQ(r.ReadRecord(), THexResult::FormatError) << text;
    }
    THexReader empty("");
    EXPECT_EQ(empty.ReadRecord(), THexResult::Done);
    THexReader just_lf("\n");
    EXPECT_EQ(just_lf.ReadRecord(), THexResult::Done);
}

TEST(HexWriter, WhatItWritesReadsBackAcrossA64KBoundary) {
    std::string bytes(100, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37);
    // 2 bytes an address: 0x10FFF8 + 8 crosses into 0x110000.
    THexReader r(HexData(0x10FFF0, bytes, 2) + HexEndRecord());
    std::string read;
    uint32_t expected = 0x10FFF0;
    for (THexResult result; (result = r.ReadRecord()) != THexResult::Done;) {
        ASSERT_NE(result, THexResult::FormatError);
        if (result != THexResult::Data) continue;
        EXPECT_EQ(r.Address(), expected);
        expected += static_cast<uint32_t>(r.Data().size() / 2);
        read.append(r.Data().begin(), r.Data().end());
    }
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(HexRecord(0, 0x0010, "\x01\x02\x03\x04"), ":0400100001020304E2\r\n");
}

}  // namespace
}  // namespace tarvik::loader
