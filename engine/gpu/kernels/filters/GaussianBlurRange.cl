// Follows ConvolveH: finishes the blur, and applies it only where the chain's input lies inside a
// range of hue, lightness and saturation. The range is tested on a filtered copy, so noise does not
// break it up.
#include "Convolution.cl"
#include "Hls.cl"

SHADER_KERNEL(GaussianBlurRange, INPUTS(texture1_RECT),
              PARAMETERS(w1, w2, w3, w4, invSum, middleHLS, toleranceHLS, oneOverToleranceHLS,
                         center, side, corner, invSumRange))
{
    const float4 calm =
        Sum3x3(texture1_RECT, fragment_texcoord1, center, side, corner) * invSumRange;
    float4 away = fabs(ToHls(calm) - middleHLS);
    away.x = MINs_(fabs(away.x - 1.0f), away.x); // the shorter way round the hue circle
    const float4 inside = Saturate((toleranceHLS - away) * oneOverToleranceHLS);

    const float4 blurred =
        Sum9Taps(texture0_RECT, fragment_texcoord0, -kAlongColumn, w1, w2, w3, w4) * invSum;
    return Blend(inside.x * inside.y * inside.z, blurred, SECOND);
}
