// The vertical half of a symmetric 9-tap filter with weights per channel.
#include "Convolution.cl"

SHADER_KERNEL(ConvolveV, INPUTS(), PARAMETERS(w1, w2, w3, w4, invSum))
{
    return Sum9Taps(texture0_RECT, fragment_texcoord0, -kAlongColumn, w1, w2, w3, w4) * invSum;
}
