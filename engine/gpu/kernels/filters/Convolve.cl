// A symmetric 3 x 3 filter with weights per channel.
#include "Convolution.cl"

SHADER_KERNEL(Convolve, INPUTS(), PARAMETERS(center, side, corner, invSum))
{
    return Sum3x3(texture0_RECT, fragment_texcoord0, center, side, corner) * invSum;
}
