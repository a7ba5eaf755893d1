// The wizards made for a master axis only: velocity with acceleration lengths, and conveyor
// synchronisation, whose slave reaches the conveyor's velocity over given distances.
#include <cmath>

#include "curves/wizards.h"
#include "platform/exception.h"

namespace tarvik::curves {

namespace {

// Both wizards raise this when the cam's master length comes out zero or less.
[[noreturn]] void ThrowNoCamLength() { throw Exception("Range Error!\r\rCam Length must be greater than zero!"); }

}  // namespace

void TVALengthPosIncWizard::ValidateOwn() {
    const double vm = P(0);
    stroke_ = {P(1), P(2)};
    La_ = P(3);
    Lc_ = P(4);
    Ld_ = P(5);
    Lm_ = La_ + Lc_ + Ld_;
    // The negated test also rejects a NaN length.
    if (!(Lm_ > 0)) ThrowNoCamLength();
    const double T = Lm_ / vm;
    // D is the length over which the peak slope s/D alone would cover the stroke, with the two
    // ramps counting half. For example, La=10, Lc=20 and Ld=10 give D=30, so a stroke of 30 has
    // peak slope 1 and the slave moves at most at the master's velocity vm.
    D_ = La_ / 2 + Lc_ + Ld_ / 2;
    const double s = stroke_.s();
    SetInfo(0, s);
    SetInfo(1, T);
    SetInfo(2, Lm_);
    // An empty phase has no acceleration.
    SetInfo(3, La_ > 0 ? s * vm * vm / D_ / La_ : 0.0);
    SetInfo(4, vm * s / D_);
    SetInfo(5, Ld_ > 0 ? s * vm * vm / D_ / Ld_ : 0.0);
    SetXLength(Lm_);
    ProposeFromDuration(T);
}

// f is the master position along the cam. The slope rises linearly over La, stays at s/D over Lc
// and falls over Ld, so the three pieces join without a jump in position or slope.
double TVALengthPosIncWizard::SetPointAt(double u) const {
    const double f = Lm_ * u;
    const double s = stroke_.s();
    if (f < La_) return stroke_.x0 + s * f * f / (2 * La_ * D_);
    if (f < La_ + Lc_) return stroke_.x0 + s * La_ / (2 * D_) + s * (f - La_) / D_;
    // Without a deceleration phase the last point is the end itself.
    if (!(Ld_ > 0)) return stroke_.x1;
    return stroke_.x1 - s * (Lm_ - f) * (Lm_ - f) / (2 * Ld_ * D_);
}

void TConvSyncPosIncWizard::ValidateOwn() {
    vm_ = P(0);
    vs_ = P(1);
    stroke_ = {P(2), P(3)};
    Sa_ = P(4);
    Sd_ = P(5);
    const double L = stroke_.L();
    // Sa+Sd equal to the stroke is accepted and leaves no constant phase.
    if (Sa_ + Sd_ > L)
        throw Exception("Range Error!\r\r" + Parameters()[4].Caption + " + " + Parameters()[5].Caption +
                        " has to be less than the desired stroke!");
    const double Sc = L - Sa_ - Sd_;
    // Ramping from 0 to vs at constant acceleration covers vs·t/2, so Sa takes 2·Sa/vs. The master
    // lengths are these times at vm, rounded to whole numbers.
    const double ta = 2 * Sa_ / vs_;
    const double td = 2 * Sd_ / vs_;
    const double tc = Sc / vs_;
    const double T = ta + td + tc;
    const double Lc = std::nearbyint(tc * vm_);
    const double La = std::nearbyint(ta * vm_);
    const double Ld = std::nearbyint(td * vm_);
    Lm_ = std::nearbyint(La + Ld + Lc);
    if (!(Lm_ > 0)) ThrowNoCamLength();
    const double sg = stroke_.sg();
    SetInfo(0, stroke_.s());
    SetInfo(1, T);
    SetInfo(2, Lm_);
    SetInfo(3, La);
    SetInfo(4, Ld);
    SetInfo(5, Sa_ > 0 ? sg * vs_ * vs_ / (2 * Sa_) : 0.0);
    SetInfo(6, Sd_ > 0 ? sg * vs_ * vs_ / (2 * Sd_) : 0.0);
    SetXLength(Lm_);
    ProposeFromDuration(Lm_ / vm_);
}

double TConvSyncPosIncWizard::SetPointAt(double u) const {
    const double f = Lm_ * u;
    const double sg = stroke_.sg();
    // ma and md are the unrounded master lengths of the two ramps. Between them the slope vs/vm
    // makes the slave run at vs while the master runs at vm.
    const double ma = 2 * Sa_ * vm_ / vs_;
    const double md = 2 * Sd_ * vm_ / vs_;
    if (f < ma) return stroke_.x0 + sg * f * f * vs_ * vs_ / (4 * Sa_ * vm_ * vm_);
    if (f < Lm_ - md) return stroke_.x0 + sg * (Sa_ + vs_ * (f - ma) / vm_);
    if (!(Sd_ > 0)) return stroke_.x1;
    return stroke_.x1 - sg * (Lm_ - f) * (Lm_ - f) * vs_ * vs_ / (4 * Sd_ * vm_ * vm_);
}

}  // namespace tarvik::curves
