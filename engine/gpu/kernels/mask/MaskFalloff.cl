// The curve across a mask's feather band.
#pragma once

#include "UlGPGPUShaders.cl"

// `ramp` runs from 0 on the outer contour to 1 on the inner. Exponent 0 leaves it straight; the
// weight slides from a slow start (0) to a fast one (1).
INLINE float Falloff(float ramp, float exponent, float weight)
{
    const float power = exponent * 2.0f + 1.0f;
    const float slowStart = Power(ramp, power);
    const float fastStart = 1.0f - Power(1.0f - ramp, power);
    const float share = LERP(saturate(2.0f * weight - 1.0f), saturate(2.0f * weight), ramp);
    return LERP(slowStart, fastStart, share);
}
