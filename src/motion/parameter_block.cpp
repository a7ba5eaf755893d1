/*
 * Copies parameter values into and out of the 32 bytes after the header, little-endian, where
 * block byte 0 is command byte 2; bytes that a parameter's offset places outside the block are
 * skipped when writing and read as 0.
 */
#include "motion/parameter_block.h"

namespace tarvik::motion {

TParameterBlock EncodeParameterBlock(const std::vector<TMotionCmdParValue>& values) {
    TParameterBlock block{};
    for (const TMotionCmdParValue& value : values) {
        if (value.par == nullptr) continue;
        const int first = value.par->offset - kHeaderSize;
        // A negative raw value keeps its two's-complement low bytes, so -1 as SInt16 writes FF FF;
        // a later value that overlaps overwrites the earlier bytes.
        const auto bits = static_cast<uint64_t>(value.raw);
        for (int i = 0; i < MotionParTypeSize(value.par->type); ++i)
            if (first + i >= 0 && first + i < kParameterBlockSize)
                block[static_cast<size_t>(first + i)] = static_cast<uint8_t>(bits >> (8 * i));
    }
    return block;
}

int64_t DecodeParameter(const TParameterBlock& block, const TMotionCmdPar& par) {
    const int first = par.offset - kHeaderSize;
    const int size = MotionParTypeSize(par.type);
    uint64_t bits = 0;
    for (int i = 0; i < size; ++i)
        if (first + i >= 0 && first + i < kParameterBlockSize)
            bits |= static_cast<uint64_t>(block[static_cast<size_t>(first + i)]) << (8 * i);
    switch (par.type) {
    case TMotionParType::SInt32: return static_cast<int32_t>(static_cast<uint32_t>(bits));
    case TMotionParType::SInt16: return static_cast<int16_t>(static_cast<uint16_t>(bits));
    case TMotionParType::UInt32:
    case TMotionParType::UInt16: break;
    }
    return static_cast<int64_t>(bits);
}

TParameterBlock BlockFromWords(const std::array<uint32_t, 8>& words) {
    TParameterBlock block{};
    for (size_t w = 0; w < words.size(); ++w)
        for (size_t i = 0; i < 4; ++i) block[4 * w + i] = static_cast<uint8_t>(words[w] >> (8 * i));
    return block;
}

}  // namespace tarvik::motion
