// Blends each channel, alpha included, with its inverse.
#include "UlGPGPUShaders.cl"

SHADER_KERNEL(fxInversion, INPUTS(), PARAMETERS(inverse))
{
    const float4 c = SOURCE;
    return Blend(inverse, 1.0f - c, c);
}
