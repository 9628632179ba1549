// The two ways to limit a correction: by the low, mid and high ranges of luma, and by a range of
// hue, lightness and saturation. For kernel files only.
#pragma once

#include "engine/cpu/steps/Hls.h"
#include "engine/cpu/steps/Taps.h"

namespace Kestrine::KESTRINE_SIMD_BUILD::Shader {

enum Range
{
    kLow,
    kMid,
    kHigh,
    kCustom
};

/// Of a uniform that holds one value for each range.
KESTRINE_INLINE F32 OfRange(const Color& values, int range)
{
    return range == kLow    ? values.x
           : range == kMid  ? values.y
           : range == kHigh ? values.z
                            : values.w;
}

/// The sum of `correct(range)` by the weights in x, y and z. They need not add up to 1.
template <class Correct>
KESTRINE_INLINE Color BlendRanges(const Color& weights, const Correct& correct)
{
    return Mad(weights.z, correct(kHigh), Mad(weights.y, correct(kMid), weights.x * correct(kLow)));
}

struct LumaRanges : Step
{
    F32 rcpLowMid = Uniform("rcpLowMid").x;
    F32 midHigh = Uniform("midHigh").x;
    F32 rcpOneMinusMidHigh = Uniform("rcpOneMinusMidHigh").x;

    KESTRINE_INLINE Color Weigh(F32 luma) const
    {
        const F32 low = Clamp01(1.0f - luma * rcpLowMid);
        // Clamped before it is scaled, so it exceeds 1 for a luma above 1.
        const F32 high = Clamp01(luma - midHigh) * rcpOneMinusMidHigh;
        return Color{low, Clamp01(1.0f - low - high), high};
    }

    KESTRINE_INLINE Color Weigh(const Color& c) const { return Weigh(Dot3(c, kRec601Luma)); }

    /// The colour corrected range by range, with its own alpha.
    template <class Correct>
    KESTRINE_INLINE Color Blend(const Color& c, const Correct& correct) const
    {
        return WithAlpha(BlendRanges(Weigh(c), correct), c);
    }
};

struct HlsRange : Step
{
    Color middle = Uniform("middleHLS");
    Color tolerance = Uniform("toleranceHLS");
    Color oneOverTolerance = Uniform("oneOverToleranceHLS");

    /// 1 in the middle of the range, falling to 0 at its edges.
    KESTRINE_INLINE F32 Weigh(const Color& c) const
    {
        Color distance = Abs(ToHls(c) - middle);
        distance.x = Min(Abs(distance.x - 1.0f), distance.x);
        const Color nearness = Clamp01((tolerance - distance) * oneOverTolerance);
        return nearness.x * nearness.y * nearness.z;
    }
};

inline constexpr auto kRangeConstants = Constants(kBoxOffsets, kToHlsConstants);

/// A step limited to the pixels whose blurred surroundings lie in a range. Its reach is 1.
template <class Plain, bool kKeepsAlpha>
struct InRange : Plain
{
    static constexpr auto kConstants = kRangeConstants;
    HlsRange range{*this};
    BoxFilter blur{*this};

    Color Shade(const Block& b) const
    {
        const F32 weight = range.Weigh(blur.Apply(b, 0));
        const Color c = b.Source();
        const Color result = Lerp(weight, Plain::Shade(b), c);
        return kKeepsAlpha ? WithAlpha(result, c) : result;
    }
};

} // namespace Kestrine::KESTRINE_SIMD_BUILD::Shader
