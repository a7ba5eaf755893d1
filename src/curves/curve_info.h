// TCurveInfo: the info of a curve (what its controller info block holds, and whether it is on
// the controller's list), its keys by name, and the ranges the controller's fields take.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik::curves {

inline constexpr int kWizardParCount = 7;
// The info block of the curves made here.
inline constexpr int64_t kInfoBlockSize = 70;
// The low byte of "ObjType" that marks a curve object.
inline constexpr int64_t kCurveObjectMark = 3;
// The controller keeps at most this many bytes of a curve name.
inline constexpr size_t kBlockNameLength = 22;

struct TCurveInfo {
    int64_t DataOffset = 0;
    int64_t ObjType = 0;
    int64_t NoOfSetPoints = 0;
    int64_t DataTypeSize = 0;
    std::string CurveName;
    int64_t ID = 0;
    int64_t XLength = 0;
    int64_t XDimUUID = 0;
    int64_t YDimUUID = 0;
    int64_t WizardType = 0;
    std::array<int64_t, kWizardParCount> WizardPar{};
    bool Downloaded = false;
};

// The integer keys in info order ("CurveName" and "Downloaded" are not among them).
inline constexpr std::array<std::string_view, 16> kIntegerInfoKeys{
    "DataOffset", "ObjType",    "NoOfSetPoints", "DataTypeSize", "ID",          "XLength",
    "XDimUUID",   "YDimUUID",   "WizardType",    "WizardPar1",   "WizardPar2",  "WizardPar3",
    "WizardPar4", "WizardPar5", "WizardPar6",    "WizardPar7"};

// The integer field of a key (exact spelling), nullptr for any other key.
int64_t* IntegerField(TCurveInfo& info, std::string_view key);
const int64_t* IntegerField(const TCurveInfo& info, std::string_view key);

// The bytes of a key's field in the info block: 4 (signed) for "XLength" and the wizard
// parameters, 2 (unsigned) for the others.
int FieldBytes(std::string_view key);
bool FieldIsSigned(std::string_view key);
bool FitsField(std::string_view key, int64_t value);

// Setpoints are signed numbers of "DataTypeSize" bytes; a size the controller does not know is
// taken as 4.
int SetPointBytes(int64_t data_type_size);
bool FitsSetPoint(int64_t data_type_size, int64_t raw);

}  // namespace tarvik::curves

namespace tarvik::curves {

// Raise "TCurve.CheckRange: <what> (<raw>) of curve '<name>' does not fit into <n> bytes", what
// being "setpoint <index>" or the info key.
void CheckSetPointRange(int64_t data_type_size, size_t index, int64_t raw, const std::string& curve_name);
void CheckFieldRange(std::string_view key, int64_t value, const std::string& curve_name);
// Every integer field of the info block.
void CheckInfoRange(const TCurveInfo& info, const std::string& curve_name);

}  // namespace tarvik::curves
