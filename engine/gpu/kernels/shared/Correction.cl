// Stages that the basic correction, the look adjustments and the colour wheels have in common.
#pragma once

#include "Curves.cl"

#define kSpecularStart 0.8f
#define kSpecularRampSlope 5.0f
#define kSpecularPivotRise 0.1f

// Bends highlights about a pivot. `input` is the colour before its tone curve; the effect fades in
// as that goes from 0.8 to 1.
INLINE float4 RollOffSpecular(float4 colour, float4 input, float4 slope, float4 pivotScale)
{
    const float4 weight = Saturate((input - kSpecularStart) * kSpecularRampSlope);
    const float4 pivot = (weight * kSpecularPivotRise + kSpecularStart) * pivotScale;
    return Blend(weight, (colour - pivot) * slope + pivot, colour);
}

// 0 for grey, 1 when a channel touches 0 or 1. It indexes the table of the saturation boost.
INLINE float GamutRatio(float4 colour, float4 lumaWeights)
{
    const float luma = Dot3(colour, lumaWeights);
    const float4 chroma = colour - luma;
    const float4 headroom = IfNegative(chroma, luma, 1.0f - luma);
    return Max3(fabs(chroma) * native_recip(Max(headroom, kRangeFloor)));
}

// A curve per channel with a straight line on either side.
typedef struct
{
    float4 minGain, minOffset, maxGain, maxOffset;
    float4 prePostScale, specular, specularPivotScale; // high dynamic range only
} ColourWheels;

INLINE float4 ApplyWheels(float4 colour, ColourWheels wheels, bool hdr, __read_only image2d_t table,
                          float row)
{
    const float4 v = hdr ? colour * wheels.prePostScale.x : colour;
    const float4 curved = SelectByRange(v, v * wheels.minGain + wheels.minOffset,
                                        ReadChannelCurves(table, Encode(v), row),
                                        v * wheels.maxGain + wheels.maxOffset);
    if (!hdr)
        return curved;
    return RollOffSpecular(curved, v, wheels.specular, wheels.specularPivotScale) *
           wheels.prePostScale.y;
}
