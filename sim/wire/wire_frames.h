// The controller's side of the RS232 framing: start byte, length, checksum, telegram.
//
// Written apart from the host's link code on purpose, so that a framing fault on either side
// shows up as a failed exchange instead of being mirrored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tarvik::sim {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kFrameStart = 0xA5;

// Telegram fields are little-endian. The low `size` bytes of `value` onto the end of `out`
// (zeros beyond 8 bytes).
void PutLittleEndian(Bytes& out, uint64_t value, size_t size);
// The number in `size` bytes at `bytes` (the first 8 count).
uint64_t LittleEndianValue(const uint8_t* bytes, size_t size);
// The low `size` bytes of `raw` as a two's-complement number (size 1 to 8).
int64_t SignExtend(uint64_t raw, unsigned size);

// The frame bytes of one telegram (1 to 255 bytes); `corrupt_sum` flips the checksum.
Bytes EncodeFrame(const Bytes& telegram, bool corrupt_sum = false);

// Rebuilds telegrams from the received byte stream. Bytes before a start byte are skipped;
// a frame with length 0, a wrong checksum, or a gap longer than `gap_us` inside it is reported
// as bad with the raw bytes seen, and the search starts again after its start byte.
class FrameReader {
public:
    using OnTelegram = std::function<void(const Bytes& telegram, int64_t now_us)>;
    using OnBad = std::function<void(const Bytes& raw, int64_t now_us)>;

    FrameReader(OnTelegram on_telegram, OnBad on_bad, int64_t gap_us = 200000);
    void Feed(uint8_t byte, int64_t now_us);
    // Drops a partial frame that has waited longer than the gap.
    void Tick(int64_t now_us);

private:
    void Bad(int64_t now_us);

    OnTelegram on_telegram_;
    OnBad on_bad_;
    int64_t gap_us_;
    // raw_ holds the frame bytes from its start byte on; empty while hunting for a start byte.
    Bytes raw_;
    int64_t last_us_ = 0;
};

}  // namespace tarvik::sim
