// The correction of a secondary layer: wheels, white balance, contrast and saturation. The table's
// first row holds the wheels' curves and the contrast gain (w), its second the saturation boost
// (x).
#include "Correction.cl"

// Branch flags.
enum { kWheels, kHdr, kWhiteBalance, kContrast, kSaturationBoost, kSaturationReduction };

SHADER_KERNEL(RiVodezSecondaryLayer, INPUTS(texture3_2D, paiBrVector),
              PARAMETERS(WheelsMinGain, WheelsMinOffset, WheelsMaxGain, WheelsMaxOffset,
                         prePostScale, Specular, specOffset, tempTint, contrastMinMax, Saturation,
                         lumaCoeff))
{
    const __global int* on = paiBrVector;
    const ColourWheels wheels = {WheelsMinGain, WheelsMinOffset, WheelsMaxGain, WheelsMaxOffset,
                                 prePostScale,  Specular,        specOffset};
    const float4 source = SOURCE;
    float4 c = source;

    if (on[kWheels])
        c = ApplyWheels(c, wheels, on[kHdr], texture3_2D, kFirstOfTwoRows);
    if (on[kWhiteBalance])
        c *= tempTint;
    if (on[kContrast]) {
        const float2 scales = on[kHdr] ? prePostScale.xy : (float2)(1.0f);
        c *= scales.x;
        const float gain = ReadCurvesAtLuma(texture3_2D, c, lumaCoeff, kFirstOfTwoRows).w;
        c = c * SelectByRange(c, contrastMinMax.x, gain, contrastMinMax.y) * scales.y;
    }

    if (on[kSaturationBoost])
        c = SaturationAboutLuma(
            c, lumaCoeff, ReadCurves(texture3_2D, GamutRatio(c, lumaCoeff), kSecondOfTwoRows).x);
    else if (on[kSaturationReduction])
        c = SaturationAboutLuma(c, lumaCoeff, Saturation.x);
    return WithAlpha(c, source.w);
}
