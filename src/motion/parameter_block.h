// The 32 parameter bytes that follow a motion command's header: parameter values written into
// them and read back out.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "motion/motion_command.h"

namespace tarvik::motion {

using TParameterBlock = std::array<uint8_t, kParameterBlockSize>;

// A parameter's definition and its raw value.
struct TMotionCmdParValue {
    const TMotionCmdPar* par = nullptr;
    int64_t raw = 0;
};

// Zeroes, then each value little-endian at its parameter's place (offset - 2 on); a parameter
// reaching past the block writes only the bytes inside it.
TParameterBlock EncodeParameterBlock(const std::vector<TMotionCmdParValue>& values);

// The raw value of one parameter: its bytes little-endian, sign-extended for the signed types.
// Bytes outside the block read as 0.
int64_t DecodeParameter(const TParameterBlock& block, const TMotionCmdPar& par);

// The block from the eight 32-bit words the controller reports, each little-endian.
TParameterBlock BlockFromWords(const std::array<uint32_t, 8>& words);

}  // namespace tarvik::motion
