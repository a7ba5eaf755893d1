// The RS232 framing: the transmit header and the receive state machine.
#include "links/rs/rs_framing.h"

namespace tarvik::links {

uint8_t RsChecksum(const std::string& telegram) {
    uint8_t sum = 0;
    // The uint8_t cast wraps the sum modulo 256; bytes 0xFF and 0x02 give 0x01.
    for (char c : telegram) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    return sum;
}

std::string RsFrameHeader(const std::string& telegram) {
    // The size is cast to one byte, so the caller must keep telegrams to 1..255 bytes;
    // TRsDriver::SendFrame checks this.
    return {static_cast<char>(kRsFrameStart), static_cast<char>(telegram.size()),
            static_cast<char>(RsChecksum(telegram))};
}

TRsFrameReader::TRsFrameReader(OnFrame on_frame, uint64_t gap_ms, OnDrop on_drop)
    : on_frame_(std::move(on_frame)), on_drop_(std::move(on_drop)), gap_ms_(gap_ms) {}

// Returning to StartByte makes the very next byte a start-byte candidate. The stale buffer_ is
// cleared once the next frame reaches its Checksum field.
void TRsFrameReader::Dropped(Drop why) {
    ++bad_frames_;
    state_ = RxState::StartByte;
    if (on_drop_) on_drop_(why);
}

void TRsFrameReader::Receive(const uint8_t* data, size_t size, uint64_t now_ms, uint8_t& wanted) {
    // The gap is checked once per piece, before its bytes are read. With gap 200, a partial frame
    // last fed at 1000 ms and a piece at 1250 ms, the frame is dropped and the new piece is
    // scanned for a start byte.
    if (state_ != RxState::StartByte && now_ms - last_ms_ > gap_ms_) Dropped(Drop::Gap);
    last_ms_ = now_ms;
    wanted = 1;
    for (size_t i = 0; i < size; ++i) {
        uint8_t byte = data[i];
        switch (state_) {
            case RxState::StartByte:
                // Every other byte is skipped while searching, which is how the reader
                // resynchronises.
                if (byte == kRsFrameStart) state_ = RxState::Length;
                break;
            case RxState::Length:
                length_ = byte;
                // A frame of length 0 has no telegram: back to the search for a start byte.
                if (length_ == 0) Dropped(Drop::EmptyFrame);
                else state_ = RxState::Checksum;
                break;
            case RxState::Checksum:
                checksum_ = byte;
                buffer_.clear();
                state_ = RxState::Telegram;
                break;
            case RxState::Telegram:
                buffer_.push_back(static_cast<char>(byte));
                if (buffer_.size() == length_) {
                    if (RsChecksum(buffer_) == checksum_) {
                        state_ = RxState::StartByte;
                        // The state is reset before the callback, so a callback reading State()
                        // sees no frame in progress.
                        on_frame_(buffer_);
                    } else {
                        Dropped(Drop::BadChecksum);
                    }
                }
                break;
        }
    }
    // The port is asked for the rest of the telegram in one piece, one byte otherwise. With LEN 10
    // and 4 bytes read, wanted becomes 6.
    if (state_ == RxState::Telegram) wanted = static_cast<uint8_t>(length_ - buffer_.size());
}

}  // namespace tarvik::links
