// Reading curves from a table, and continuing them outside 0..1.
#pragma once

#include "UlGPGPUShaders.cl"

// Keeps a reciprocal finite where a colour is grey.
#define kRangeFloor 0.0000000001f

INLINE float4 Encode(float4 value) { return Pow(value, kCurveEncodingExponent); }
INLINE float CurveCoordinate(float t) { return t * kCurveScale + kCurveOffset; }

// All four curves of a row at the input t.
INLINE float4 ReadCurves(__read_only image2d_t table, float t, float row)
{
    return FetchTable(table, texSampler2D, CurveCoordinate(t), row);
}

// The three components of t, each through the curve in the same component of the table.
INLINE float4 ReadChannelCurves(__read_only image2d_t table, float4 t, float row)
{
    return RGB(ReadCurves(table, t.x, row).x, ReadCurves(table, t.y, row).y,
               ReadCurves(table, t.z, row).z);
}

// The three components of t through one curve: the one in `component`, which is x, y, z or w.
#define READ_ONE_CURVE(table, t, row, component)                                          \
    RGB(ReadCurves(table, (t).x, row).component, ReadCurves(table, (t).y, row).component, \
        ReadCurves(table, (t).z, row).component)

INLINE float4 ReadCurvesAtLuma(__read_only image2d_t table, float4 colour, float4 weights,
                               float row)
{
    return ReadCurves(table, POWs_(Dot3(colour, weights), kCurveEncodingExponent), row);
}

// `mapped` is what became of the clamped `input`. Above 1 the result follows the line from the
// origin through it; below 0 the line through it that would reach 1 at 1.
INLINE float4 ContinueOutsideUnit(float4 input, float4 mapped)
{
    const float4 excess = input - Saturate(input);
    return IfNegative(input, (1.0f - mapped) * excess + mapped, excess * mapped + mapped);
}

// Per channel: `below` for an input under 0, `above` for one of 1 or more, else `inside`.
INLINE float4 SelectByRange(float4 input, float4 below, float4 inside, float4 above)
{
    return IfNegative(input - 1.0f, IfNegative(input, below, inside), above);
}

// Spreads `colour` over the range that `mapped` spans. The middle channel keeps its place between
// the other two, and with it the hue.
INLINE float4 RespaceKeepingHue(float4 colour, float4 mapped)
{
    const float low = Min3(colour);
    const float mappedLow = Min3(mapped);
    const float ratio = (Max3(mapped) - mappedLow) * recipf(MAXs_(Max3(colour) - low, kRangeFloor));
    return (colour - low) * ratio + mappedLow;
}
