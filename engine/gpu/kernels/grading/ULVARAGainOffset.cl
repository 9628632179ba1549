// A gain and an offset on the colour.
#include "UlGPGPUShaders.cl"

SHADER_KERNEL(ULVARAGainOffset, INPUTS(), PARAMETERS(gain, offset))
{
    const float4 c = SOURCE;
    return WithAlpha(c * gain + offset, c.w);
}
