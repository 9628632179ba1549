// Secondary correction, second pass: smooths again and puts the key into the alpha of the chain's
// input.
#include "DirectionalSmoothing.cl"
#include "Hls.cl"

SHADER_KERNEL(SecondaryPass2, INPUTS(texture1_RECT, texture2_2D),
              PARAMETERS(invert, maxDiff5, strength))
{
    const float4 original = SECOND;
    const float4 smoothed = Smooth5x5(texture0_RECT, fragment_texcoord0, maxDiff5);
    return WithAlpha(original, HlsKey(Blend(strength, smoothed, original), texture2_2D, invert.x));
}
