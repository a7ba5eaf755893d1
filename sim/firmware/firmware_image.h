// The simulated controller's firmware image: what its flash holds for the firmware to start. The
// information list from FlashBase (the program node first, its text field carrying the release
// text; then one node per module), the program from the program node's start, and the image
// record (program length and CRC-32) in the last whole words of flash. The controller lays the
// image out at its start, checks it before starting the firmware and reads the module list back
// from it at a reset; `tarvik-sim --write-image` writes the same image as a file to install.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/controller/memory.h"
#include "sim/controller/model.h"
#include "sim/wire/wire_frames.h"

namespace tarvik::sim {

// The image record: program length in bytes, then the CRC-32 (as zlib computes it) of every
// information node's 136 bytes in list order followed by the program's bytes.
constexpr uint32_t kImageRecordBytes = 8;
// The program the image writer generates.
constexpr uint32_t kProgramBytes = 8192;

// One piece of the image: bytes for consecutive words from a device address.
struct ImageSegment {
    uint32_t address = 0;
    Bytes data;
};

// CRC-32 (reflected, polynomial 0xEDB88320), continued from `crc` (0 to begin).
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) noexcept;

// The device address of the image record: the last whole words of flash that hold 8 bytes.
uint32_t ImageRecordAddress(const Memory& memory) noexcept;

// The image of `model`: the information list (the program node's text empty in the model is
// filled with `release`), the generated program when the program node's start lies in flash,
// and the record. Segments in address order; a model without a program node gets no program
// and no record, which is an image that does not start.
std::vector<ImageSegment> BuildFirmwareImage(const Model& model, const std::string& release);

// Places the segments in `memory` as they are (no flash rules); false when one does not fit.
bool LoadImage(Memory& memory, const std::vector<ImageSegment>& segments);

// What a valid image in flash says: its modules' tree names in list order and the release text.
struct FlashFirmware {
    std::vector<std::string> modules;
    std::string release;
};

// The firmware in `memory`'s flash when its image is whole (a program node, a record whose
// length fits the flash, a matching CRC); none otherwise.
std::optional<FlashFirmware> ReadFlashFirmware(const Memory& memory, uint32_t flash_base);

}  // namespace tarvik::sim
