// The derived quantities of a recording.
#include "scope/recording_timing.h"

#include <cmath>
#include <limits>

#include "platform/exception.h"

namespace tarvik::scope {

namespace {

// round() with ties to even, refused when the result is no 32-bit integer.
int32_t RoundToInt32(double x, const char* message) {
    const double r = std::nearbyint(x);
    if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max()))
        throw Exception(message);
    return static_cast<int32_t>(r);
}

}  // namespace

TRecordingTiming ComputeRecordingTiming(const TGeneralSettings& s) {
    if (!(s.IncrTime > 0.0) || !std::isfinite(s.IncrTime)) throw Exception("Invalid base sample period");
    if (s.NrOfSamples < 2) throw Exception("Invalid number of samples");
    constexpr const char* kBadTime = "Invalid recording time";
    const double intervals = static_cast<double>(s.NrOfSamples) - 1.0;
    TRecordingTiming t;
    t.timeDivider = RoundToInt32(s.RecTime / (intervals * s.IncrTime), kBadTime);
    // A recording time of 0 or less still records, as fast as the controller can.
    if (t.timeDivider < 1) t.timeDivider = 1;
    t.recTime = intervals * s.IncrTime * t.timeDivider;
    t.sampleTime = t.timeDivider * s.IncrTime;
    if (s.Pretrigger)
        t.pretriggerTime = t.sampleTime * std::nearbyint(static_cast<double>(s.PretValue) * s.NrOfSamples / 100.0);
    if (s.Delay) t.delayTime = RoundToInt32(s.DelValue / t.sampleTime, kBadTime) * t.sampleTime;
    t.triggerOffset = RoundToInt32((t.delayTime - t.pretriggerTime) / t.sampleTime, kBadTime);
    return t;
}

TRecordingTiming PrepareRecording(TGeneralSettings& copy) {
    const TRecordingTiming t = ComputeRecordingTiming(copy);
    copy.TimeDivider = t.timeDivider;
    copy.RecTime = t.recTime;
    return t;
}

}  // namespace tarvik::scope
