// The quantities a recording is made with, derived from the settings when it starts: the time
// divider, the achievable recording time, the sample time, and the trigger offset in samples.
// Rounding is to the nearest integer with ties to even.
#pragma once

#include <cstdint>

#include "scope/general_settings.h"

namespace tarvik::scope {

struct TRecordingTiming {
    int32_t timeDivider = 1;     // round(RecTime / ((NrOfSamples - 1) x IncrTime)), at least 1
    double recTime = 0.0;        // (NrOfSamples - 1) x IncrTime x timeDivider
    double sampleTime = 0.0;     // timeDivider x IncrTime
    double pretriggerTime = 0.0; // sampleTime x round(PretValue x NrOfSamples / 100), when set
    double delayTime = 0.0;      // round(DelValue / sampleTime) x sampleTime, when set
    int32_t triggerOffset = 0;   // round((delayTime - pretriggerTime) / sampleTime)
};

// Raises "Invalid base sample period" when IncrTime is not a positive number, "Invalid number of
// samples" for fewer than 2 samples, and "Invalid recording time" when the recording time or
// the delay is not a number or needs a divider or offset beyond 32 bits: so nothing divides by
// zero and no conversion overflows.
TRecordingTiming ComputeRecordingTiming(const TGeneralSettings& settings);

// For the copy a recording is made from: TimeDivider and the achievable RecTime replace the
// requested ones. Answers the timing; raises as ComputeRecordingTiming, leaving the copy as it was.
TRecordingTiming PrepareRecording(TGeneralSettings& copy);

}  // namespace tarvik::scope
