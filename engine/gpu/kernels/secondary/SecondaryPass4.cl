// Secondary correction, last pass: blurs the key along the columns, and by it mixes the corrected
// colour with the one for outside the key. Alpha becomes that of the chain's input again.
#include "Convolution.cl"

SHADER_KERNEL(SecondaryPass4, INPUTS(texture1_RECT),
              PARAMETERS(offset, gamma, gain, weights, invSum, outsideA, outsideB, luminance,
                         saturation, postSaturation))
{
    const float4 c = SOURCE;
    const float key = BlurKey(texture0_RECT, fragment_texcoord0, -kAlongColumn, weights, invSum.w);
    const float4 graded =
        SignedPow(SaturationAboutLuma(c, luminance, saturation) * gain + offset, gamma);
    const float4 inside = SaturationAboutLuma(graded, luminance, postSaturation);
    return WithAlpha(Blend(key, inside, c * outsideA + outsideB), SECOND.w);
}
