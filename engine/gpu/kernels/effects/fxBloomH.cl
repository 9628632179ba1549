// Bloom, first pass: lifts the picture to the threshold and blurs it along the rows.
#include "UlGPGPUShaders.cl"

#define kRadius 7

SHADER_KERNEL(fxBloomH, INPUTS(), PARAMETERS(w1, w2, w3, w4, w5, w6, w7, invSum, threshold))
{
    const float4 weights[kRadius] = {w1, w2, w3, w4, w5, w6, w7};
    float4 sum = Max(SOURCE, threshold);
    for (int k = 1; k <= kRadius; ++k) {
        sum += Max(SOURCE_AT(k, 0), threshold) * weights[k - 1];
        sum += Max(SOURCE_AT(-k, 0), threshold) * weights[k - 1];
    }
    return sum * invSum;
}
