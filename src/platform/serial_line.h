// The serial-line seam: a tty opened raw and exclusive, non-blocking reads, and ordered writes
// that never wait for the wire: what the driver does not take at once is queued and drained by
// the line's own writer thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tarvik::platform {

struct SerialSettings {
    uint32_t baud = 9600;
    uint8_t byte_size = 8;   // 5 to 8
    uint8_t parity = 0;      // 0 none, 1 odd, 2 even, 3 mark, 4 space (where the line can)
    uint8_t stop_bits = 0;   // 0 one, 2 two (1, one and a half, is refused)
};

// Whether a line can be set to `baud` bits per second.
bool SerialBaudRateSupported(uint32_t baud);

class SerialLine {
public:
    // Opens `path` exclusively (flock, and a per-process set that also stops root) and applies
    // raw mode with `settings`; `name` is the port name messages quote. Raises
    // "Port %s could not be opened!", "TRsPort.OpenPort: port type error" or
    // "TRsPort.OpenPort: problem with port settings", or for mark and space parity on a line
    // that cannot keep them "TRsPort.OpenPort: port %s cannot use mark parity" ("space").
    static std::unique_ptr<SerialLine> Open(const std::string& path, const std::string& name,
                                            const SerialSettings& settings);
    // Waits for queued bytes to be handed to the driver (bounded), restores the saved line
    // settings and closes.
    ~SerialLine();

    int Descriptor() const noexcept;
    // Bytes waiting in the driver's input queue.
    size_t Available() const;
    // Reads at most `size` bytes without waiting; 0 when there are none.
    size_t Read(uint8_t* data, size_t size);
    // True when the other side has gone (hang-up or error on the descriptor).
    bool HungUp() const;
    // Hands the bytes to the driver, behind earlier ones, or queues what it cannot take yet;
    // returns at once. False when the line failed.
    bool Write(const uint8_t* data, size_t size);
    void SetBreak(bool on);

    struct Impl;

private:
    explicit SerialLine(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvik::platform
