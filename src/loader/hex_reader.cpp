// Reading hex records.
#include "loader/hex_reader.h"

namespace tarvik::loader {

namespace {

// Only '0' to '9' and upper-case 'A' to 'F' count as digits. Any other character gives -1, and
// ReadRecord then rejects the record as a format error.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte of digits `at` and `at` + 1 (0-based).
uint8_t ByteAt(const std::string& digits, size_t at) {
    // The first digit is the high nibble and the second the low one: "1F" gives 1 << 4 | 15 = 31.
    // The digits were checked while the record was collected, so no -1 reaches this shift.
    return static_cast<uint8_t>(DigitValue(digits[at]) << 4 | DigitValue(digits[at + 1]));
}

}  // namespace

THexResult THexReader::ReadRecord() {
    if (position_ >= bytes_.size()) return THexResult::Done;
    // One line feed is skipped here. A second one in a row is then the byte that fails the ':'
    // test below.
    if (bytes_[position_] == '\n') ++position_;
    // A file that ends with a line feed after its last record reads as Done, not as an error.
    if (position_ >= bytes_.size()) return THexResult::Done;
    if (bytes_[position_] != ':') return THexResult::FormatError;
    ++position_;
    std::string digits;
    for (;;) {
        if (position_ >= bytes_.size()) return THexResult::FormatError;
        const char c = bytes_[position_++];
        // Only a carriage return ends a record. Bytes that run out before one are a format error
        // at the size check above.
        if (c == '\r') break;
        if (DigitValue(c) < 0) return THexResult::FormatError;
        digits.push_back(c);
    }
    // The count goes up before the record is checked, so after a FormatError from here on,
    // RecordNumber is the 1-based number of the faulty record.
    ++records_;
    // The smallest record has 10 digits: count, two offset bytes, type and checksum.
    if (digits.size() < 10 || digits.size() % 2 != 0) return THexResult::FormatError;
    uint8_t sum = 0;
    for (size_t i = 0; i < digits.size(); i += 2) sum = static_cast<uint8_t>(sum + ByteAt(digits, i));
    // The bytes, checksum included, must add up to 0 modulo 256. For ":00000001FF" that is 0x01 +
    // 0xFF = 0x100, which is 0.
    if (sum != 0) return THexResult::FormatError;
    const uint8_t count = ByteAt(digits, 0);
    const uint32_t offset = static_cast<uint32_t>(ByteAt(digits, 2)) << 8 | ByteAt(digits, 4);
    switch (ByteAt(digits, 6)) {
        case 0x00:
            // A data record with count 16 must have 10 + 32 = 42 digits.
            if (digits.size() != 10u + 2u * count) return THexResult::FormatError;
            address_ = base_ + offset;
            data_.clear();
            for (size_t i = 0; i < count; ++i) data_.push_back(ByteAt(digits, 8 + 2 * i));
            return THexResult::Data;
        case 0x01:
            return digits.size() == 10 ? THexResult::Done : THexResult::FormatError;
        case 0x04:
            if (digits.size() != 14) return THexResult::FormatError;
            // The two data bytes become the upper 16 address bits: data 00 11 gives base_ 0x110000
            // for the data records that follow.
            base_ = (static_cast<uint32_t>(ByteAt(digits, 8)) << 8 | ByteAt(digits, 10)) << 16;
            return THexResult::Continue;
        default:
            return THexResult::FormatError;
    }
}

bool THexReader::CheckToEnd(uint32_t& bad_record) const {
    // The copy carries this reader's position, base and record count, so the probe goes on from
    // here and numbers records from the file's start, while this reader stays where it is.
    THexReader probe(*this);
    for (;;) {
        switch (probe.ReadRecord()) {
            case THexResult::Done: return true;
            case THexResult::FormatError: bad_record = probe.RecordNumber(); return false;
            default: break;
        }
    }
}

}  // namespace tarvik::loader
