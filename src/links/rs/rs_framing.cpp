// The RS232 receive state machine.
#include "links/rs/rs_framing.h"

namespace tarvik::links {

TRsFrameReader::TRsFrameReader(OnFrame on_frame, uint64_t gap_ms)
    : on_frame_(std::move(on_frame)), gap_ms_(gap_ms) {}

void TRsFrameReader::Receive(const uint8_t* data, size_t size, uint64_t now_ms, uint8_t& wanted) {
    if (state_ != 0 && now_ms - last_ms_ > gap_ms_) {
        state_ = 0;
        ++bad_frames_;
    }
    last_ms_ = now_ms;
    wanted = 1;
    for (size_t i = 0; i < size; ++i) {
        uint8_t byte = data[i];
        switch (state_) {
            case 0:
                if (byte == 0xA5) state_ = 1;
                break;
            case 1:
                length_ = byte;
                // A frame of length 0 has no telegram: back to the search for a start byte.
                if (length_ == 0) {
                    ++bad_frames_;
                    state_ = 0;
                } else {
                    state_ = 2;
                }
                break;
            case 2:
                checksum_ = byte;
                buffer_.clear();
                state_ = 3;
                break;
            case 3:
                buffer_.push_back(static_cast<char>(byte));
                if (buffer_.size() == length_) {
                    uint8_t sum = 0;
                    for (char c : buffer_) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
                    state_ = 0;
                    if (sum == checksum_) on_frame_(buffer_);
                    else ++bad_frames_;
                }
                break;
        }
    }
    if (state_ == 3) wanted = static_cast<uint8_t>(length_ - buffer_.size());
}

}  // namespace tarvik::links
