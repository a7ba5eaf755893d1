/*
 * Turns a curve's info and setpoints into the controller's byte blocks and into the text lines of
 * the raw-data export. InfoBlock and DataBlock check ranges first and then write each field with
 * PutLittleEndian. TextBlock builds both blocks and puts their hex lines between the "@" marker
 * lines, so a range failure raises before any line is returned.
 */
#include "curves/curve_blocks.h"

#include "platform/text_format.h"

namespace tarvik::curves {

namespace {

// Writes the low `bytes` bytes of the value's two's complement, least significant first, and drops
// any higher bytes; for example, -2 in 2 bytes gives 0xFE 0xFF.
void PutLittleEndian(std::vector<uint8_t>& out, int64_t value, int bytes) {
    const auto bits = static_cast<uint64_t>(value);
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> InfoBlock(const TCurveInfo& info) {
    // Every integer field is checked before writing, so a value that does not fit raises instead
    // of being cut short by PutLittleEndian.
    CheckInfoRange(info, info.CurveName);
    std::vector<uint8_t> block;
    block.reserve(static_cast<size_t>(kInfoBlockSize));
    // The layout is 4 two-byte fields, the 22-byte name, ID (2), XLength (4), three two-byte
    // fields and 7 four-byte parameters: 8 + 22 + 2 + 4 + 6 + 28 = 70 bytes, the reserved size.
    PutLittleEndian(block, info.DataOffset, 2);
    PutLittleEndian(block, info.ObjType, 2);
    PutLittleEndian(block, info.NoOfSetPoints, 2);
    PutLittleEndian(block, info.DataTypeSize, 2);
    // A name of 22 bytes or more fills the whole slot and has no terminating zero.
    for (size_t i = 0; i < kBlockNameLength; ++i)
        block.push_back(i < info.CurveName.size() ? static_cast<uint8_t>(info.CurveName[i]) : 0);
    PutLittleEndian(block, info.ID, 2);
    PutLittleEndian(block, info.XLength, 4);
    PutLittleEndian(block, info.XDimUUID, 2);
    PutLittleEndian(block, info.YDimUUID, 2);
    PutLittleEndian(block, info.WizardType, 2);
    for (int64_t par : info.WizardPar) PutLittleEndian(block, par, 4);
    return block;
}

std::vector<uint8_t> DataBlock(const TCurveInfo& info, const std::vector<int64_t>& data) {
    // A size other than 1, 2 or 4 is written as 4 bytes, the same width the range check uses.
    const int bytes = SetPointBytes(info.DataTypeSize);
    std::vector<uint8_t> block;
    block.reserve(data.size() * static_cast<size_t>(bytes));
    for (size_t i = 0; i < data.size(); ++i) {
        CheckSetPointRange(info.DataTypeSize, i, data[i], info.CurveName);
        PutLittleEndian(block, data[i], bytes);
    }
    return block;
}

std::vector<std::string> HexLines(const std::vector<uint8_t>& block) {
    std::vector<std::string> lines;
    for (size_t group = 0; group < block.size(); group += 4) {
        std::string line;
        // i runs 3, 2, 1, 0, so each line shows a little-endian 32-bit word most significant byte
        // first; bytes 01 02 03 04 give "04030201h", and a 6-byte block's last line is
        // "00000605h".
        for (size_t i = 4; i-- > 0;) line += group + i < block.size() ? HexByte(block[group + i]) : "00";
        lines.push_back(line + "h");
    }
    return lines;
}

std::vector<std::string> TextBlock(const TCurveInfo& info, const std::vector<int64_t>& data) {
    const std::vector<uint8_t> info_block = InfoBlock(info);
    const std::vector<uint8_t> data_block = DataBlock(info, data);
    std::vector<std::string> lines{
        "@StartObject,Curve",
        "@CurveName," + info.CurveName,
        "@CurveID," + std::to_string(info.ID),
        "@InfoBlockByteSize," + std::to_string(info.DataOffset),
        "@DataBlockByteSize," + std::to_string(info.NoOfSetPoints * SetPointBytes(info.DataTypeSize)),
        "@StartInfo",
        "@Value",
    };
    for (std::string& line : HexLines(info_block)) lines.push_back(std::move(line));
    lines.insert(lines.end(), {"@EndInfo", "@StartData", "@Value"});
    for (std::string& line : HexLines(data_block)) lines.push_back(std::move(line));
    lines.insert(lines.end(), {"@EndData", "@EndObject"});
    return lines;
}

}  // namespace tarvik::curves
