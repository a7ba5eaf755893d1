// The motion command definitions: a command's IDs, name, parameters and descriptions, the
// parameter types, the "Custom" command and the texts shown for them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarvik::motion {

enum class TMotionParType : int { SInt32 = 0, UInt32 = 1, SInt16 = 2, UInt16 = 3 };

// "SInt32", "UInt32", "SInt16", "UInt16".
const char* MotionParTypeName(TMotionParType type) noexcept;
// 4 for the 32-bit types, 2 for the 16-bit ones.
int MotionParTypeSize(TMotionParType type) noexcept;

// The scaled units: their values are entered in units 5, 6, 7 and divided by the value of
// parameters 5205, 5206, 5207.
inline constexpr int32_t kFirstScaledUnit = -3;
inline constexpr int32_t kScaledUnitSourceBase = 4;   // unit -n is read in unit 4 + n
inline constexpr int32_t kScaledUnitDivisorBase = 5204;  // unit -n is divided by parameter 5204 + n
inline bool IsScaledUnit(int32_t unit) noexcept { return unit < 0 && unit >= kFirstScaledUnit; }

// Byte offsets count from the start of the command, whose first two bytes are the header; the
// parameters fill the 32 bytes after it.
inline constexpr int kHeaderSize = 2;
inline constexpr int kParameterBlockSize = 32;

enum class TMotionParFormat : int { Other = 0, Decimal = 1, Hex = 2 };

struct TMotionCmdPar {
    std::string name;
    std::string description;
    int32_t unit = 0;
    int offset = kHeaderSize;
    TMotionParType type = TMotionParType::SInt32;
    std::string default_value;
    TMotionParFormat format = TMotionParFormat::Other;
    bool is_upid = false;
    // From 1: the value is entered in the unit of the UPID held by that parameter; 0 for none.
    int upid_scale_par = 0;

    int End() const noexcept { return offset + MotionParTypeSize(type); }
};

struct TMotionCmd {
    int master_id = 0;  // 0x00..0xFF; -1 for the Custom command
    int sub_id = 0;     // 0x0..0xF; -1 for the Custom command
    std::string name;
    std::vector<TMotionCmdPar> parameters;
    // Description by language name, in the file's column order.
    std::vector<std::pair<std::string, std::string>> descriptions;

    bool IsCustom() const noexcept { return master_id < 0; }
    // "" when the language has none.
    const std::string& Description(const std::string& language) const;
    // Bits 15..4 of a header carrying this command; 0 for the Custom command.
    uint16_t HeaderIdBits() const noexcept;
};

// The command's size in bytes: the header alone without parameters, else the largest end of a
// parameter.
int CommandSize(const TMotionCmd& cmd) noexcept;

// Master ID as two hex digits, sub ID as one, then "xh: " and the name ("01h/1" shows as
// "011xh: Move Relative"); "Unknown Command Type" without a command.
std::string CommandText(const TMotionCmd* cmd);

// The command that sends any 32 bytes: eight SInt32 hex parameters at offsets 2, 6, ... 30.
TMotionCmd MakeCustomCommand();

inline constexpr const char* kCustomName = "Custom";

}  // namespace tarvik::motion
