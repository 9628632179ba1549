// Bloom, second pass: blurs along the columns, takes the lift away and adds the glow to the chain's
// input.
#include "Convolution.cl"

#define kRadius 7

SHADER_KERNEL(fxBloomV, INPUTS(texture1_RECT),
              PARAMETERS(w1, w2, w3, w4, w5, w6, w7, invSum, negThreshold, intensity, blend))
{
    const float4 weights[kRadius] = {w1, w2, w3, w4, w5, w6, w7};
    const float4 sum = SumTaps(texture0_RECT, fragment_texcoord0, -kAlongColumn, weights, kRadius);
    const float4 glow = sum * invSum + negThreshold;
    const float4 original = SECOND;
    return Blend(blend, glow * intensity + original, original);
}
