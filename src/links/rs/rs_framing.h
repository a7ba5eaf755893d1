// The receive state machine of the RS232 framing (0xA5, LEN, CHK, telegram): it asks the port
// for exactly the bytes of the next field and hands complete, checked telegrams on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tarvik::links {

class TRsFrameReader {
public:
    using OnFrame = std::function<void(const std::string& telegram)>;

    // A partial frame whose next piece comes more than `gap_ms` after the last one is dropped,
    // so one lost byte cannot swallow the frames after it.
    TRsFrameReader(OnFrame on_frame, uint64_t gap_ms = 200);

    // One piece of received bytes at `now_ms`; sets how many bytes the next piece should hold.
    void Receive(const uint8_t* data, size_t size, uint64_t now_ms, uint8_t& wanted);
    uint64_t BadFrames() const noexcept { return bad_frames_; }
    uint8_t State() const noexcept { return state_; }

private:
    OnFrame on_frame_;
    uint64_t gap_ms_;
    uint8_t state_ = 0;  // 0 start byte, 1 LEN, 2 CHK, 3 telegram
    uint8_t length_ = 0;
    uint8_t checksum_ = 0;
    std::string buffer_;
    uint64_t last_ms_ = 0;
    uint64_t bad_frames_ = 0;
};

}  // namespace tarvik::links
