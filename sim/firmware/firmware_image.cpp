// Laying out, checking and reading back the simulated controller's firmware image.
#include "sim/firmware/firmware_image.h"

#include <array>

#include "sim/controller/info_list.h"

namespace tarvik::sim {

namespace {

constexpr uint16_t kProgramNode = 2;
constexpr uint16_t kModuleNode = 5;
constexpr size_t kTreeNameAt = 74, kTreeNameBytes = 62;  // bytes 75 to 136

const std::array<uint32_t, 256>& CrcTable() {
    // Built once on first use; entry i is the CRC of byte i, run bit by bit through the reflected
    // polynomial.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

void PutLE32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t LE32(const Bytes& in, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[at + i]) << (8 * i);
    return v;
}

// `count` bytes rounded up to whole words.
size_t WholeWords(size_t count, uint8_t data_size) { return (count + data_size - 1) / data_size * data_size; }

// The program's bytes: a readable header naming the release and the modules, then a fixed
// pseudo-random body seeded from the header, so that another firmware has other bytes throughout.
Bytes ProgramBytes(const Model& model, const std::string& release, size_t size) {
    std::string header = "TARVIK PROGRAM " + release;
    for (const SimInfoNode& n : model.info_list)
        if (n.type == kModuleNode) header += " " + n.tree_name;
    Bytes out(header.begin(), header.end());
    out.push_back(0);
    // The seed is the CRC of the header with its terminating zero, so the same model and release
    // always give the same bytes.
    uint32_t state = Crc32(out.data(), out.size());
    while (out.size() < size) {
        // A linear congruential step; the top byte is taken because the low bits of such a
        // generator repeat with short periods.
        state = state * 1664525u + 1013904223u;
        out.push_back(static_cast<uint8_t>(state >> 24));
    }
    out.resize(size);
    return out;
}

// The bytes of memory at `address`, or nothing when they are not there.
std::optional<Bytes> ReadBytes(const Memory& memory, uint32_t address, size_t count) {
    Bytes out;
    if (memory.Read(address, count, out) != 0) return std::nullopt;
    return out;
}

std::string TreeNameOf(const Bytes& node) {
    // The node must hold at least kTreeNameAt + kTreeNameBytes bytes; the name ends at its first
    // zero or after 62 bytes.
    std::string text(node.begin() + kTreeNameAt, node.begin() + kTreeNameAt + kTreeNameBytes);
    return text.substr(0, text.find('\0'));
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) noexcept {
    const auto& table = CrcTable();
    // Inverting on entry and exit lets a result be passed back as crc to continue: "123456789"
    // gives 0xCBF43926 whether taken whole or in two calls.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t ImageRecordAddress(const Memory& memory) noexcept {
    const MemoryMap& map = memory.Map();
    // The record starts in the last whole words before the end of flash: 1022 flash bytes with
    // data_size 4 give (1022 - 8) / 4 = 253 words, so the record fills bytes 1012 to 1019.
    const uint32_t words = (map.flash_bytes - kImageRecordBytes) / memory.DataSize();
    return map.flash_base + words * memory.AddrIncrement();
}

std::vector<ImageSegment> BuildFirmwareImage(const Model& model, const std::string& release) {
    // Laid out in a scratch memory of the model's geometry, then cut into segments, so that the
    // CRC is computed by the same reading the controller does.
    Memory memory(model.data_size, model.addr_increment, MemoryMap{.flash_base = model.flash_base});
    // A copy, so filling the program node's tree name leaves model untouched; program points into
    // this copy, which is not resized afterwards.
    std::vector<SimInfoNode> nodes = model.info_list;
    const SimInfoNode* program = nullptr;
    for (SimInfoNode& n : nodes)
        if (n.type == kProgramNode) {
            if (n.tree_name.empty()) n.tree_name = release.substr(0, kTreeNameBytes);
            program = &n;
            break;
        }
    WriteInfoList(memory, nodes, model.flash_base);
    std::vector<ImageSegment> segments;
    // Each node spans InfoNodeAddresses device addresses, turned into words and then into bytes.
    const size_t list_bytes = nodes.size() * InfoNodeAddresses(memory) / memory.AddrIncrement() * memory.DataSize();
    if (!nodes.empty()) {
        if (std::optional<Bytes> list = ReadBytes(memory, model.flash_base, list_bytes))
            segments.push_back({model.flash_base, std::move(*list)});
    }
    if (!program) return segments;
    // Rounded down to whole words: data_size 3 gives 8190 bytes.
    const size_t size = kProgramBytes / memory.DataSize() * memory.DataSize();
    Bytes code = ProgramBytes(model, release, size);
    const uint32_t record_address = ImageRecordAddress(memory);
    // A program start outside the scratch memory yields the list alone, with no record.
    if (!memory.Load(program->start_addr, code.data(), code.size())) return segments;
    segments.push_back({program->start_addr, code});

    uint32_t crc = 0;
    const uint32_t step = InfoNodeAddresses(memory);
    for (size_t i = 0; i < nodes.size(); ++i) {
        // The CRC is taken over the nodes as read back from memory, the same reading
        // ReadFlashFirmware does, so both sides hash identical bytes.
        std::optional<Bytes> node = ReadBytes(memory, static_cast<uint32_t>(model.flash_base + i * step), kInfoNodeSize);
        if (node) crc = Crc32(node->data(), node->size(), crc);
    }
    crc = Crc32(code.data(), code.size(), crc);
    Bytes record;
    PutLE32(record, static_cast<uint32_t>(code.size()));
    PutLE32(record, crc);
    // Padded with 0xFF to whole words: data_size 3 makes the 8 bytes 9.
    record.resize(WholeWords(record.size(), memory.DataSize()), 0xFF);
    segments.push_back({record_address, std::move(record)});
    return segments;
}

bool LoadImage(Memory& memory, const std::vector<ImageSegment>& segments) {
    bool all = true;
    // Load is called before && all so that a failed segment does not stop later ones from being
    // placed.
    for (const ImageSegment& s : segments) all = memory.Load(s.address, s.data.data(), s.data.size()) && all;
    return all;
}

std::optional<FlashFirmware> ReadFlashFirmware(const Memory& memory, uint32_t flash_base) {
    FlashFirmware firmware;
    uint32_t crc = 0;
    std::optional<uint32_t> program_start;
    const uint32_t step = InfoNodeAddresses(memory);
    // The list ends at erased flash or at the end of the memory, as find-info's walk does.
    for (uint64_t key = flash_base; key <= UINT32_MAX; key += step) {
        const std::optional<FoundInfoNode> found = FindInfoNode(memory, flash_base, static_cast<uint32_t>(key));
        // A node found at another address means the list has ended.
        if (!found || found->address != key) break;
        std::optional<Bytes> node = ReadBytes(memory, found->address, kInfoNodeSize);
        if (!node) break;
        crc = Crc32(node->data(), node->size(), crc);
        if (found->type == kModuleNode) firmware.modules.push_back(TreeNameOf(*node));
        // Only the first program node gives the start, read from node bytes 28 to 31, and the
        // release.
        if (found->type == kProgramNode && !program_start) {
            program_start = LE32(*node, 28);
            firmware.release = TreeNameOf(*node);
        }
    }
    if (!program_start) return std::nullopt;
    std::optional<Bytes> record = ReadBytes(memory, ImageRecordAddress(memory), kImageRecordBytes);
    if (!record) return std::nullopt;
    const uint32_t length = LE32(*record, 0);
    // A length of zero, larger than flash or not whole words is refused before any program bytes
    // are read.
    if (length == 0 || length > memory.Map().flash_bytes || length % memory.DataSize() != 0) return std::nullopt;
    std::optional<Bytes> code = ReadBytes(memory, *program_start, length);
    // The CRC over the nodes is continued over the program and must equal the record's second
    // word.
    if (!code || Crc32(code->data(), code->size(), crc) != LE32(*record, 4)) return std::nullopt;
    return firmware;
}

}  // namespace tarvik::sim
