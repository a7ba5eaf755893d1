// TInfoNodeItem: one node of the controller's information list, a byte string whose fields sit at
// fixed 1-based positions (little-endian integers). A node shorter than a field reads that field
// as 0 or empty; nothing is read past its end.
#pragma once

#include <cstdint>
#include <string>

namespace tarvik::modules {

class TInfoNodeItem {
public:
    static constexpr uint16_t kProgramNode = 2;
    static constexpr uint16_t kModuleNode = 5;
    static constexpr size_t kMinSize = 34;

    // Raises "TInfoNodeItem.Create: node data error" for fewer than kMinSize bytes.
    explicit TInfoNodeItem(std::string bytes);

    const char* ClassName() const { return "TInfoNodeItem"; }

    const std::string& Bytes() const noexcept { return bytes_; }
    uint16_t NodeType() const { return static_cast<uint16_t>(Integer(5, 2)); }
    std::string ShortName() const { return Text(13, 28); }
    uint32_t ProgramStartAddr() const { return Integer(29, 4); }
    uint16_t Version() const { return static_cast<uint16_t>(Integer(45, 2)); }
    uint16_t SubVersion() const { return static_cast<uint16_t>(Integer(47, 2)); }
    std::string TreeName() const { return Text(75, 136); }

private:
    // Bytes first..first+size-1 (1-based), little-endian; missing bytes count as 0.
    uint32_t Integer(size_t first, size_t size) const;
    // Bytes first..last (1-based, inclusive) cut at the first zero byte and at the node's end.
    std::string Text(size_t first, size_t last) const;

    std::string bytes_;
};

}  // namespace tarvik::modules
