/*
 * Maps info key names onto TCurveInfo fields and checks values against the controller's byte
 * widths. IntegerField is the single key lookup, FieldBytes and FieldIsSigned give each key's
 * width and sign, and the Check functions raise the shared range message that the block writers
 * rely on.
 */
#include "curves/curve_info.h"

#include "platform/exception.h"

namespace tarvik::curves {

namespace {

bool FitsBytes(int bytes, bool is_signed, int64_t value) {
    const int bits = bytes * 8;
    // n bytes hold -2^(8n-1) to 2^(8n-1) - 1 signed, or 0 to 2^(8n) - 1 unsigned; 2 bytes give
    // -32768 to 32767, or 0 to 65535.
    if (is_signed) return value >= -(int64_t{1} << (bits - 1)) && value < (int64_t{1} << (bits - 1));
    return value >= 0 && value < (int64_t{1} << bits);
}

}  // namespace

int64_t* IntegerField(TCurveInfo& info, std::string_view key) {
    // The non-const overload reuses the const lookup; casting const away is valid because the info
    // passed in is itself non-const.
    return const_cast<int64_t*>(IntegerField(static_cast<const TCurveInfo&>(info), key));
}

const int64_t* IntegerField(const TCurveInfo& info, std::string_view key) {
    if (key == "DataOffset") return &info.DataOffset;
    if (key == "ObjType") return &info.ObjType;
    if (key == "NoOfSetPoints") return &info.NoOfSetPoints;
    if (key == "DataTypeSize") return &info.DataTypeSize;
    if (key == "ID") return &info.ID;
    if (key == "XLength") return &info.XLength;
    if (key == "XDimUUID") return &info.XDimUUID;
    if (key == "YDimUUID") return &info.YDimUUID;
    if (key == "WizardType") return &info.WizardType;
    // Accepts exactly "WizardPar1" to "WizardPar7" and maps them to indexes 0 to 6; "WizardPar0"
    // and "WizardPar8" give nullptr.
    if (key.size() == 10 && key.starts_with("WizardPar") && key[9] >= '1' && key[9] <= '7')
        return &info.WizardPar[static_cast<size_t>(key[9] - '1')];
    return nullptr;
}

// This is a prefix match, so any key starting with "WizardPar" counts as a signed 4-byte field.
bool FieldIsSigned(std::string_view key) { return key == "XLength" || key.starts_with("WizardPar"); }

int FieldBytes(std::string_view key) { return FieldIsSigned(key) ? 4 : 2; }

bool FitsField(std::string_view key, int64_t value) { return FitsBytes(FieldBytes(key), FieldIsSigned(key), value); }

int SetPointBytes(int64_t data_type_size) {
    // Sizes 1, 2 and 4 are kept; any other size, such as 0 or 3, is taken as 4 bytes.
    return data_type_size == 1 || data_type_size == 2 || data_type_size == 4 ? static_cast<int>(data_type_size) : 4;
}

bool FitsSetPoint(int64_t data_type_size, int64_t raw) { return FitsBytes(SetPointBytes(data_type_size), true, raw); }

namespace {

[[noreturn]] void ThrowDoesNotFit(const std::string& what, int64_t raw, const std::string& curve_name, int bytes) {
    throw Exception("TCurve.CheckRange: " + what + " (" + std::to_string(raw) + ") of curve '" + curve_name +
                    "' does not fit into " + std::to_string(bytes) + " bytes");
}

}  // namespace

void CheckSetPointRange(int64_t data_type_size, size_t index, int64_t raw, const std::string& curve_name) {
    if (!FitsSetPoint(data_type_size, raw))
        ThrowDoesNotFit("setpoint " + std::to_string(index), raw, curve_name, SetPointBytes(data_type_size));
}

void CheckFieldRange(std::string_view key, int64_t value, const std::string& curve_name) {
    if (!FitsField(key, value)) ThrowDoesNotFit(std::string(key), value, curve_name, FieldBytes(key));
}

void CheckInfoRange(const TCurveInfo& info, const std::string& curve_name) {
    // Every key in kIntegerInfoKeys names a field, so the lookup does not return nullptr here; the
    // check raises at the first field out of range, in info order.
    for (std::string_view key : kIntegerInfoKeys) CheckFieldRange(key, *IntegerField(info, key), curve_name);
}

}  // namespace tarvik::curves
