// Secondary correction, third pass: blurs the key along the rows.
#include "Convolution.cl"

SHADER_KERNEL(SecondaryPass3, INPUTS(), PARAMETERS(weights, invSum))
{
    return WithAlpha(SOURCE,
                     BlurKey(texture0_RECT, fragment_texcoord0, kAlongRow, weights, invSum.w));
}
