// The firmware image as a file to install: Intel-style hex (".H86", ".HX2") whose record
// addresses are device addresses, as the program's loader reads them, or the notation's memory
// image (".GR2", ".GR3"). Written by `tarvik-sim --write-image`, which the build runs to make the
// shipped images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/controller/model.h"
#include "sim/firmware/firmware_image.h"

namespace tarvik::sim {

// Records of at most 32 bytes, whole words each, CR LF after every record, an extended linear
// address record before the first record of every 64 K of addresses, the end record last.
std::string HexImageText(const std::vector<ImageSegment>& segments, uint8_t data_size, uint8_t addr_increment);
// [D /Type 'MemoryImage' /Segments [A [D /Address $… /Data '…' ] … ] ]: pieces of at most 256
// bytes as upper-case hexadecimal text, consecutive pieces of a segment at consecutive words.
std::string NotationImageText(const std::vector<ImageSegment>& segments, uint8_t data_size, uint8_t addr_increment);

// The image of `model` (its release text the value of UPID 1060) written to `path`, replacing
// it atomically, in the format its extension names (case ignored). Raises tarvik::Exception
// "tarvik-sim: <reason>" for another extension or a file it cannot write.
void WriteImageFile(const Model& model, const std::string& path);

}  // namespace tarvik::sim
