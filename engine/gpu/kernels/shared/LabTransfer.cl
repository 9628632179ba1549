// Colour transfer by gain and offset in Reinhard's l-alpha-beta space.
#pragma once

#include "UlGPGPUShaders.cl"

// Inverses of each other to four decimals only, so a neutral setting shifts colours by up to 0.007.
// Existing matches were made with these values.
#define RGBtoLMS_r0 RGB(0.3811f, 0.5783f, 0.0402f)
#define RGBtoLMS_r1 RGB(0.1967f, 0.7244f, 0.0782f)
#define RGBtoLMS_r2 RGB(0.0241f, 0.1288f, 0.8444f)
#define LMStoRGB_r0 RGB(4.4679f, -3.5873f, 0.1193f)
#define LMStoRGB_r1 RGB(-1.2186f, 2.3809f, -0.1624f)
#define LMStoRGB_r2 RGB(0.0497f, -0.2439f, 1.2045f)

// 1/sqrt(3), 1/sqrt(6), 1/sqrt(2).
#define kLabScale RGB(0.5773502691896f, 0.408248290463863f, 0.7071067811865475f)
#define kLog10Of2 0.30102999566398f

// Branch flag.
enum { kThreeBands };

// The cone responses are raised by 1, which gives black a logarithm.
INLINE float4 ToLab(float4 colour)
{
    const float4 cones = Transform(Saturate(colour), RGBtoLMS_r0, RGBtoLMS_r1, RGBtoLMS_r2) + 1.0f;
    const float4 c = native_log2(cones) * kLog10Of2;
    return RGB(c.x + c.y + c.z, c.x + c.y - 2.0f * c.z, c.x - c.y) * kLabScale;
}

INLINE float4 FromLab(float4 lab)
{
    const float4 r = lab * kLabScale;
    const float4 cones = Pow(10.0f, RGB(r.x + r.y + r.z, r.x + r.y - r.z, r.x - 2.0f * r.y)) - 1.0f;
    return Saturate(Transform(cones, LMStoRGB_r0, LMStoRGB_r1, LMStoRGB_r2));
}

// Passes from `low` at level 0 through `mid` at 0.5 to `high` at 1.
INLINE float4 BlendBands(float level, float4 low, float4 mid, float4 high)
{
    const float lowWeight = saturate(1.0f - 2.0f * level);
    const float highWeight = saturate(2.0f * level - 1.0f);
    return lowWeight * low + saturate(1.0f - lowWeight - highWeight) * mid + highWeight * high;
}
