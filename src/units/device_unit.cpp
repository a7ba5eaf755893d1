// Device units read from module descriptions.
#include "units/device_unit.h"

#include "platform/exception.h"
#include "platform/text_format.h"
#include "units/description_keys.h"

namespace tarvik::units {

TDeviceUnit::TDeviceUnit(int32_t uuid, std::string unit_name, TUnitInfo si, TUnitInfo metric, TUnitInfo imperial)
    : uuid_(uuid), unit_name_(std::move(unit_name)), si_(std::move(si)), metric_(std::move(metric)),
      imperial_(std::move(imperial)) {}

namespace {

TUnitInfo ReadColumns(const script::TSLNamedCollection& entry, int64_t uuid, const std::string& name,
                      std::string_view prefix) {
    // Keys are the prefix plus the column: "Metric" reads MetricCaption, MetricOffset and
    // MetricScale, in that order, so the first bad key is the one reported.
    const std::string caption_key = std::string(prefix) + "Caption";
    const std::string offset_key = std::string(prefix) + "Offset";
    const std::string scale_key = std::string(prefix) + "Scale";
    TUnitInfo info;
    info.caption = DescriptionStr(entry, caption_key);
    info.offset = DescriptionReal(entry, offset_key);
    info.scale = DescriptionReal(entry, scale_key);
    // For UUID 7 named "mm", a zero metric scale gives "Device unit 7 'mm': MetricScale is 0".
    if (info.scale == 0.0) throw Exception(Format("Device unit %d '%s': %s is 0", uuid, name, scale_key));
    return info;
}

}  // namespace

std::unique_ptr<TDeviceUnit> TDeviceUnit::FromDescription(const script::TSLNamedCollection& entry) {
    const int64_t uuid = DescriptionInt(entry, "UUID");
    // Checked before the narrowing cast below, so an out-of-range UUID raises instead of wrapping.
    if (uuid < INT32_MIN || uuid > INT32_MAX) throw Exception(Format("Device unit %d: UUID is not a 32-bit integer", uuid));
    std::string name = DescriptionStr(entry, "UnitName");
    // The name is read first so it can appear in column errors. The columns are read imperial,
    // metric, SI, so when several are bad the imperial error is raised.
    TUnitInfo imperial = ReadColumns(entry, uuid, name, "Imperial");
    TUnitInfo metric = ReadColumns(entry, uuid, name, "Metric");
    TUnitInfo si = ReadColumns(entry, uuid, name, "SI");
    return std::make_unique<TDeviceUnit>(static_cast<int32_t>(uuid), std::move(name), std::move(si), std::move(metric),
                                         std::move(imperial));
}

TUnitInfo TDeviceUnit::GetUnitInfo(TUnitSystem system) const {
    switch (system) {
        case TUnitSystem::SI: return si_;
        case TUnitSystem::Metric: return metric_;
        case TUnitSystem::Imperial: return imperial_;
        case TUnitSystem::English: return TUnitInfo{};
    }
    // Reached only for a value outside the enumerators, which also gets the empty record.
    return TUnitInfo{};
}

}  // namespace tarvik::units
