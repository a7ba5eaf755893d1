/*
 * Keeps one curve as an info record plus raw integer setpoints, and converts between raw and
 * engineering values through the unit information of the info's X and Y dimension UUIDs. Each
 * change first checks ranges (info fields through CheckFieldRange, setpoints against DataTypeSize
 * through CheckSetPointRange) and only then stores, then calls Changed, which marks the curve
 * modified and swaps its tree image. Setpoint changes go through SyncCount, which keeps
 * NoOfSetPoints following the setpoints. The manager supplies the header version, curve types and
 * wizards; without one, the version is 3, IsManual answers false, Wizard answers nullptr, and
 * MakeManual and SetUpFromWizard raise. The storage and text blocks are built by free functions
 * from info_ and data_.
 */
#include "curves/curve.h"

#include <algorithm>
#include <cmath>

#include "curves/curve_blocks.h"
#include "curves/curve_manager.h"
#include "platform/exception.h"

namespace tarvik::curves {

namespace {

// The header version of curves when there is no curve info to ask.
constexpr int kStoredVersion = 3;

// Marked noreturn so the guards below can call it and never go on.
[[noreturn]] void ThrowInvalidCurve() { throw Exception("Invalid curve"); }

}  // namespace

TCurve::TCurve(const TCurveManager* manager, const TCurveUnits* units)
    : manager_(manager),
      units_(units),
      version_(manager && manager->ActualVersion() ? *manager->ActualVersion() : kStoredVersion) {
    item_.view_kind = kCurveView;
    item_.image_index = kCurveImage;
}

std::unique_ptr<TEloDataObject> TCurve::CreateNew() const { return std::make_unique<TCurve>(manager_, units_); }

// Copies only the layout and dimension fields from the source; the new curve gets count zero
// setpoints. XLength is set before MakeManual because MakeManual converts XLengthValue into its
// WizardPar1.
std::unique_ptr<TCurve> TCurve::MakeJoined(const TCurve& source, int count, double x_length) {
    auto curve = std::make_unique<TCurve>(source.manager_, source.units_);
    TCurveInfo& info = curve->info_;
    info.DataOffset = source.info_.DataOffset;
    info.ObjType = source.info_.ObjType;
    info.DataTypeSize = source.info_.DataTypeSize;
    info.XDimUUID = source.info_.XDimUUID;
    info.YDimUUID = source.info_.YDimUUID;
    info.ID = 1;
    // A count outside the field's range raises before anything is built; the max only guards the
    // size cast.
    CheckFieldRange("NoOfSetPoints", count, "Joined Curve");
    curve->data_.assign(static_cast<size_t>(std::max(count, 0)), 0);
    curve->SyncCount();
    curve->Rename("Joined Curve");
    curve->SetXLengthValue(x_length);
    curve->MakeManual();
    return curve;
}

// IntegerField maps a key name to the matching info field, or nullptr for an unknown key.
int64_t TCurve::GetInfo(std::string_view key) const {
    const int64_t* field = IntegerField(info_, key);
    if (!field) throw Exception("TCurve.GetInfo: unknown info key '" + std::string(key) + "'");
    return *field;
}

void TCurve::SetInfo(std::string_view key, int64_t value) {
    int64_t* field = IntegerField(info_, key);
    if (!field) throw Exception("TCurve.SetInfo: unknown info key '" + std::string(key) + "'");
    // NoOfSetPoints cannot be set: SyncCount keeps it following the setpoints.
    if (key == "NoOfSetPoints") throw Exception("TCurve.SetInfo: NoOfSetPoints follows the setpoints");
    CheckFieldRange(key, value, name_);
    // Every stored setpoint must fit a new DataTypeSize before it is stored; the first that does
    // not raises and the info stays unchanged.
    if (key == "DataTypeSize")
        for (size_t i = 0; i < data_.size(); ++i) CheckSetPointRange(value, i, data_[i], name_);
    // Setting the same value neither changes the field nor marks the curve modified.
    if (*field == value) return;
    *field = value;
    // Only ID and XLength mark the curve modified; other keys change without that mark.
    if (key == "ID" || key == "XLength") Changed();
}

units::TUnitInfo TCurve::UnitOf(int64_t uuid, units::TUnitSystem system) const {
    return CurveUnitInfo(units_, static_cast<int32_t>(uuid), system);
}

double TCurve::XLengthValue() const { return UnitOf(info_.XDimUUID).ToEngineering(static_cast<double>(info_.XLength)); }

void TCurve::SetXLengthValue(double x) { SetInfo("XLength", RawOfEngineering(UnitOf(info_.XDimUUID), x)); }

const TCurveWizard* TCurve::Wizard() const {
    return manager_ ? manager_->WizardOfCurve(CurveTypeID(), static_cast<int32_t>(info_.WizardType)) : nullptr;
}

units::TUnitInfo TCurve::WizardParUnit(int i) const {
    const TCurveWizard* wizard = Wizard();
    // With no wizard, or an index past its parameters, the default unit info converts the value.
    if (!wizard || i >= wizard->ParameterCount()) return {};
    return UnitOf(wizard->Parameters()[static_cast<size_t>(i)].ParUUID);
}

double TCurve::WizardParValue(int i) const {
    CheckIndex(i, kWizardParCount, "GetWizardPar");
    return WizardParUnit(i).ToEngineering(static_cast<double>(info_.WizardPar[static_cast<size_t>(i)]));
}

void TCurve::SetWizardParValue(int i, double value) {
    CheckIndex(i, kWizardParCount, "SetWizardPar");
    // Info keys count from one: index 0 is stored as "WizardPar1".
    SetInfo("WizardPar" + std::to_string(i + 1), RawOfEngineering(WizardParUnit(i), value));
}

void TCurve::CheckIndex(int i, int count, const char* operation) const {
    if (i < 0 || i >= count) throw Exception(std::string(ClassName()) + "." + operation + ": index out of bounds.");
}

int64_t TCurve::GetData(int i) const {
    CheckIndex(i, Count(), "GetData");
    return data_[static_cast<size_t>(i)];
}

void TCurve::SetData(int i, int64_t raw) {
    CheckIndex(i, Count(), "SetData");
    // The range check runs before the write, so a raw value that does not fit leaves the setpoint
    // unchanged.
    CheckSetPointRange(info_.DataTypeSize, static_cast<size_t>(i), raw, name_);
    data_[static_cast<size_t>(i)] = raw;
    Changed();
}

double TCurve::GetValue(int i) const { return UnitOf(info_.YDimUUID).ToEngineering(static_cast<double>(GetData(i))); }

void TCurve::SetValue(int i, double value) {
    // Checked before converting, so a bad index raises the index error rather than a conversion
    // error.
    CheckIndex(i, Count(), "SetData");
    SetData(i, RawOfEngineering(UnitOf(info_.YDimUUID), value));
}

std::string TCurve::GetDataString(int i, units::TUnitSystem system) const {
    CheckIndex(i, Count(), "GetDataString");
    return UnitOf(info_.YDimUUID, system).RawToText(data_[static_cast<size_t>(i)]);
}

void TCurve::Append(int64_t raw) { Insert(Count(), raw); }

void TCurve::AppendValue(double value) { Append(RawOfEngineering(UnitOf(info_.YDimUUID), value)); }

void TCurve::Insert(int i, int64_t raw) {
    // An index equal to Count() is allowed and appends; the grown count is range-checked before
    // data_ changes.
    CheckIndex(i, Count() + 1, "InsertData");
    CheckFieldRange("NoOfSetPoints", Count() + 1, name_);
    CheckSetPointRange(info_.DataTypeSize, static_cast<size_t>(i), raw, name_);
    data_.insert(data_.begin() + i, raw);
    SyncCount();
    Changed();
}

void TCurve::Delete(int i) {
    CheckIndex(i, Count(), "DeleteData");
    data_.erase(data_.begin() + i);
    SyncCount();
    Changed();
}

void TCurve::Clear() {
    data_.clear();
    SyncCount();
    Changed();
}

// All values are converted first, so SetRawValues replaces the setpoints only when every one
// passes.
void TCurve::SetValues(const std::vector<double>& values) {
    const units::TUnitInfo unit = UnitOf(info_.YDimUUID);
    std::vector<int64_t> raw;
    raw.reserve(values.size());
    for (double value : values) raw.push_back(RawOfEngineering(unit, value));
    SetRawValues(std::move(raw));
}

void TCurve::SetRawValues(std::vector<int64_t> raw) {
    CheckFieldRange("NoOfSetPoints", static_cast<int64_t>(raw.size()), name_);
    // Every value is checked before data_ is replaced, so a failure keeps the old setpoints.
    for (size_t i = 0; i < raw.size(); ++i) CheckSetPointRange(info_.DataTypeSize, i, raw[i], name_);
    data_ = std::move(raw);
    SyncCount();
    Changed();
}

std::pair<double, double> TCurve::MinMax() const {
    if (data_.empty()) ThrowInvalidCurve();
    const auto [low, high] = std::minmax_element(data_.begin(), data_.end());
    const units::TUnitInfo unit = UnitOf(info_.YDimUUID);
    // A negative scale turns the order of the raw values round.
    const double a = unit.ToEngineering(static_cast<double>(*low));
    const double b = unit.ToEngineering(static_cast<double>(*high));
    return {std::min(a, b), std::max(a, b)};
}

double TCurve::Spacing() const {
    // Needs two points and a positive raw XLength. Example: an X length of 10 with 6 points gives
    // a spacing of 2.
    if (Count() < 2 || info_.XLength <= 0) ThrowInvalidCurve();
    return XLengthValue() / (Count() - 1);
}

int64_t TCurve::ValueAt(double x) const {
    const double length = XLengthValue();
    if (data_.empty() || info_.XLength <= 0 || !(length > 0)) ThrowInvalidCurve();
    // p is x as a fractional setpoint index. Example: 5 points and length 8 at x = 3 give p = 4 *
    // 3 / 8 = 1.5, so the answer lies halfway between setpoints 1 and 2, rounded by std::nearbyint
    // in the current rounding mode.
    const double p = (Count() - 1) * x / length;
    // A NaN x gives a NaN p and raises.
    if (std::isnan(p)) ThrowInvalidCurve();
    // Positions past either end clamp to the end setpoints; a single-point curve answers its point
    // for any finite x.
    if (p >= Count() - 1) return data_.back();
    if (p <= 0) return data_.front();
    const auto i = static_cast<size_t>(std::trunc(p));
    const double a = static_cast<double>(data_[i]);
    const double b = static_cast<double>(data_[i + 1]);
    return static_cast<int64_t>(std::nearbyint(a + (b - a) * (p - static_cast<double>(i))));
}

bool TCurve::IsManual() const {
    // Manual only when the manager reports a nonzero manual code for the type and WizardType
    // equals it.
    const int32_t code = manager_ ? manager_->ManualWizardCode(CurveTypeID()) : 0;
    return code != 0 && info_.WizardType == code;
}

void TCurve::MakeManual() {
    const TCurveWizard* manual = manager_ ? manager_->ManualWizard(CurveTypeID()) : nullptr;
    if (!manual) throw Exception("TCurve.MakeManual: curve type " + std::to_string(CurveTypeID()) + " has no manual wizard");
    // The X length is re-expressed in the unit of the manual wizard's first parameter and
    // range-checked as WizardPar1 before anything is stored.
    const units::TUnitInfo unit = manual->ParameterCount() > 0 ? UnitOf(manual->Parameters()[0].ParUUID) : units::TUnitInfo{};
    const int64_t length = RawOfEngineering(unit, XLengthValue());
    CheckFieldRange("WizardPar1", length, name_);
    info_.WizardType = manual->TypeCode();
    info_.WizardPar.fill(0);
    info_.WizardPar[0] = length;
    Changed();
}

// The name is kept in three places: the curve, its info record and its tree caption.
void TCurve::Rename(const std::string& name) {
    name_ = name;
    info_.CurveName = name;
    item_.caption = name;
    Changed();
}

// Clearing the flag brings back the plain curve image.
void TCurve::SetModified(bool modified) {
    modified_ = modified;
    item_.image_index = modified ? kModifiedCurveImage : kCurveImage;
}

void TCurve::Changed() { SetModified(true); }

std::vector<uint8_t> TCurve::InfoBlock() const { return curves::InfoBlock(info_); }

std::vector<uint8_t> TCurve::DataBlock() const { return curves::DataBlock(info_, data_); }

std::vector<std::string> TCurve::TextBlock() const { return curves::TextBlock(info_, data_); }

// Builds the whole new info in a copy and checks it, and the setpoints, before assigning, so any
// failure leaves the curve unchanged.
void TCurve::SetUpFromWizard(const TCurveWizard& wizard, int type_id, int curve_id) {
    const TCurveType* type = manager_ ? manager_->FindType(type_id) : nullptr;
    if (!type) throw Exception("TCurve.Create: unknown curve type " + std::to_string(type_id));
    TCurveInfo info = info_;
    info.DataOffset = kInfoBlockSize;
    // The low 24 bits of the type ID are shifted up by 8 and the curve object mark is added below
    // them.
    info.ObjType = ((type_id & 0xFFFFFF) << 8) + kCurveObjectMark;
    info.NoOfSetPoints = Count();
    info.DataTypeSize = type->DataTypeSize;
    info.ID = curve_id;
    info.CurveName = name_;
    info.XDimUUID = type->XDimUUID;
    info.YDimUUID = type->YDimUUID;
    info.XLength = RawOfEngineering(UnitOf(type->XDimUUID), wizard.XLength());
    info.WizardType = wizard.TypeCode();
    info.WizardPar.fill(0);
    const auto& pars = wizard.Parameters();
    // Parameters past the info's WizardPar slots are dropped; unused slots stay zero.
    for (size_t i = 0; i < pars.size() && i < info.WizardPar.size(); ++i)
        info.WizardPar[i] = RawOfEngineering(UnitOf(pars[i].ParUUID), pars[i].Value);
    CheckInfoRange(info, name_);
    // The existing setpoints must fit the type's DataTypeSize.
    for (size_t i = 0; i < data_.size(); ++i) CheckSetPointRange(info.DataTypeSize, i, data_[i], name_);
    info_ = std::move(info);
    Changed();
}

}  // namespace tarvik::curves
