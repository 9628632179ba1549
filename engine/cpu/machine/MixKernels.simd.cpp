/*
 * Fades a computed row toward its source in place, with one template that is instantiated for the
 * nine pairs of alpha and mask use. MixRow walks the row in the widest vectors of the build and
 * leaves a last odd pixel to a four-lane vector. MixPixels builds the factor from opacity, source
 * alpha and mask, blends, and puts the computed alpha back. The table at the end hands the
 * instances out by name.
 */
#include "engine/cpu/machine/MixKernels.h"

#include "engine/foundation/simd/Simd.h"

namespace Kestrine::KESTRINE_SIMD_BUILD {
namespace {

constexpr int kChannels = 4;

enum class Use
{
    None,
    Plain,
    Inverted
};

template <Use kUse, class V>
KESTRINE_INLINE V Weighted(V factor, V by)
{
    // Anything but Plain is taken as Inverted, so callers must rule out None first.
    return kUse == Use::Plain ? factor * by : factor * (1.0f - by);
}

constexpr int AlphaOfPixel(int i)
{
    // Gives each lane its own pixel's alpha: lanes 0 to 3 read lane 3, and lanes 4 to 7 read lane
    // 7.
    return i | 3;
}

template <int kOther>
constexpr int AlphaFromOther(int i)
{
    return i % kChannels == 3 ? i + kOther : i;
}

/// The one or two pixels that V holds.
template <Use kAlpha, Use kMask, class V>
KESTRINE_INLINE void MixPixels(float* output, const float* source, const float* mask, size_t at,
                               float opacity)
{
    constexpr int n = kLanes<V>;
    const V computed = Load<V>(output + at * kChannels);
    const V original = Load<V>(source + at * kChannels);
    V factor = Splat<V>(opacity);
    if constexpr (kAlpha != Use::None)
        factor = Weighted<kAlpha>(factor, Permute<n, AlphaOfPixel>(original, original));
    if constexpr (kMask != Use::None && n == kChannels)
        factor = Weighted<kMask>(factor, Splat<V>(mask[at]));
    else if constexpr (kMask != Use::None)
        factor = Weighted<kMask>(factor, Join(Splat<F32x4>(mask[at]), Splat<F32x4>(mask[at + 1])));
    // A factor of 0 gives the source and 1 the computed value. From 0.2 toward 0.6, a factor of
    // 0.25 gives 0.3.
    const V mixed = MulAdd(computed - original, factor, original);
    Store(output + at * kChannels, Permute<n, AlphaFromOther<n>>(mixed, computed));
}

template <Use kAlpha, Use kMask>
void MixRow(float* output, const float* source, const float* mask, size_t pixelCount, float opacity)
{
    constexpr size_t kStep = kLanes<F32> / kChannels;
    size_t at = 0;
    for (; at + kStep <= pixelCount; at += kStep)
        MixPixels<kAlpha, kMask, F32>(output, source, mask, at, opacity);
    // A step is one or two pixels, so at most one is left over. The four-lane form reads a single
    // mask value and so stays within the row.
    if (at < pixelCount)
        MixPixels<kAlpha, kMask, F32x4>(output, source, mask, at, opacity);
}

} // namespace

const SMixKernels kMixKernels = {
    .build = kThisBuild,
    .MixRowOpacity = MixRow<Use::None, Use::None>,
    .MixRowMask = MixRow<Use::None, Use::Plain>,
    .MixRowInvMask = MixRow<Use::None, Use::Inverted>,
    .MixRowAlpha = MixRow<Use::Plain, Use::None>,
    .MixRowAlphaMask = MixRow<Use::Plain, Use::Plain>,
    .MixRowAlphaInvMask = MixRow<Use::Plain, Use::Inverted>,
    .MixRowInvAlpha = MixRow<Use::Inverted, Use::None>,
    .MixRowInvAlphaMask = MixRow<Use::Inverted, Use::Plain>,
    .MixRowInvAlphaInvMask = MixRow<Use::Inverted, Use::Inverted>,
};

} // namespace Kestrine::KESTRINE_SIMD_BUILD
