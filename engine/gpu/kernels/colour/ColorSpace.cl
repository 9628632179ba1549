// A colour matrix. Each row holds the weights of R, G and B and then an offset.
#include "UlGPGPUShaders.cl"

SHADER_KERNEL(ColorSpace, INPUTS(), PARAMETERS(RCoeffs, GCoeffs, BCoeffs))
{
    const float4 c = SOURCE;
    return (float4)(DPHsvv_(c, RCoeffs), DPHsvv_(c, GCoeffs), DPHsvv_(c, BCoeffs), c.w);
}
