// Hue, lightness and saturation, and the key that selects a range of them.
#pragma once

#include "Curves.cl"

#define kSixthTurn 0.1666666667f
#define kGreenHue 0.3333333333f
#define kBlueHue 0.6666666667f

// The hexcone hue in turns, -1/6 to 5/6 for colours in range. `minuend` is the colour, clamped or
// not as the caller wants it in the differences. Ties go to green, then red.
INLINE float UnwrappedHue(float4 colour, float4 minuend)
{
    const float high = saturate(Max3(colour));
    const float chroma = MAXs_(high - saturate(Min3(colour)), kRangeFloor);
    const float4 hues = (minuend.yzxw - Saturate(colour).zxyw) * recipf(chroma) * kSixthTurn +
                        RGB(0.0f, kGreenHue, kBlueHue);
    return CMPs_(colour.y - high, CMPs_(colour.x - high, hues.z, hues.x), hues.y);
}

INLINE float Hue(float4 colour) { return FRCs_(UnwrappedHue(colour, colour)); }

// Hue, lightness and saturation in x, y and z. The saturation of black is infinite, which a table
// read takes as its last entry.
INLINE float4 ToHls(float4 colour)
{
    const float kJustOverTwo = 2.000001f;
    const float high = saturate(Max3(colour));
    const float low = saturate(Min3(colour));
    const float sum = high + low;
    const float lightness = sum * 0.5f;
    const float span = lightness > 0.5f ? kJustOverTwo - sum : sum;
    return RGB(Hue(colour), lightness, recipf(span) * MAXs_(high - low, kRangeFloor));
}

// `table` holds the weights of hue, lightness and saturation in x, y and z.
INLINE float HlsKey(float4 colour, __read_only image2d_t table, float invert)
{
    const float4 weights = ReadChannelCurves(table, ToHls(colour), kFirstOfFourRows);
    const float key = weights.x * weights.y * weights.z;
    return Blend(invert, 1.0f - key, key).x;
}
