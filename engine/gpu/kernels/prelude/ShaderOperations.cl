// The operations that formulas are written in. They act on all four components; a float argument
// stands for the same value in each. Every comparison with a NaN is false, and some formulas rely
// on which operand that selects.
#pragma once

#include "ShaderFrame.cl"

INLINE float4 Saturate(float4 a) { return clamp(a, 0.0f, 1.0f); }
INLINE float4 Max(float4 a, float4 b) { return a > b ? a : b; }
INLINE float4 Min(float4 a, float4 b) { return a > b ? b : a; }
INLINE float4 IfNegative(float4 test, float4 then, float4 other)
{
    return test < 0.0f ? then : other;
}
INLINE float4 IsLess(float4 a, float4 b) { return a < b ? (float4)(1.0f) : (float4)(0.0f); }
INLINE float4 IsAtLeast(float4 a, float4 b) { return a >= b ? (float4)(1.0f) : (float4)(0.0f); }
INLINE float4 Fraction(float4 a) { return a - floor(a); }
INLINE float4 WithAlpha(float4 colour, float alpha) { return (float4)(colour.xyz, alpha); }

// A sum of two products, so that a weight of exactly 1 or 0 returns `one` or `zero` exactly.
INLINE float4 Blend(float4 weight, float4 one, float4 zero)
{
    return weight * one + (1.0f - weight) * zero;
}

// 0 for a base that is not positive, whatever the exponent. On CPU devices this vector form is ten
// times as fast as a scalar power for each channel.
INLINE float4 Pow(float4 base, float4 exponent)
{
    return base <= 0.0f ? (float4)(0.0f) : native_exp2(exponent * native_log2(base));
}

// -1 where the value is negative, else 1.
INLINE float4 SignOf(float4 a) { return IfNegative(a, -1.0f, 1.0f); }
INLINE float4 SignedPow(float4 base, float4 exponent)
{
    return SignOf(base) * Pow(fabs(base), exponent);
}

// Over R, G and B only.
INLINE float Dot3(float4 a, float4 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
INLINE float Max3(float4 a) { return Max(Max(a.x, a.y), a.z).x; }
INLINE float Min3(float4 a) { return Min(Min(a.x, a.y), a.z).x; }

#define RGB(r, g, b) (float4)(r, g, b, 0.0f)

INLINE float4 Transform(float4 v, float4 row0, float4 row1, float4 row2)
{
    return RGB(Dot3(v, row0), Dot3(v, row1), Dot3(v, row2));
}

// Moves a colour toward its luma (factor below 1) or away from it.
INLINE float4 SaturationAboutLuma(float4 colour, float4 weights, float4 factor)
{
    const float luma = Dot3(colour, weights);
    return (colour - luma) * factor + luma;
}

// Frames arrive as B, G, R, A and are delivered as R, G, B, A.
INLINE float4 FetchFrame(__read_only image2d_t frame, sampler_t sampler, float2 at)
{
    return read_imagef(frame, sampler, at).zyxw;
}

// Some linear samplers read the wrong end of a table at huge coordinates. NaN becomes 0.
INLINE float4 IntoTable(float4 at) { return fmin(fmax(at, 0.0f), 1.0f); }

// Tables are delivered as stored.
INLINE float4 FetchTable(__read_only image2d_t table, sampler_t sampler, float u, float v)
{
    return read_imagef(table, sampler, IntoTable((float4)(u, v, 0.0f, 0.0f)).xy);
}

// floor() of the compilers of CPU devices branches around the cases that a conversion gets wrong;
// here a true comparison is -1. Exact wherever the value converts, as pixels and entries do.
INLINE int2 FloorToInt2(float2 v)
{
    const int2 truncated = convert_int2(v);
    return truncated + (convert_float2(truncated) > v);
}
INLINE int4 FloorToInt4(float4 v)
{
    const int4 truncated = convert_int4(v);
    return truncated + (convert_float4(truncated) > v);
}

#pragma deferred if HX_CUBES_IN_BUFFERS
INLINE float4 Lerp(float4 from, float4 to, float t) { return (to - from) * t + from; }

// What the linear sampler of an image would read, with normalised coordinates and the edges
// clamped: at (k + 0.5) / side an axis gives entry k exactly. The buffer holds the side, then the
// entries, red fastest; the sampler is not used.
INLINE float4 FetchCube(CubeTable cube, sampler_t sampler, float4 at)
{
    const int side = (int)cube[0].x;
    const float4 position = IntoTable(at) * cube[0].x - 0.5f;
    const int4 below = FloorToInt4(position);
    const float4 t = position - convert_float4(below);
    const int4 low = clamp(below, 0, side - 1);
    const int4 high = clamp(below + 1, 0, side - 1);
    const __global float4* near = cube + 1 + low.z * side * side;
    const __global float4* far = cube + 1 + high.z * side * side;
    const int lowRow = low.y * side, highRow = high.y * side;
    const float4 nearLow = Lerp(near[lowRow + low.x], near[lowRow + high.x], t.x);
    const float4 nearHigh = Lerp(near[highRow + low.x], near[highRow + high.x], t.x);
    const float4 farLow = Lerp(far[lowRow + low.x], far[lowRow + high.x], t.x);
    const float4 farHigh = Lerp(far[highRow + low.x], far[highRow + high.x], t.x);
    return Lerp(Lerp(nearLow, nearHigh, t.y), Lerp(farLow, farHigh, t.y), t.z);
}
#pragma deferred else
INLINE float4 FetchCube(CubeTable cube, sampler_t sampler, float4 at)
{
    return read_imagef(cube, sampler, WithAlpha(IntoTable(at), 1.0f));
}
#pragma deferred endif

#define kAlongRow (int2)(1, 0)
#define kAlongColumn (int2)(0, 1)

// The pixel `offset` away from `centre`. Beyond the frame the border pixel repeats.
#pragma deferred if HX_FRAMES_IN_BUFFERS
INLINE float4 ReadFrame(FrameImage frame, float4 centre, int2 offset)
{
    const int2 at = clamp(FloorToInt2(centre.xy) + offset, 0, frame.shape.yz - 1);
    return ReadPixelIndex(frame.pixels, (DevicePixelFormat)frame.shape.w,
                          mul24(at.y, frame.shape.x) + at.x)
        .zyxw;
}
#pragma deferred else
INLINE float4 ReadFrame(FrameImage frame, float4 centre, int2 offset)
{
    return FetchFrame(frame, texSamplerRECT, centre.xy + convert_float2(offset));
}
#pragma deferred endif
