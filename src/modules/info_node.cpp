// TInfoNodeItem: the fields of an information node.
#include "modules/info_node.h"

#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::modules {

TInfoNodeItem::TInfoNodeItem(std::string bytes) : bytes_(std::move(bytes)) {
    // The size is checked only here; each field accessor clips to the node's real length.
    if (bytes_.size() < kMinSize) throw Exception(Format("%s.Create: node data error", ClassName()));
}

uint32_t TInfoNodeItem::Integer(size_t first, size_t size) const {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        // Positions are 1-based: Integer(5, 2) reads bytes_[4] as the low byte and bytes_[5] as
        // the high byte, so 02 00 gives 2 (kProgramNode).
        const size_t at = first - 1 + i;
        if (at >= bytes_.size()) break;
        value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[at])) << (8 * i);
    }
    return value;
}

std::string TInfoNodeItem::Text(size_t first, size_t last) const {
    // A field that starts beyond the node's end reads as "".
    if (first - 1 >= bytes_.size()) return "";
    const size_t end = std::min(last, bytes_.size());
    std::string text = bytes_.substr(first - 1, end - (first - 1));
    // ShortName's 16 bytes "ABC\0..." give "ABC".
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

}  // namespace tarvik::modules
