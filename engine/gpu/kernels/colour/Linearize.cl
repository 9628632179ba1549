// Undoes a gamma encoding.
#include "UlGPGPUShaders.cl"

SHADER_KERNEL(Linearize, INPUTS(), PARAMETERS(Gamma))
{
    const float4 c = SOURCE;
    return WithAlpha(SignedPow(c, Gamma.x), c.w);
}
