// The curve that the basic correction's five tone controls give a gamma-encoded grey ramp.
#pragma once

#include <span>

namespace Kestrine {

inline constexpr size_t kToneCurveSize = 256;

/// The controls are in the panel's units, neutral at 0: exposure within ±5, the others within ±100.
void BuildToneCurve(double exposure, double highlights, double shadows, double whites,
                    double blacks, std::span<float, kToneCurveSize> curve);

} // namespace Kestrine
