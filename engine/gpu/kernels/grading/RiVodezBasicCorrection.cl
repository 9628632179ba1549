// Exposure, tone, white balance and saturation, with gains and offsets looked up by luma. The
// table's first row holds those of exposure (x, y) and tone (z, w), its second the saturation boost
// (x).
#include "BasicCorrection.cl"

// Each pair is a gain and an offset: from the table, and of the lines below 0 and from 1 up. A
// colour pushed below 0 is drawn toward its luma until it fits.
INLINE float4 ApplyLumaGain(float4 c, float2 table, float2 below, float2 above, float4 lumaWeights)
{
    const float4 gained = c * table.x + table.y;
    const float low = Min3(gained);
    const float luma = saturate(Dot3(gained, lumaWeights));
    const float fit = (luma - saturate(low)) * recipf(MAXs_(luma - low, kRangeFloor));
    return SelectByRange(c, c * below.x + below.y, (gained - luma) * fit + luma,
                         c * above.x + above.y);
}

SHADER_KERNEL(RiVodezBasicCorrection, INPUTS(texture2_2D, paiBrVector),
              PARAMETERS(tempTint, Saturation, lumaCoeff, ExposureMin, ExposureMax, prePostScale,
                         HDRExp, Specular))
{
    const __global int* on = paiBrVector;
    const float4 source = SOURCE;
    float4 c = source;

    if (on[kExposure] && on[kHdr])
        c *= HDRExp.x;
    else if (on[kExposure])
        c = ApplyLumaGain(c, ReadCurvesAtLuma(texture2_2D, c, lumaCoeff, kFirstOfTwoRows).xy,
                          ExposureMin.xy, ExposureMax.xy, lumaCoeff);

    if (on[kTone] || on[kSpecular]) {
        const float2 scales = on[kHdr] ? prePostScale.xy : (float2)(1.0f);
        const float4 input = c * scales.x;
        c = input;
        if (on[kTone])
            c = ApplyLumaGain(c, ReadCurvesAtLuma(texture2_2D, c, lumaCoeff, kFirstOfTwoRows).zw,
                              ExposureMin.zw, ExposureMax.zw, lumaCoeff);
        if (on[kSpecular])
            c = RollOffSpecular(c, input, Specular.x, ExposureMax.z + ExposureMax.w);
        c *= scales.y;
    }

    if (on[kWhiteBalance])
        c *= tempTint;

    if (on[kSaturationBoost])
        c = SaturationAboutLuma(
            c, lumaCoeff, ReadCurves(texture2_2D, GamutRatio(c, lumaCoeff), kSecondOfTwoRows).x);
    else if (on[kSaturationReduction])
        c = SaturationAboutLuma(c, lumaCoeff, Saturation.x);
    return WithAlpha(c, source.w);
}
