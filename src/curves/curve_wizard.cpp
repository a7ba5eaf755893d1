/*
 * Builds each wizard from its "WizardTypeArray" entry in the definitions, then turns user texts
 * into checked parameter values and those into setpoints. Create fills the name, parameters, info
 * values, caption and type code. Validate must succeed before CalcSetPoints, because SetPointAt in
 * the derived classes reads the values and the x length that Validate and ValidateOwn leave
 * behind. Unit conversion goes through the device units: texts are in the display unit system,
 * while values and limits are engineering values in SI.
 */
#include "curves/curve_wizard.h"

#include <cmath>

#include "curves/curve.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/dictionary.h"
#include "script/objects/number_text.h"
#include "units/description_keys.h"

namespace tarvik::curves {

using units::DescriptionArray;
using units::DescriptionInt;
using units::DescriptionReal;
using units::DescriptionRecordAt;
using units::DescriptionStr;

namespace {

// The search is linear, and the first entry whose "Name" matches is taken.
const script::TSLNamedCollection& DefinitionOf(const script::TSLObject* definitions, const std::string& name) {
    const auto* root = script::TryCast<script::TSLDictionary>(definitions);
    if (!root) throw Exception("The curve definitions are not a dictionary");
    const script::TSLArray& entries = DescriptionArray(*root, "WizardTypeArray");
    for (int32_t i = 0; i < entries.GetCount(); ++i) {
        const script::TSLNamedCollection& entry = DescriptionRecordAt(entries, i, "WizardTypeArray");
        if (DescriptionStr(entry, "Name") == name) return entry;
    }
    throw Exception("Curve wizard '" + name + "' is not defined in WizardTypeArray");
}

int32_t ParUUIDOf(const script::TSLNamedCollection& entry) {
    const int64_t uuid = DescriptionInt(entry, "ParUUID");
    // Identifiers must fit 16 bits, from 0 to 65535. A value of 70000, for example, is refused.
    if (uuid < 0 || uuid > 65535) throw Exception(Format("ParUUID %d is not a unit identifier", uuid));
    return static_cast<int32_t>(uuid);
}

// Undoes the SI scale and offset to get a raw value, then shows that raw value in the display
// unit, so the limits read in the same unit the user typed.
std::string LimitText(double si_value, const units::TUnitInfo& si, const units::TUnitInfo& shown) {
    return script::FormatGeneral(shown.ToEngineering((si_value - si.offset) / si.scale));
}

}  // namespace

void TCurveWizard::Create(const script::TSLObject* definitions, const std::string& registration_name) {
    // The name is set first and the lists cleared, so a Create that throws leaves a named wizard
    // with no parameters or info values, and its caption and type code unchanged.
    name_ = registration_name;
    parameters_.clear();
    infos_.clear();
    const script::TSLNamedCollection& entry = DefinitionOf(definitions, registration_name);
    std::vector<TWizardPar> parameters;
    const script::TSLArray& pars = DescriptionArray(entry, "Parameters");
    for (int32_t i = 0; i < pars.GetCount(); ++i) {
        const script::TSLNamedCollection& p = DescriptionRecordAt(pars, i, "Parameters");
        // Value starts at the default, so P answers the default before any Validate.
        TWizardPar par{DescriptionStr(p, "Name"),         DescriptionStr(p, "Caption"),     ParUUIDOf(p),
                       DescriptionReal(p, "DefaultValue"), DescriptionReal(p, "DefaultValue"), DescriptionReal(p, "MinValue"),
                       DescriptionReal(p, "MaxValue")};
        parameters.push_back(std::move(par));
    }
    std::vector<TInfoValue> infos;
    const script::TSLArray& user_info = DescriptionArray(entry, "UserInfo");
    for (int32_t i = 0; i < user_info.GetCount(); ++i) {
        const script::TSLNamedCollection& v = DescriptionRecordAt(user_info, i, "UserInfo");
        infos.push_back(TInfoValue{DescriptionStr(v, "Name"), DescriptionStr(v, "Caption"), ParUUIDOf(v), 0.0});
    }
    caption_ = DescriptionStr(entry, "Caption");
    // For example, ID 3 gives 3 × 256 + 1 = 769, so the ID sits in the high byte.
    type_code_ = static_cast<int32_t>(DescriptionInt(entry, "ID") * 256 + 1);
    parameters_ = std::move(parameters);
    infos_ = std::move(infos);
}

std::optional<std::string> TCurveWizard::Validate(const std::vector<std::string>& texts, const TCurveUnits* units,
                                                  units::TUnitSystem system) {
    // A wrong text count is answered as a failure message without reading any text.
    if (texts.size() != parameters_.size())
        return Format("Wizard '%s' takes %d parameters, not %d", name_, static_cast<int>(parameters_.size()),
                      static_cast<int>(texts.size()));
    try {
        for (size_t i = 0; i < parameters_.size(); ++i) {
            TWizardPar& par = parameters_[i];
            const units::TUnitInfo shown = CurveUnitInfo(units, par.ParUUID, system);
            const units::TUnitInfo si = CurveUnitInfo(units, par.ParUUID, units::TUnitSystem::SI);
            // The text is parsed into a raw value by the display unit, then turned into an SI
            // engineering value by the SI unit. That is the form the limits use.
            const double value = si.ToEngineering(shown.TextToRaw(texts[i]));
            if (!std::isfinite(value) || value < par.MinValue || value > par.MaxValue)
                return "Parameter '" + par.Caption + "' out of Range!\r\rMinimal Value: " +
                       LimitText(par.MinValue, si, shown) + " " + shown.caption +
                       "\rMaximal Value: " + LimitText(par.MaxValue, si, shown) + " " + shown.caption + "\r";
            // Each value is stored as soon as it passes, so the values before a failing parameter
            // keep their new values.
            par.Value = value;
        }
        ValidateOwn();
        if (!std::isfinite(x_length_)) ThrowNotAValidCurve();
        for (const TInfoValue& info : infos_)
            if (!std::isfinite(info.Value)) ThrowNotAValidCurve();
    } catch (const Exception& e) {
        return e.Message();
    }
    return std::nullopt;
}

std::vector<std::string> TCurveWizard::DefaultTexts(const TCurveUnits* units, units::TUnitSystem system) const {
    std::vector<std::string> texts;
    for (const TWizardPar& par : parameters_) {
        const units::TUnitInfo si = CurveUnitInfo(units, par.ParUUID, units::TUnitSystem::SI);
        // Goes the reverse way from Validate: the SI default becomes a raw value through the SI
        // unit, then text through the display unit.
        texts.push_back(CurveUnitInfo(units, par.ParUUID, system).RawToText(RawOfEngineering(si, par.DefaultValue)));
    }
    return texts;
}

void TCurveWizard::CalcSetPoints(int n, TCurve& curve) const {
    if (n < kMinSetPoints) throw Exception(std::string(ClassName()) + ".CalcSetPoints: a curve needs at least 2 setpoints");
    std::vector<double> values;
    values.reserve(static_cast<size_t>(n));
    // For example, n = 5 gives u = 0, 0.25, 0.5, 0.75 and 1. The first and last setpoints always
    // sit at the two ends.
    for (int k = 0; k < n; ++k) values.push_back(SetPointAt(static_cast<double>(k) / (n - 1)));
    curve.SetValues(values);
}

double TCurveWizard::P(size_t i) const {
    if (i >= parameters_.size())
        throw Exception(Format("%s: the definition of '%s' has %d parameters, too few", ClassName(), name_,
                               static_cast<int>(parameters_.size())));
    return parameters_[i].Value;
}

void TCurveWizard::SetInfo(size_t i, double value) {
    // An index beyond the defined info values is ignored silently, unlike P.
    if (i < infos_.size()) infos_[i].Value = value;
}

void TCurveWizard::ProposeFromDuration(double duration) {
    // For example, 0.25 gives 251, 2.0 gives 2001 and is capped at 501, and 0 or a negative
    // duration gives at most 1 and is raised to 2. Only NaN raises; an infinite duration is
    // capped.
    const double n = std::nearbyint(duration / 0.001) + 1;
    if (std::isnan(n)) ThrowNotAValidCurve();
    proposed_ = n > kMaxProposedSetPoints ? kMaxProposedSetPoints : n < kMinSetPoints ? kMinSetPoints : static_cast<int>(n);
}

void TCurveWizard::Fail(const std::string& reason) { throw Exception("Range Error!\r\r" + reason); }

double TCurveWizard::SetPointAt(double) const { throw Exception(std::string(ClassName()) + ".CalcSetPoints"); }

}  // namespace tarvik::curves
