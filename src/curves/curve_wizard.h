// TCurveWizard: turns a handful of motion parameters into the setpoints of a curve. The base
// holds what every wizard has (parameters and info values from the definition file, x length,
// proposed number of setpoints) and the common part of Validate; each wizard class adds its own
// checks, info values and setpoint formula.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "curves/curve_units.h"
#include "script/objects/object.h"
#include "units/unit_system.h"

namespace tarvik::curves {

class TCurve;

struct TWizardPar {
    std::string Name;
    std::string Caption;
    int32_t ParUUID = 0;
    double Value = 0.0;  // engineering value in unit system 0, as every limit
    double DefaultValue = 0.0;
    double MinValue = 0.0;
    double MaxValue = 0.0;
};

struct TInfoValue {
    std::string Name;
    std::string Caption;
    int32_t ParUUID = 0;
    double Value = 0.0;
};

// Every wizard proposes at most this many setpoints, and at least 2.
inline constexpr int kMaxProposedSetPoints = 501;
inline constexpr int kMinSetPoints = 2;

class TCurveWizard {
public:
    virtual ~TCurveWizard() = default;
    virtual const char* ClassName() const = 0;
    // The type code the class stands for: the definition's "ID" × 256 + 1.
    virtual int32_t ClassTypeCode() const = 0;

    // Takes the "WizardTypeArray" entry of the definitions whose "Name" is the registration
    // name; raises when there is none or it is of the wrong shape, leaving the wizard without
    // parameters.
    void Create(const script::TSLObject* definitions, const std::string& registration_name);

    const std::string& Name() const noexcept { return name_; }
    const std::string& Caption() const noexcept { return caption_; }
    int32_t TypeCode() const noexcept { return type_code_; }
    const std::vector<TWizardPar>& Parameters() const noexcept { return parameters_; }
    const std::vector<TInfoValue>& InfoValues() const noexcept { return infos_; }
    int ParameterCount() const noexcept { return static_cast<int>(parameters_.size()); }
    int InfoCount() const noexcept { return static_cast<int>(infos_.size()); }
    // Engineering value of the x axis and the proposal, as the last Validate left them.
    double XLength() const noexcept { return x_length_; }
    int ProposedCount() const noexcept { return proposed_; }
    // "FromFile...": the curve takes its setpoints from a text file.
    bool TakesFile() const noexcept { return caption_ == "FromFile..."; }

    // Reads one text per parameter in the display format of the parameter's unit in `system`,
    // checks the limits, then the wizard's own checks; computes the info values, x length and
    // proposal. Answers the failure text, nullopt when the curve can be made. The values read
    // before a failure stay.
    std::optional<std::string> Validate(const std::vector<std::string>& texts, const TCurveUnits* units,
                                        units::TUnitSystem system);
    // The parameters' default values, as texts for Validate in `system`.
    std::vector<std::string> DefaultTexts(const TCurveUnits* units, units::TUnitSystem system) const;

    // Clears the curve's setpoints and appends n of them, k at k / (n - 1) of the x length.
    void CalcSetPoints(int n, TCurve& curve) const;

protected:
    // Parameter i's value; raises when the definition has fewer parameters than the class reads.
    double P(size_t i) const;
    void SetInfo(size_t i, double value);
    void SetXLength(double x) { x_length_ = x; }
    // round(T / 0.001) + 1 within 2 … 501.
    void ProposeFromDuration(double duration);
    void ProposeFixed(int count) { proposed_ = count; }
    [[noreturn]] static void Fail(const std::string& reason);

    // The wizard's own part of Validate: raises its failure, else sets info values, x length and
    // proposal.
    virtual void ValidateOwn() = 0;
    // The engineering setpoint at u = k / (n - 1); the base raises "<class>.CalcSetPoints".
    virtual double SetPointAt(double u) const;

private:
    std::string name_;
    std::string caption_;
    int32_t type_code_ = 0;
    std::vector<TWizardPar> parameters_;
    std::vector<TInfoValue> infos_;
    double x_length_ = 0.0;
    int proposed_ = kMinSetPoints;
};

}  // namespace tarvik::curves
