/*
 * Converts colours between RGB and hue, lightness and saturation, and pulls colours into the range
 * that a composite NTSC signal can carry. The way back to RGB derives the lowest and highest
 * channel values from lightness and saturation, then evaluates one piecewise-linear curve at three
 * hues 120 degrees apart. The NTSC routine splits a colour into luma and two chroma components,
 * shrinks the chroma to a limit that depends on the luma, and recombines them.
 */
#include "engine/framebuffer/color/ColorUtilities.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kGreyTolerance = 1e-6f;
constexpr float kFullCircle = 360.0f;
constexpr float kSector = 60.0f;
constexpr float kBetweenPrimaries = 120.0f;

/// The peak-to-peak chroma, in IRE, that keeps the signal within -20..100 IRE.
float ChromaLimit(float luma)
{
    constexpr float kLumaMillivolts = 660.0f;
    constexpr float kSetupMillivolts = 53.55f;
    constexpr float kMillivoltsPerIre = 7.14f;
    // Doubled because the limit is peak to peak: half the chroma swings to each side of the level.
    // A luma of 0.5 lies at about 53.7 IRE, so twiceLevel is 107.4 and the limit is min(147.4,
    // 92.6, 100) = 92.6.
    const float twiceLevel = (luma * kLumaMillivolts + kSetupMillivolts) / kMillivoltsPerIre * 2;
    return std::min({twiceLevel + 40.0f, 200.0f - twiceLevel, 100.0f});
}

} // namespace

void RGBToHSL(const float rgb[3], float& hue, float& lightness, float& saturation)
{
    const float r = std::clamp(rgb[0], 0.0f, 1.0f);
    const float g = std::clamp(rgb[1], 0.0f, 1.0f);
    const float b = std::clamp(rgb[2], 0.0f, 1.0f);
    const float high = std::max({r, g, b});
    const float low = std::min({r, g, b});
    const float range = high - low;

    lightness = (high + low) * 0.5f;
    if (range <= kGreyTolerance) {
        hue = saturation = 0.0f;
        return;
    }
    // Divides by the widest range possible at this lightness. High 0.8 and low 0.4 give 0.4 / (2 -
    // 1.2) = 0.5. The divisor cannot be zero: with inputs clamped to 0..1 it is at least the
    // range.
    saturation = range / (lightness <= 0.5f ? high + low : 2.0f - high - low);

    const float scale = kSector / range;
    if (high - r < kGreyTolerance)
        hue = (g - b) * scale;
    else if (high - g < kGreyTolerance)
        hue = (b - r) * scale + kBetweenPrimaries;
    else
        hue = (r - g) * scale + 2 * kBetweenPrimaries;

    if (hue >= kFullCircle)
        hue -= kFullCircle;
    // With red highest and blue above green the hue comes out negative: (1, 0, 0.5) gives -30,
    // which becomes 330.
    if (hue < 0.0f)
        hue += kFullCircle;
}

void HSLToRGB(float rgb[3], float hue, float lightness, float saturation)
{
    if (saturation == 0.0f) {
        std::fill_n(rgb, 3, lightness);
        return;
    }
    // q is the highest channel value and p the lowest, mirrored about the lightness: lightness
    // 0.75 with saturation 1 gives q = 1 and p = 0.5.
    const float q = lightness <= 0.5f ? lightness * saturation + lightness
                                      : lightness - lightness * saturation + saturation;
    const float p = 2 * lightness - q;
    rgb[0] = HueToChannel(p, q, hue + kBetweenPrimaries);
    rgb[1] = HueToChannel(p, q, hue);
    rgb[2] = HueToChannel(p, q, hue - kBetweenPrimaries);
}

float HueToChannel(float p, float q, float hue)
{
    // fmod keeps the sign of its input, so the blue channel's hue of -120 for a pure red stays
    // negative until the turn is added, giving 240.
    float h = std::fmod(hue, kFullCircle);
    if (h < 0.0f)
        h += kFullCircle;
    if (h < kSector)
        return p + (q - p) * h / kSector;
    if (h < 3 * kSector)
        return q;
    if (h < 4 * kSector)
        return p + (q - p) * (4 * kSector - h) / kSector;
    return p;
}

bool LegalizeNTSCColor(float rgba[4])
{
    constexpr float kIrePerChroma = 185.232f;
    const float r = rgba[0], g = rgba[1], b = rgba[2];
    const float y = kLumaGreen * g + kLumaRed * r + kLumaBlue * b;
    float i = 0.5959f * r - 0.2741f * g - 0.3218f * b;
    float q = 0.2113f * r - 0.5227f * g + 0.3113f * b;

    const float chroma = std::sqrt(q * q + i * i) * kIrePerChroma;
    const float limit = ChromaLimit(y);
    if (limit >= chroma)
        return true;

    // A grey beyond the legal range has no chroma to scale; it is only clamped.
    const float scale = chroma > 0.0f ? limit / chroma : 0.0f;
    i *= scale;
    q *= scale;
    rgba[0] = y + 0.9564f * i + 0.6211f * q;
    rgba[1] = y - 0.2717f * i - 0.6484f * q;
    rgba[2] = y - 1.1052f * i + 1.7024f * q;
    // The matrix can leave a channel slightly outside 0..1 even after scaling. Alpha is clamped
    // here too, whereas a legal colour returns earlier with its alpha untouched.
    for (int c = 0; c < 4; ++c)
        rgba[c] = std::clamp(rgba[c], 0.0f, 1.0f);
    return false;
}
