/*
 * Holds the registration table that pairs each wizard name with a factory. It also holds the
 * stroke helpers and the validation of the wizards whose setpoints are constant: standstill,
 * manual and from file.
 */
#include "curves/wizards.h"

#include <cmath>

namespace tarvik::curves {

namespace {

template <class T>
std::unique_ptr<TCurveWizard> Make() {
    return std::make_unique<T>();
}

// Several names share a class: FromFileTime, ManualTime and FromFileInc all make a TManualWizard.
constexpr TWizardClass kWizardClasses[]{
    {"SinPosTime", &Make<TSineWizard>},
    {"VAPosTime", &Make<TPToPWizard>},
    {"MinJerkPosTime", &Make<TMinJerkWizard>},
    {"LimitJerkPosTime", &Make<TLimitJerkWizard>},
    {"StandstillPosTime", &Make<TStandstillWizard>},
    {"FromFileTime", &Make<TManualWizard>},
    {"ManualTime", &Make<TManualWizard>},
    {"SinPosInc", &Make<TSinPosIncWizard>},
    {"MinJerkPosInc", &Make<TMinJerkPosIncWizard>},
    {"StandstillPosInc", &Make<TStandstillPosIncWizard>},
    {"VALengthPosInc", &Make<TVALengthPosIncWizard>},
    {"ConvSyncPosInc", &Make<TConvSyncPosIncWizard>},
    {"FromFileInc", &Make<TManualWizard>},
    {"ManualInc", &Make<TManualPosIncWizard>},
};

}  // namespace

std::span<const TWizardClass> WizardClasses() { return kWizardClasses; }

double TStroke::L() const { return std::fabs(s()); }

double TStroke::sg() const { return s() > 0 ? 1.0 : s() < 0 ? -1.0 : 0.0; }

void TStandstillWizard::ValidateOwn() {
    SetXLength(P(0));
    position_ = P(1);
    // A constant curve proposes only the minimum count of setpoints.
    ProposeFixed(kMinSetPoints);
}

void TStandstillPosIncWizard::ValidateOwn() {
    const double vm = P(0);
    const double Lm = P(1);
    position_ = P(2);
    // Info 0 is the time the master takes for Lm at vm.
    SetInfo(0, Lm / vm);
    SetXLength(Lm);
    ProposeFixed(kMinSetPoints);
}

void TManualWizard::ValidateOwn() {
    SetXLength(P(0));
    ProposeFixed(kMinSetPoints);
}

}  // namespace tarvik::curves
