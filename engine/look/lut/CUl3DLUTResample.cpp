// Resampling a LUT to another size, one axis after the other.
#include "engine/look/lut/CUl3DLUT.h"

#include "engine/settings/curves/CUlAnimation.h"

#include <algorithm>
#include <bit>

namespace Kestrine {
namespace {

/// Resamples one line of entries; in both tables its entries lie `stride` floats apart.
bool ResampleLine(const float* from, uint32_t fromSize, float* to, uint32_t toSize, size_t stride,
                  CUlAnimation& curve)
{
    for (size_t channel = 0; channel < 3; ++channel) {
        curve.RemoveAllKeys();
        // Keys are spread evenly over 0..1, as are the new entries below, so the first and last
        // entries of both sizes coincide. From 17 to 33 entries, every second new entry falls on
        // an old one.
        for (uint32_t k = 0; k < fromSize; ++k)
            curve.SetAnimationKey(from[k * stride + channel], k / (fromSize - 1.0));
        // With a key missing, the curve would no longer pass through all old entries.
        if (curve.GetKeyCount() != fromSize)
            return false;
        for (uint32_t j = 0; j < toSize; ++j)
            to[j * stride + channel] =
                static_cast<float>(curve.EvaluateAnimation(j / (toSize - 1.0)));
    }
    for (uint32_t j = 0; j < toSize; ++j)
        to[j * stride + 3] = 1.0f;
    return true;
}

} // namespace

bool CUl3DLUT::Resample(uint32_t newSize)
{
    const uint32_t oldSize = GetSize();
    if (newSize == oldSize)
        return true;
    if (!GetTable() || !IsValidSize(newSize, Is3D()))
        return false;

    CUlAnimation curve(CUlAnimation::EInterpolation::FiniteDiff,
                       CUlAnimation::EExtrapolation::Value);
    // A second handle to the old table, which stays in place until every axis has succeeded.
    std::shared_ptr<float[]> table = mContent.table;
    // The axes that vary faster than the one being resampled already have the new size.
    size_t faster = 1;
    // `slower` counts the combinations of the axes not yet reached. A cube going from 17 to 33
    // takes three passes, with `slower` 289, 17, 1 and `faster` 1, 33, 1089; a 1D table takes one
    // pass.
    for (size_t slower = GetEntryCount() / oldSize; slower > 0; slower /= oldSize) {
        std::shared_ptr<float[]> resampled = AllocateTable(faster * newSize * slower);
        if (!resampled)
            return false;
        const size_t stride = faster * kChannels;
        for (size_t line = 0; line < faster * slower; ++line) {
            const size_t block = line / faster * stride;
            const size_t start = line % faster * kChannels;
            if (!ResampleLine(table.get() + block * oldSize + start, oldSize,
                              resampled.get() + block * newSize + start, newSize, stride, curve))
                return false;
        }
        table = std::move(resampled);
        faster *= newSize;
    }

    mContent.table = std::move(table);
    mContent.size = newSize;
    mContent.shared = false;
    mContent.digest.reset();
    // The domain is unchanged, but its scales depend on the size.
    SetDomain(GetDomainMin(), GetDomainMax());
    return true;
}

bool CUl3DLUT::UpsampleToPowerOfTwo(uint32_t limit)
{
    // Size 33 becomes 64, or 48 if that is the limit. An empty LUT passes as it is, since 0 counts
    // as a power of two.
    return IsPowerOfTwo(GetSize()) || Resample(std::min(std::bit_ceil(GetSize()), limit));
}

} // namespace Kestrine
