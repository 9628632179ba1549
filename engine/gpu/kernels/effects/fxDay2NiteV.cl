// Day for night, second pass: finishes both blurs, tints their combination, and lets the colours of
// the chain's input show where it is bright.
#include "Convolution.cl"

#define kQuarterRec601Luma RGB(0.07475f, 0.14675f, 0.0285f)

// The larger of the two, unless the first exceeds the second by more than 1.
INLINE float Combine(float first, float second)
{
    const float difference = first - second;
    const float weight = saturate(recipf(difference) * POWs_(MAXs_(difference, 0.001f), 0.8f));
    return Blend(weight, first, second).x;
}

SHADER_KERNEL(fxDay2NiteV, INPUTS(texture1_RECT),
              PARAMETERS(w1, w2, w3, w4, invSum, colorTone, desat))
{
    const float4 blurs =
        Sum9Taps(texture0_RECT, fragment_texcoord0, -kAlongColumn, w1, w2, w3, w4) * invSum;
    const float4 night = Combine(blurs.x, blurs.y) * colorTone;

    const float4 day = SECOND;
    const float4 around = SECOND_AT(-1, 0) + day + SECOND_AT(0, 1) + SECOND_AT(1, -1);
    const float4 brightness = Saturate(Dot3(around, kQuarterRec601Luma) + desat);
    return WithAlpha(Blend(brightness, day, night), day.w);
}
