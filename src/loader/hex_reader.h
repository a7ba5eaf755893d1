// The hex file reader of the loader's test client: one record per call over the file's bytes.
// The syntax is strict: upper-case digits, a carriage return ends a record, at most one line
// feed before the next ":". A record must have exactly the digits its type and count ask for and
// a correct checksum. Addresses are device addresses (the extended base is added).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvik::loader {

enum class THexResult : uint8_t { Done, Data, Continue, FormatError };

class THexReader {
public:
    explicit THexReader(std::string bytes) : bytes_(std::move(bytes)) {}

    // The next record. Data leaves its address and bytes in Address and Data.
    THexResult ReadRecord();

    uint32_t Address() const noexcept { return address_; }
    const std::vector<uint8_t>& Data() const noexcept { return data_; }
    // Whether the records from here on read through to the end without a format error; the
    // reader itself does not move. On an error, bad_record is the number of the record at fault.
    bool CheckToEnd(uint32_t& bad_record) const;
    // Bytes of the file read so far and its size.
    size_t Position() const noexcept { return position_; }
    size_t Size() const noexcept { return bytes_.size(); }
    uint32_t RecordNumber() const noexcept { return records_; }

private:
    std::string bytes_;
    size_t position_ = 0;
    uint32_t base_ = 0;
    uint32_t address_ = 0;
    uint32_t records_ = 0;
    std::vector<uint8_t> data_;
};

}  // namespace tarvik::loader
