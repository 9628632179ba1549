// Exposure, tone, white balance and saturation, with curves that keep the hue. The table holds the
// exposure curve (x), the tone curve (y) and the saturation boost (z).
#include "BasicCorrection.cl"

// `curved` is each channel through the curve. What lay outside 0..1 is added back, scaled above 1.
INLINE float4 ApplyCurve(float4 c, float4 curved, float excessGain)
{
    const float4 excess = c - Saturate(c);
    return RespaceKeepingHue(c, curved + IfNegative(c, excess, excess * excessGain));
}

SHADER_KERNEL(RiVodezBasicCorrection2, INPUTS(texture2_2D, paiBrVector),
              PARAMETERS(tempTint, Saturation, lumaCoeff, ExposureMax, prePostScale, HDRExp,
                         Specular))
{
    const __global int* on = paiBrVector;
    const float4 source = SOURCE;
    float4 c = source;

    if (on[kExposure] && on[kHdr]) {
        c *= HDRExp.x;
    } else if (on[kExposure]) {
        const float4 encoded = Encode(c);
        c = ApplyCurve(c, READ_ONE_CURVE(texture2_2D, encoded, kOnlyRow, x), ExposureMax.x);
    }

    if (on[kTone] || on[kSpecular]) {
        const float2 scales = on[kHdr] ? prePostScale.xy : (float2)(1.0f);
        const float4 input = c * scales.x;
        c = input;
        if (on[kTone]) {
            const float4 encoded = Encode(c);
            c = ApplyCurve(c, READ_ONE_CURVE(texture2_2D, encoded, kOnlyRow, y), 1.0f);
        }
        if (on[kSpecular])
            c = RollOffSpecular(c, input, Specular.x, 1.0f);
        c *= scales.y;
    }

    if (on[kWhiteBalance])
        c *= tempTint;

    if (on[kSaturationBoost])
        c = SaturationAboutLuma(c, lumaCoeff,
                                ReadCurves(texture2_2D, GamutRatio(c, lumaCoeff), kOnlyRow).z);
    else if (on[kSaturationReduction])
        c = SaturationAboutLuma(c, lumaCoeff, Saturation.x);
    return WithAlpha(c, source.w);
}
