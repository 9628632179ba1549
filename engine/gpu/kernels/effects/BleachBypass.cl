// The colour multiplied by its own luma, with saturation and gain.
#include "UlGPGPUShaders.cl"

SHADER_KERNEL(BleachBypass, INPUTS(), PARAMETERS(saturation, gain, luminance))
{
    const float4 c = SOURCE;
    const float luma = Dot3(c, luminance);
    return WithAlpha(((c * luma - luma * luma) * saturation + luma * luma) * gain, c.w);
}
