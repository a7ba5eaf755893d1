// The controller's framing: encoder and the resynchronising frame reader.
#include "sim/wire/wire_frames.h"

#include <algorithm>
#include <utility>

namespace tarvik::sim {

// Fills `size` bytes, lowest byte first; positions past the eighth get 0 because a 64-bit value
// has no more bytes to shift out. For example, value 0x1234 with size 3 gives 34 12 00.
void PutLittleEndian(Bytes& out, uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(i < 8 ? value >> (8 * i) : 0));
}

uint64_t LittleEndianValue(const uint8_t* bytes, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size && i < 8; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

// Sizes 0 and 8 or more return the raw bits unchanged.
int64_t SignExtend(uint64_t raw, unsigned size) {
    if (size == 0 || size >= 8) return static_cast<int64_t>(raw);
    const unsigned bits = 8 * size;
    // Keeps only the low 8*size bits. For example, size 2 and raw 0x1FFFE leave 0xFFFE.
    raw &= (uint64_t{1} << bits) - 1;
    // When the top kept bit is set, all higher bits are filled with ones. Continuing the example,
    // 0xFFFE becomes -2.
    if ((raw >> (bits - 1)) & 1) raw |= ~uint64_t{0} << bits;
    return static_cast<int64_t>(raw);
}

// The checksum is the byte sum of the telegram alone, modulo 256. The frame is start byte, length
// byte, checksum, then the telegram. XOR with 0xFF always changes the sum, so a corrupted frame is
// certain to fail the check.
Bytes EncodeFrame(const Bytes& telegram, bool corrupt_sum) {
    uint8_t sum = 0;
    for (uint8_t b : telegram) sum = static_cast<uint8_t>(sum + b);
    if (corrupt_sum) sum = static_cast<uint8_t>(sum ^ 0xFF);
    Bytes frame(3 + telegram.size());
    frame[0] = kFrameStart;
    frame[1] = static_cast<uint8_t>(telegram.size());
    frame[2] = sum;
    std::copy(telegram.begin(), telegram.end(), frame.begin() + 3);
    return frame;
}

FrameReader::FrameReader(OnTelegram on_telegram, OnBad on_bad, int64_t gap_us)
    : on_telegram_(std::move(on_telegram)), on_bad_(std::move(on_bad)), gap_us_(gap_us) {}

void FrameReader::Bad(int64_t now_us) {
    Bytes raw;
    // Swapping empties raw_ before the callback runs, so the reader is already hunting for a new
    // start byte.
    raw.swap(raw_);
    on_bad_(raw, now_us);
}

void FrameReader::Tick(int64_t now_us) {
    if (!raw_.empty() && now_us - last_us_ > gap_us_) Bad(now_us);
}

void FrameReader::Feed(uint8_t byte, int64_t now_us) {
    // A late byte first ends the stale partial frame, so that byte is judged on its own and may
    // itself start a new frame.
    Tick(now_us);
    last_us_ = now_us;
    if (raw_.empty()) {
        if (byte == kFrameStart) raw_.push_back(byte);
        return;
    }
    raw_.push_back(byte);
    if (raw_.size() == 2 && byte == 0) {
        Bad(now_us);
        return;
    }
    // Waits for the three header bytes plus raw_[1] telegram bytes. A length of 4 completes at 7
    // bytes.
    if (raw_.size() < 3 || raw_.size() < 3u + raw_[1]) return;
    Bytes telegram(raw_.begin() + 3, raw_.end());
    uint8_t sum = 0;
    for (uint8_t b : telegram) sum = static_cast<uint8_t>(sum + b);
    if (sum != raw_[2]) {
        Bad(now_us);
        return;
    }
    // raw_ is emptied before on_telegram_ runs, so the reader starts a fresh search whatever the
    // callback does.
    raw_.clear();
    on_telegram_(telegram, now_us);
}

}  // namespace tarvik::sim
