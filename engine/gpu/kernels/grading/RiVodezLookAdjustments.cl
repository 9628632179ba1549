// Fade, vibrance, saturation and split toning. The table's first row holds the split-toning curves,
// its second the fade's gain (x) and offset (y) and the saturation boost (z).
#include "Correction.cl"
#include "Hls.cl"

// Branch flags.
enum { kSplitToning, kFade, kVibranceUp, kVibranceDown, kSaturationBoost, kSaturationReduction };

// What both directions of vibrance go by.
typedef struct
{
    float low, high;     // the smallest and the largest channel, clamped
    float saturation;    // as in HSV
    float aboveBlack;    // 0 for black, 1 from 1/16 up
    float midSaturation; // 0 for grey and for pure colours
} Vividness;

INLINE float EaseOut(float t) { return t * (2.0f - t); }

INLINE Vividness Measure(float4 c)
{
    Vividness v;
    v.low = saturate(Min3(c));
    v.high = saturate(Max3(c));
    v.saturation = (v.high - v.low) * recipf(MAXs_(v.high, kRangeFloor));
    v.aboveBlack = EaseOut(saturate(16.0f * v.high));
    v.midSaturation = EaseOut(v.saturation * (1.0f - v.saturation));
    return v;
}

// Spreads the channels about the largest by `gain` and scales the largest by `highGain`.
INLINE float4 Spread(float4 c, float high, float gain, float highGain)
{
    return gain * c + (high * highGain - high * gain);
}

// Rises from 300 degrees of hue to 1 at red, holds to 30 degrees and is gone at 45.
INLINE float SkinWeight(float4 c)
{
    const float sextants = FRCs_(UnwrappedHue(c, Saturate(c)) + kSixthTurn) * 6.0f;
    return saturate(MINs_(7.0f - 4.0f * sextants, sextants));
}

INLINE float4 RaiseVibrance(float4 c, float vibrance)
{
    const float kFullStrength = 0.833333333f;
    const float kSkinRelief = 0.404761571f;
    const Vividness v = Measure(c);
    const float protection = (1.0f - v.saturation * v.saturation) * SkinWeight(c);
    const float amount = (vibrance * protection - protection) * vibrance + vibrance;
    const float strength = (kFullStrength - protection * kSkinRelief) * amount * (1.0f - v.low);
    const float gain = recipf(1.0f - v.aboveBlack * strength * (1.0f - v.saturation));
    const float lift = v.aboveBlack * amount * v.midSaturation * (1.0f - v.high) * 0.25f;
    return Spread(c, v.high, gain, 1.0f + lift);
}

INLINE float4 LowerVibrance(float4 c, float amount)
{
    const Vividness v = Measure(c);
    const float spared = v.saturation * (0.5f * v.saturation + 0.5f) * (amount * v.aboveBlack);
    const float gain = (1.0f - 0.25f * amount) * (spared - amount + 1.0f);
    const float drop = amount * v.aboveBlack * v.midSaturation * (1.0f - v.high);
    return Spread(c, v.high, gain, 1.0f - drop);
}

SHADER_KERNEL(RiVodezLookAdjustments, INPUTS(texture2_2D, paiBrVector),
              PARAMETERS(Vibrance, Saturation, lumaCoeff))
{
    const __global int* on = paiBrVector;
    const float4 source = SOURCE;

    // The tables see only `inRange`; what `c` has outside 0..1 is joined to it afterwards.
    float4 c = source;
    float4 inRange = Saturate(c);
    if (on[kFade]) {
        const float4 fade = ReadCurvesAtLuma(texture2_2D, inRange, lumaCoeff, kSecondOfTwoRows);
        inRange = inRange * fade.x + fade.y;
    }

    if (on[kVibranceUp] || on[kVibranceDown] || on[kSaturationBoost] || on[kSaturationReduction]) {
        c = ContinueOutsideUnit(c, inRange);
        if (on[kVibranceUp])
            c = RaiseVibrance(c, Vibrance.x);
        else if (on[kVibranceDown])
            c = LowerVibrance(c, -Vibrance.x);

        if (on[kSaturationBoost])
            c = SaturationAboutLuma(
                c, lumaCoeff,
                ReadCurves(texture2_2D, GamutRatio(c, lumaCoeff), kSecondOfTwoRows).z);
        else if (on[kSaturationReduction])
            c = SaturationAboutLuma(c, lumaCoeff, Saturation.x);
        inRange = Saturate(c);
    }

    if (on[kSplitToning])
        inRange = ReadChannelCurves(texture2_2D, Encode(inRange), kFirstOfTwoRows);
    return WithAlpha(ContinueOutsideUnit(c, inRange), source.w);
}
