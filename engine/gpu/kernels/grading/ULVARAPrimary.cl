// A primary correction for each of three luma ranges, blended by the weights that the table holds
// for the source's luma in x (low), y (mid) and z (high).
#include "Curves.cl"

// Branch flags. The single-range path serves three ranges with equal settings.
enum
{
    kThreeRanges, kLowGamma, kMidGamma, kHighGamma,
    kSingleRange, kSingleGamma, kSinglePostSaturation,
    kLowPostSaturation, kMidPostSaturation, kHighPostSaturation
};

typedef struct
{
    float saturation;
    float4 gain, offset, gamma;
    float postSaturation;
} Range;

INLINE float4 Correct(float4 c, Range range, float4 luminance, bool hasGamma,
                      bool hasPostSaturation)
{
    c = SaturationAboutLuma(c, luminance, range.saturation) * range.gain + range.offset;
    if (hasGamma)
        c = SignedPow(c, range.gamma);
    if (hasPostSaturation)
        c = SaturationAboutLuma(c, luminance, range.postSaturation);
    return c;
}

SHADER_KERNEL(ULVARAPrimary, INPUTS(texture2_2D, paiBrVector),
              PARAMETERS(luminance, saturationLMH, gainLow, gainMid, gainHigh, offsetLow, offsetMid,
                         offsetHigh, gammaLow, gammaMid, gammaHigh, postSaturationLMH))
{
    const __global int* on = paiBrVector;
    const Range low = {saturationLMH.x, gainLow, offsetLow, gammaLow, postSaturationLMH.x};
    const Range mid = {saturationLMH.y, gainMid, offsetMid, gammaMid, postSaturationLMH.y};
    const Range high = {saturationLMH.z, gainHigh, offsetHigh, gammaHigh, postSaturationLMH.z};

    const float4 c = SOURCE;
    float4 result = c;
    if (on[kThreeRanges]) {
        const float4 weights = ReadCurves(texture2_2D, Dot3(c, luminance), kFirstOfEightRows);
        result = weights.x * Correct(c, low, luminance, on[kLowGamma], on[kLowPostSaturation]);
        result += weights.y * Correct(c, mid, luminance, on[kMidGamma], on[kMidPostSaturation]);
        result += weights.z * Correct(c, high, luminance, on[kHighGamma], on[kHighPostSaturation]);
    } else if (on[kSingleRange]) {
        result = Correct(c, low, luminance, on[kSingleGamma], on[kSinglePostSaturation]);
    }
    return WithAlpha(result, c.w);
}
