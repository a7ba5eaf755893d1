// The hex reader on its own: results, addresses and data record by record.
#include <gtest/gtest.h>

#include "loader/hex_reader.h"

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

}  // namespace
}  // namespace tarvik::loader
