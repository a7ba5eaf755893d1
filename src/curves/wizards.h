// The wizard classes and the order they are registered in. Time wizards have time on the x
// axis; position-increment wizards the increments of a master axis, so that a slave follows it.
#pragma once

#include <memory>
#include <span>

#include "curves/curve_wizard.h"

namespace tarvik::curves {

// One row of the registration table: a name and the factory that makes its wizard.
struct TWizardClass {
    const char* name;  // the registration name, the "Name" of its definition
    std::unique_ptr<TCurveWizard> (*make)();
};

// The fourteen registered wizards, in registration order.
std::span<const TWizardClass> WizardClasses();

// The motion between two positions that the sine, minimum-jerk and point-to-point wizards share.
struct TStroke {
    double x0 = 0.0;
    double x1 = 0.0;
    double s() const { return x1 - x0; }
    // The stroke's length, |x1 − x0|.
    double L() const;
    // Answers −1, 0 or 1 by the stroke's direction; for example, x0=5 and x1=2 give −1.
    double sg() const;
};

class TSineWizard : public TCurveWizard {
public:
    const char* ClassName() const override { return "TSineWizard"; }
    // Each class here answers its own code, and no two of them share one.
    int32_t ClassTypeCode() const override { return 769; }

protected:
    void ValidateOwn() override;
    double SetPointAt(double u) const override;
    // Info values from index `first`: stroke, peak velocity, peak acceleration.
    void SetSineInfo(size_t first, double duration);
    // Protected so that TSinPosIncWizard can fill it in its own ValidateOwn while reusing this
    // class's SetPointAt.
    TStroke stroke_;
};

// Only the parameters and the x axis differ here. Master velocity and length come first, the x
// length is the master length, and the sine shape is inherited.
class TSinPosIncWizard final : public TSineWizard {
public:
    const char* ClassName() const override { return "TSinPosIncWizard"; }
    int32_t ClassTypeCode() const override { return 4865; }

protected:
    void ValidateOwn() override;
};

class TPToPWizard final : public TCurveWizard {
public:
    const char* ClassName() const override { return "TPToPWizard"; }
    int32_t ClassTypeCode() const override { return 1025; }

protected:
    void ValidateOwn() override;
    double SetPointAt(double u) const override;

private:
    TStroke stroke_;
    // Set by ValidateOwn for SetPointAt: the limits v_, a_ and d_, the ramp distance sa_, its time
    // ta_, the constant-velocity time tc_ and the total T_.
    double v_ = 0, a_ = 0, d_ = 0, sa_ = 0, ta_ = 0, tc_ = 0, T_ = 0;
};

class TMinJerkWizard : public TCurveWizard {
public:
    const char* ClassName() const override { return "TMinJerkWizard"; }
    int32_t ClassTypeCode() const override { return 1281; }

protected:
    void ValidateOwn() override;
    double SetPointAt(double u) const override;
    void SetMinJerkInfo(size_t first, double duration);
    // Protected for TMinJerkPosIncWizard, which fills it and keeps the inherited SetPointAt.
    TStroke stroke_;
};

class TMinJerkPosIncWizard final : public TMinJerkWizard {
public:
    const char* ClassName() const override { return "TMinJerkPosIncWizard"; }
    int32_t ClassTypeCode() const override { return 5377; }

protected:
    void ValidateOwn() override;
};

class TLimitJerkWizard final : public TCurveWizard {
public:
    const char* ClassName() const override { return "TLimitJerkWizard"; }
    int32_t ClassTypeCode() const override { return 1793; }

protected:
    void ValidateOwn() override;
    double SetPointAt(double u) const override;

private:
    // Unsigned distance from x0 at time t; SetPointAt applies the direction.
    double Travel(double t) const;
    TStroke stroke_;
    // The result of ValidateOwn: the limits a_, d_ and j_, the reached velocity V_, the ramp
    // distance sa_ and the cruise distance sc_.
    double a_ = 0, d_ = 0, j_ = 0, V_ = 0, sa_ = 0, sc_ = 0;
    // Phase boundaries in time, ascending from 0 to the total T_.
    double t1_ = 0, t2_ = 0, t3_ = 0, t4_ = 0, t5_ = 0, t6_ = 0, T_ = 0;
};

class TStandstillWizard : public TCurveWizard {
public:
    const char* ClassName() const override { return "TStandstillWizard"; }
    int32_t ClassTypeCode() const override { return 513; }

protected:
    void ValidateOwn() override;
    // Every setpoint is the same position, whatever u is.
    double SetPointAt(double) const override { return position_; }
    // Protected so that TStandstillPosIncWizard sets it too.
    double position_ = 0.0;
};

class TStandstillPosIncWizard final : public TStandstillWizard {
public:
    const char* ClassName() const override { return "TStandstillPosIncWizard"; }
    int32_t ClassTypeCode() const override { return 4609; }

protected:
    void ValidateOwn() override;
};

// Manual and from-file curves: the x length only, setpoints 0 until edited or read.
class TManualWizard : public TCurveWizard {
public:
    const char* ClassName() const override { return "TManualWizard"; }
    int32_t ClassTypeCode() const override { return 257; }

protected:
    void ValidateOwn() override;
    double SetPointAt(double) const override { return 0.0; }
};

// Keeps TManualWizard's validation and zero setpoints, differing only in name and code.
class TManualPosIncWizard final : public TManualWizard {
public:
    const char* ClassName() const override { return "TManualPosIncWizard"; }
    int32_t ClassTypeCode() const override { return 4353; }
};

class TVALengthPosIncWizard final : public TCurveWizard {
public:
    const char* ClassName() const override { return "TVALengthPosIncWizard"; }
    int32_t ClassTypeCode() const override { return 5121; }

protected:
    void ValidateOwn() override;
    double SetPointAt(double u) const override;

private:
    TStroke stroke_;
    // The master lengths of the acceleration, constant and deceleration phases, their sum Lm_, and
    // D_ = La_/2 + Lc_ + Ld_/2.
    double La_ = 0, Lc_ = 0, Ld_ = 0, Lm_ = 0, D_ = 0;
};

class TConvSyncPosIncWizard final : public TCurveWizard {
public:
    const char* ClassName() const override { return "TConvSyncPosIncWizard"; }
    int32_t ClassTypeCode() const override { return 5633; }

protected:
    void ValidateOwn() override;
    double SetPointAt(double u) const override;

private:
    TStroke stroke_;
    // The master velocity vm_, the conveyor velocity vs_, the slave distances Sa_ and Sd_ to reach
    // and leave that velocity, and the rounded cam length Lm_.
    double vm_ = 0, vs_ = 0, Sa_ = 0, Sd_ = 0, Lm_ = 0;
};

}  // namespace tarvik::curves
