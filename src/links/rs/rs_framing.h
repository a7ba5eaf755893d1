// The RS232 Talk framing, both directions, in one place:
//
//   offset 0  1 byte    start byte 0xA5
//   offset 1  1 byte    LEN: number of telegram bytes, 1 to 255
//   offset 2  1 byte    CHK: sum of the telegram bytes modulo 256
//   offset 3  LEN bytes the telegram
//
// No end byte, no escaping, no acknowledgement. The reader asks the port for exactly the bytes of
// the next field, resynchronises on the next start byte after anything it cannot use, and hands
// complete, checked telegrams on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tarvik::links {

constexpr uint8_t kRsFrameStart = 0xA5;

// CHK of a telegram.
uint8_t RsChecksum(const std::string& telegram);
// The three header bytes that go before `telegram` (1 to 255 bytes) on the wire.
std::string RsFrameHeader(const std::string& telegram);

class TRsFrameReader {
public:
    using OnFrame = std::function<void(const std::string& telegram)>;
    // A frame dropped, and why: its checksum did not match, its LEN was 0, or it stopped half-way.
    enum class Drop : uint8_t { BadChecksum, EmptyFrame, Gap };
    using OnDrop = std::function<void(Drop why)>;

    // The field the next byte belongs to.
    enum class RxState : uint8_t { StartByte, Length, Checksum, Telegram };

    // A partial frame whose next piece comes more than `gap_ms` after the last one is dropped,
    // so one lost byte cannot swallow the frames after it.
    explicit TRsFrameReader(OnFrame on_frame, uint64_t gap_ms = 200, OnDrop on_drop = nullptr);

    // One piece of received bytes at `now_ms`; sets how many bytes the next piece should hold.
    void Receive(const uint8_t* data, size_t size, uint64_t now_ms, uint8_t& wanted);
    uint64_t BadFrames() const noexcept { return bad_frames_; }
    RxState State() const noexcept { return state_; }

private:
    void Dropped(Drop why);

    OnFrame on_frame_;
    OnDrop on_drop_;
    uint64_t gap_ms_;
    RxState state_ = RxState::StartByte;
    uint8_t length_ = 0;
    uint8_t checksum_ = 0;
    std::string buffer_;
    uint64_t last_ms_ = 0;
    uint64_t bad_frames_ = 0;
};

}  // namespace tarvik::links
