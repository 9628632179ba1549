// Day for night, first pass: two blurs along the rows, one by the x and one by the y of the
// weights. Each is bleached and stored as scotopic luminance, in red and green.
#include "Scotopic.cl"

#define kRadius 4
#define kBleachSaturation 0.75f
#define kBleachGain 2.0f
#define kLeastXyz RGB(0.001f, -INFINITY, -INFINITY)

INLINE float NightLuminance(float4 c, float4 bleachBypass)
{
    const float level = Dot3(c, 0.5f);
    const float4 bleached = (c * level - level * level) * kBleachSaturation + level * level;
    return ScotopicLuminance(Blend(bleachBypass, bleached * kBleachGain, c), kLeastXyz);
}

SHADER_KERNEL(fxDay2NiteH, INPUTS(), PARAMETERS(w1, w2, w3, w4, invSum, bleachBypass))
{
    const float4 weights[kRadius] = {w1, w2, w3, w4};
    float4 first = SOURCE;
    float4 second = first;
    for (int k = 1; k <= kRadius; ++k) {
        const float4 pair = SOURCE_AT(k, 0) + SOURCE_AT(-k, 0);
        first += pair * weights[k - 1].x;
        second += pair * weights[k - 1].y;
    }
    return (float4)(NightLuminance(first * invSum.x, bleachBypass),
                    NightLuminance(second * invSum.y, bleachBypass), 0.0f, 0.0f);
}
