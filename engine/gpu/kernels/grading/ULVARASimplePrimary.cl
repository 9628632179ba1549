// A gamma with saturation, gain and offset on either side of it.
#include "UlGPGPUShaders.cl"

// Branch flags.
enum { kGamma, kPreSaturation, kPostSaturation };

SHADER_KERNEL(ULVARASimplePrimary, INPUTS(paiBrVector),
              PARAMETERS(pregain, preoffset, postgain, postoffset, luminance, presaturation,
                         postsaturation, gamma))
{
    const float4 source = SOURCE;
    float4 c = source;
    if (paiBrVector[kPreSaturation])
        c = SaturationAboutLuma(c, luminance, presaturation);
    c = c * pregain + preoffset;
    if (paiBrVector[kGamma])
        c = SignedPow(c, gamma);
    c = c * postgain + postoffset;
    if (paiBrVector[kPostSaturation])
        c = SaturationAboutLuma(c, luminance, postsaturation);
    return WithAlpha(c, source.w);
}
