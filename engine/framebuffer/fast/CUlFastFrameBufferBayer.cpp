// Rebuilding a raw Bayer mosaic from colour planes.
#include "engine/framebuffer/fast/recipes/Recipes.h"

using Layout = CUlFastChannelLayout;

namespace {

/// The kind of colour at each site of a pattern's cell: first row, then second.
std::array<uint32_t, 4> CellKinds(BayerPattern pattern)
{
    switch (pattern) {
    case BayerPattern::GBRG:
        return {kKindGreen, kKindBlue, kKindRed, kKindGreen};
    case BayerPattern::BGGR:
        return {kKindBlue, kKindGreen, kKindGreen, kKindRed};
    case BayerPattern::RGGB:
        return {kKindRed, kKindGreen, kKindGreen, kKindBlue};
    default:
        return {kKindGreen, kKindRed, kKindBlue, kKindGreen};
    }
}

} // namespace

bool CUlFastFrameBuffer::MosaicToBayer(BayerPattern pattern, bool inPlace, bool acceptFourChannels)
{
    const Layout layout = mShape.channelLayout;
    if (layout == Layout::Raw || (layout == Layout::RawAlpha && !acceptFourChannels)) {
        if (mBayerPattern != BayerPattern::None && mBayerPattern != pattern)
            return false;
        mBayerPattern = pattern;
        return true;
    }
    const bool colourPlanes =
        layout == Layout::RGB || (layout == Layout::RGBA && acceptFourChannels);
    const auto first = static_cast<int32_t>(BayerPattern::GBRG);
    const auto last = static_cast<int32_t>(BayerPattern::GRBG);
    const auto code = static_cast<int32_t>(pattern);
    if (!HasPixels() || !mShape.planar || mShape.bottomUp || mShape.mirrored || !colourPlanes ||
        code < first || code > last)
        return false;

    const std::array<uint32_t, 4> kinds = CellKinds(pattern);
    std::array<uint32_t, 4> planes{};
    for (uint32_t site = 0; site < 4; ++site) {
        const auto plane = FindPlane(kinds[site]);
        if (!plane)
            return false;
        planes[site] = *plane;
    }
    const uint32_t green = *FindPlane(kKindGreen);

    const SFastShape rawShape = mShape.WithChannels(true, Layout::Raw, CUlFastPixelFormat::R);
    CUlFastFrameBuffer target;
    if (!inPlace && !target.CreateAllocated(rawShape))
        return false;
    const COpRecipe interleave = BuildInterleaveLanesRecipe(mShape.dataType);
    for (uint32_t y = 0; y < mShape.height; ++y) {
        const uint32_t cellRow = y % 2;
        const uint8_t* sources[2] = {GetRow(planes[2 * cellRow], y),
                                     GetRow(planes[2 * cellRow + 1], y)};
        uint8_t* destination = inPlace ? GetRow(green, y) : target.GetRow(0, y);
        interleave.Run(destination, sources, mShape.GetRowVectors());
    }

    if (inPlace) {
        const Plane kept = mPlanes[green];
        mPlanes = {kept};
        SetShape(rawShape);
    } else {
        TakePixels(target);
    }
    mBayerPattern = pattern;
    return true;
}
