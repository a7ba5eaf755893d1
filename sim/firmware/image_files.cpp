// Writing the simulated controller's firmware image as hex or notation text.
#include "sim/firmware/image_files.h"

#include <algorithm>
#include <cctype>

#include "platform/exception.h"
#include "platform/files.h"
#include "platform/text_format.h"
#include "sim/controller/parameter_store.h"

namespace tarvik::sim {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

void PutHexByte(std::string& out, uint8_t b) {
    out.push_back(kDigits[b >> 4]);
    // High nibble first, in upper-case digits.
    out.push_back(kDigits[b & 15]);
}

std::string HexRecord(uint8_t type, uint16_t offset, const uint8_t* data, size_t count) {
    std::string out = ":";
    uint8_t sum = 0;
    auto put = [&](uint8_t b) {
        PutHexByte(out, b);
        sum = static_cast<uint8_t>(sum + b);
    };
    put(static_cast<uint8_t>(count));
    put(static_cast<uint8_t>(offset >> 8));
    put(static_cast<uint8_t>(offset));
    put(type);
    for (size_t i = 0; i < count; ++i) put(data[i]);
    // The checksum is the two's complement of the byte sum, so all bytes of the record add to
    // zero: the end record comes out as :00000001FF.
    PutHexByte(out, static_cast<uint8_t>(-sum));
    return out + "\r\n";
}

// Calls piece(address, data, count) for consecutive pieces of at most `max` bytes (whole words).
template <typename Piece>
void ForEachPiece(const std::vector<ImageSegment>& segments, uint8_t data_size, uint8_t addr_increment, size_t max,
                  Piece piece) {
    // At least one word per piece; max is rounded down to whole words, so 32 with data_size 3
    // gives 30.
    const size_t step = std::max<size_t>(data_size, max / data_size * data_size);
    for (const ImageSegment& s : segments) {
        for (size_t at = 0; at < s.data.size(); at += step) {
            // Addresses count words times addr_increment: at byte 32 with data_size 2 and
            // addr_increment 1 the piece starts 16 addresses on.
            const uint32_t address = s.address + static_cast<uint32_t>(at / data_size * addr_increment);
            piece(address, s.data.data() + at, std::min(step, s.data.size() - at));
        }
    }
}

std::string Upper(std::string s) {
    // The cast keeps std::toupper defined for bytes above 0x7F.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

}  // namespace

std::string HexImageText(const std::vector<ImageSegment>& segments, uint8_t data_size, uint8_t addr_increment) {
    std::string out;
    int64_t upper = -1;
    ForEachPiece(segments, data_size, addr_increment, 32, [&](uint32_t address, const uint8_t* data, size_t count) {
        // upper starts at -1 so the first piece always gets an extended linear address record
        // (type 04); a new one follows whenever the top 16 address bits change, and each data
        // record carries only the low 16.
        if (static_cast<int64_t>(address >> 16) != upper) {
            upper = address >> 16;
            const uint8_t base[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
            out += HexRecord(0x04, 0, base, 2);
        }
        out += HexRecord(0x00, static_cast<uint16_t>(address), data, count);
    });
    return out + HexRecord(0x01, 0, nullptr, 0);
}

std::string NotationImageText(const std::vector<ImageSegment>& segments, uint8_t data_size, uint8_t addr_increment) {
    std::string out = "% A firmware image: the bytes of each piece go to consecutive words from its address.\r\n"
                      "[D /Type 'MemoryImage' /Segments [A\r\n";
    // Up to 256 bytes per piece, each written as two hex digits between the quotes.
    ForEachPiece(segments, data_size, addr_increment, 256, [&](uint32_t address, const uint8_t* data, size_t count) {
        out += Format("  [D /Address $%X /Data '", address);
        for (size_t i = 0; i < count; ++i) PutHexByte(out, data[i]);
        out += "' ]\r\n";
    });
    return out + "] ]\r\n";
}

void WriteImageFile(const Model& model, const std::string& path) {
    // The release text is the firmware text parameter's RAM value up to its first zero, or "" when
    // the model lacks that parameter.
    const std::string release = ParameterStore(model.parameters).Text(kFirmwareTextUpid);
    const std::vector<ImageSegment> segments = BuildFirmwareImage(model, release);
    const size_t dot = path.rfind('.');
    // Case is ignored, and a path without a dot has no extension and is refused below.
    const std::string extension = dot == std::string::npos ? "" : Upper(path.substr(dot));
    std::string text;
    if (extension == ".H86" || extension == ".HX2") text = HexImageText(segments, model.data_size, model.addr_increment);
    else if (extension == ".GR2" || extension == ".GR3")
        text = NotationImageText(segments, model.data_size, model.addr_increment);
    else throw Exception(Format("tarvik-sim: %s: an image file ends in .H86, .HX2, .GR2 or .GR3", path));
    try {
        platform::WriteFileAtomically(path, text);
    } catch (const Exception& e) {
        // A write failure keeps its message, with the program's name in front.
        throw Exception("tarvik-sim: " + e.Message());
    }
}

}  // namespace tarvik::sim
