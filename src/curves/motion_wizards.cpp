// The wizards that move between two positions in a given time or over a given master length:
// sine, point to point with velocity and acceleration, minimum jerk and limited jerk.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "curves/wizards.h"
#include "platform/exception.h"

namespace tarvik::curves {

namespace {

using std::numbers::pi;

// Checked first by the wizards that compute a motion over the stroke.
void CheckStroke(const TStroke& stroke) {
    // The positions are compared exactly, so any nonzero difference passes.
    if (stroke.x0 == stroke.x1) throw Exception("Range Error!\r\rStroke must not be zero!");
}

}  // namespace

void TSineWizard::SetSineInfo(size_t first, double duration) {
    // This is the peak velocity of x0 + s/2·(1 − cos(π·t/T)) and keeps the sign of s. The peak
    // acceleration is |v|·π/T; for example, s=2 and T=1 give v=π and an acceleration of π².
    const double v = stroke_.s() * pi / (2 * duration);
    SetInfo(first, stroke_.s());
    SetInfo(first + 1, v);
    SetInfo(first + 2, std::fabs(v) * pi / duration);
}

void TSineWizard::ValidateOwn() {
    const double T = P(0);
    stroke_ = {P(1), P(2)};
    SetSineInfo(0, T);
    SetXLength(T);
    ProposeFromDuration(T);
}

double TSineWizard::SetPointAt(double u) const {
    // sin(πu − π/2) equals −cos(πu), so u=0 gives x0, u=0.5 gives the middle and u=1 gives x1.
    return stroke_.x0 + stroke_.s() / 2 * (std::sin(pi * u - pi / 2) + 1);
}

// The duration is the time the master takes for Lm at velocity vm. Info 0 holds it, so the sine
// info starts at index 1. The x axis is the master length, while the shape comes from
// TSineWizard's SetPointAt.
void TSinPosIncWizard::ValidateOwn() {
    const double vm = P(0);
    const double Lm = P(1);
    const double T = Lm / vm;
    stroke_ = {P(2), P(3)};
    SetInfo(0, T);
    SetSineInfo(1, T);
    SetXLength(Lm);
    ProposeFromDuration(T);
}

void TPToPWizard::ValidateOwn() {
    stroke_ = {P(0), P(1)};
    v_ = P(2);
    a_ = P(3);
    d_ = P(4);
    CheckStroke(stroke_);
    const double L = stroke_.L();
    // sa_ and sd are the distances needed to reach v from rest at a and to stop from v at d.
    sa_ = v_ * v_ / (2 * a_);
    const double sd = v_ * v_ / (2 * d_);
    double vp = 0;
    // Here the ramps fill the stroke. For example, L=2, v=2 and a=d=1 give sa+sd=4, so the peak is
    // √(2·1·2/2)=√2, T=√8≈2.83 and ta=√2, half of T.
    if (sa_ + sd >= L) {
        // No constant phase: the peak velocity stays below v.
        vp = stroke_.sg() * std::sqrt(2 * a_ * L / (a_ / d_ + 1));
        T_ = std::sqrt(2 * L * (a_ / d_ + 1) / a_);
        ta_ = std::sqrt(2 * L / (a_ * (a_ / d_ + 1)));
        tc_ = 0;
    } else {
        // Example: L=10, v=2 and a=d=1 give sa=sd=2, ta=2, tc=(10−4)/2=3 and T=2+2+3=7.
        vp = stroke_.sg() * v_;
        ta_ = v_ / a_;
        tc_ = (L - sa_ - sd) / v_;
        T_ = ta_ + v_ / d_ + tc_;
    }
    SetInfo(0, T_);
    SetInfo(1, stroke_.s());
    SetInfo(2, vp);
    SetXLength(T_);
    ProposeFromDuration(T_);
}

double TPToPWizard::SetPointAt(double u) const {
    // u from 0 to 1 scales to the time t. When tc_ is 0 the middle branch never runs, and the last
    // phase is measured back from x1 at T.
    const double t = T_ * u;
    const double sg = stroke_.sg();
    if (t < ta_) return stroke_.x0 + sg * a_ * t * t / 2;
    if (t < ta_ + tc_) return stroke_.x0 + sg * (sa_ + v_ * (t - ta_));
    return stroke_.x1 - sg * d_ * (T_ - t) * (T_ - t) / 2;
}

void TMinJerkWizard::SetMinJerkInfo(size_t first, double duration) {
    const double L = stroke_.L();
    SetInfo(first, stroke_.s());
    // With T=4 and s=8 the info reads velocity 4, acceleration 4 and jerk 4. These match the J, A
    // and mid-stroke velocity 2L/P that SetPointAt uses.
    SetInfo(first + 1, 2 * stroke_.s() / duration);
    SetInfo(first + 2, 8 * L / (duration * duration));
    SetInfo(first + 3, 32 * L / (duration * duration * duration));
}

void TMinJerkWizard::ValidateOwn() {
    const double T = P(0);
    stroke_ = {P(1), P(2)};
    SetMinJerkInfo(0, T);
    SetXLength(T);
    ProposeFromDuration(T);
}

double TMinJerkWizard::SetPointAt(double u) const {
    // Four quarters of constant jerk over the profile length (the time, or the master length).
    const double P = XLength();
    const double q = P * u;
    const double L = stroke_.L();
    const double sg = stroke_.sg();
    const double J = 32 * L / (P * P * P);
    const double A = 8 * L / (P * P);
    // This is the second quarter, with b measured past P/4. It starts at L/12 with velocity L/P
    // and acceleration A under jerk −J, and reaches L/2 at b=P/4, where the mirrored third quarter
    // starts.
    const auto middle = [&](double b) { return L / 12 + (L / P) * b + A * b * b / 2 - J * b * b * b / 6; };
    // In the first quarter, J·(P/4)³/6 comes to L/12, which is where middle starts.
    if (q < P / 4) return stroke_.x0 + sg * J * q * q * q / 6;
    if (q < P / 2) return stroke_.x0 + sg * middle(q - P / 4);
    if (q < 3 * P / 4) return stroke_.x1 - sg * middle(3 * P / 4 - q);
    return stroke_.x1 - sg * J * (P - q) * (P - q) * (P - q) / 6;
}

// Like TSinPosIncWizard, the time at master velocity vm goes to info 0 and the x axis is the
// master length Lm, which SetPointAt reads as its profile length.
void TMinJerkPosIncWizard::ValidateOwn() {
    const double vm = P(0);
    const double Lm = P(1);
    const double T = Lm / vm;
    stroke_ = {P(2), P(3)};
    SetInfo(0, T);
    SetMinJerkInfo(1, T);
    SetXLength(Lm);
    ProposeFromDuration(T);
}

void TLimitJerkWizard::ValidateOwn() {
    stroke_ = {P(0), P(1)};
    const double vmax = P(2);
    a_ = P(3);
    d_ = P(4);
    j_ = P(5);
    CheckStroke(stroke_);
    const double L = stroke_.L();
    const double j = j_;
    const double amin = std::min(a_, d_);
    const double amax = std::max(a_, d_);
    // The highest velocity the stroke allows: both ramps pure jerk, one ramp reaching its
    // acceleration limit, or both.
    const double vJ = std::pow(j * j * L / 2, 2.0 / 3.0) / j;
    const double rootA = std::sqrt(amin * amin + 4 * std::numbers::sqrt2 * j * std::sqrt(L * amin)) - amin;
    const double vA = rootA * rootA / (4 * j);
    const double vB = (std::sqrt((8 * j * j * L + amin * amin * amax + amax * amax * amin) * amin * amax * (amin + amax)) -
                       amax * amax * amin - amin * amin * amax) /
                      (2 * j * (amin + amax));
    // The first case whose peak acceleration √(j·V) stays within its limit wins: vJ when below
    // amin²/j, otherwise vA when below amax²/j, otherwise vB.
    const double vr = vJ < amin * amin / j ? vJ : vA < amax * amax / j ? vA : vB;
    V_ = std::min(vr, vmax);
    const auto ramp = [&](double acc) {
        // This is the distance from rest to V_. With pure jerk it is V^1.5/√j when acc²/j exceeds
        // V_. Otherwise it is V²/(2·acc) + acc·V/(2j), including a stretch of constant
        // acceleration.
        return acc * acc / j > V_ ? std::pow(j * V_, 1.5) / (j * j) : (V_ * V_ * j + acc * acc * V_) / (2 * j * acc);
    };
    sa_ = ramp(a_);
    const double sd = ramp(d_);
    // Rounding may leave the ramps a hair longer than the stroke: no negative constant phase.
    sc_ = vmax > vr ? 0.0 : std::max(0.0, L - sa_ - sd);
    // These are the peak acceleration and deceleration actually reached, e.g. √(1·4)=2 in the
    // example above.
    const double Ap = std::min(std::sqrt(j * V_), a_);
    const double Dp = std::min(std::sqrt(j * V_), d_);
    // Jerk runs until t1, constant acceleration until t2, and jerk down until t3 at V_. The cruise
    // lasts until t4, then the same steps follow for deceleration up to T_. The example gives
    // t1=t2=2, t3=t4=4, t5=t6=6 and T=8.
    t1_ = Ap / j;
    t2_ = V_ / Ap;
    t3_ = V_ / Ap + Ap / j;
    t4_ = t3_ + sc_ / V_;
    t5_ = t4_ + Dp / j;
    t6_ = t4_ + V_ / Dp;
    T_ = t6_ + Dp / j;
    SetInfo(0, T_);
    SetInfo(1, stroke_.s());
    SetInfo(2, stroke_.sg() * V_);
    SetInfo(3, Ap);
    SetInfo(4, Dp);
    SetXLength(T_);
    ProposeFromDuration(T_);
}

// Returns the unsigned distance from the start at time t, phase by phase along t1_ to T_, ending
// at L.
double TLimitJerkWizard::Travel(double t) const {
    const double j = j_;
    const double L = stroke_.L();
    if (t < t1_) return j * t * t * t / 6;
    if (t < t2_) return j * t1_ * t1_ * t1_ / 6 + (j * t1_ * t1_ / 2) * (t - t1_) + a_ * (t - t1_) * (t - t1_) / 2;
    // This phase is measured back from t3_, where the ramp ends at distance sa_ and velocity V_.
    if (t < t3_) return sa_ - V_ * (t3_ - t) + j * std::pow(t3_ - t, 3) / 6;
    if (t < t4_) return sa_ + V_ * (t - t3_);
    if (t < t5_) return sa_ + sc_ + V_ * (t - t4_) - j * std::pow(t - t4_, 3) / 6;
    if (t < t6_) {
        const double E = sa_ + sc_ + V_ * (t5_ - t4_) - j * std::pow(t5_ - t4_, 3) / 6;
        return E + (V_ - j * (T_ - t6_) * (T_ - t6_) / 2) * (t - t5_) - d_ * (t - t5_) * (t - t5_) / 2;
    }
    // The last phase is measured back from T_, so the travel ends exactly at L.
    return L - j * std::pow(T_ - t, 3) / 6;
}

// u from 0 to 1 scales to the time, and sg turns the travel toward x1.
double TLimitJerkWizard::SetPointAt(double u) const { return stroke_.x0 + stroke_.sg() * Travel(T_ * u); }

}  // namespace tarvik::curves
