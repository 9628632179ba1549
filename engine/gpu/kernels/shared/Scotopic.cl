// The luminance that the eye sees at night.
#pragma once

#include "UlGPGPUShaders.cl"

#define XCoeffs RGB(0.5149f, 0.3244f, 0.1607f)
#define YCoeffs RGB(0.2654f, 0.6704f, 0.0642f)
#define ZCoeffs RGB(0.0248f, 0.1248f, 0.8504f)

// `least` bounds X, Y and Z from below; its X must be positive.
INLINE float ScotopicLuminance(float4 colour, float4 least)
{
    const float4 xyz = Max(Transform(colour, XCoeffs, YCoeffs, ZCoeffs), least);
    return (((xyz.y + xyz.z) * recipf(xyz.x) + 1.0f) * 1.33f - 1.68f) * xyz.y;
}
