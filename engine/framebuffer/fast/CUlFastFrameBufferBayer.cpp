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

/// The colour planes that the half-size kernel fills from a cell: from the first sample of the
/// first row, the diagonal pair, and the second sample of the second row. Each pattern is read in
/// the order of rows that puts a colour site first.
struct SCellReading
{
    bool rowsExchanged;
    uint32_t planes[3]; ///< R = 0, G = 1, B = 2, in the kernel's order
};

SCellReading ReadingOf(BayerPattern pattern)
{
    switch (pattern) {
    case BayerPattern::RGGB:
        return {false, {0, 1, 2}};
    case BayerPattern::BGGR:
        return {false, {2, 1, 0}};
    case BayerPattern::GBRG:
        return {true, {0, 1, 2}};
    default:
        return {true, {2, 1, 0}};
    }
}

} // namespace

bool CUlFastFrameBuffer::PrepareDebayer(BayerPattern stored, CUlFastFrameBuffer& result) const
{
    const auto code = static_cast<int32_t>(stored);
    const COpRecipe recipe = BuildBayerSplit(mShape.dataType);
    const SFastShape half = mShape.WithSize(mShape.width / 2, mShape.height / 2)
                                .WithChannels(true, Layout::RGB, CUlFastPixelFormat::RGB);
    if (!HasPixels() || !mShape.planar || code < 1 || code > 4 || !recipe ||
        !result.CreateAllocated(half))
        return false;

    const SCellReading reading = ReadingOf(stored);
    // Whole kernel steps that stay within both rows.
    uint32_t count = std::min(mShape.GetRowVectors(), 2 * half.GetRowVectors());
    count -= count % recipe.inputUnits;
    for (uint32_t y = 0; y < half.height; ++y) {
        const uint8_t* rows[2] = {GetRow(0, 2 * y), GetRow(0, 2 * y + 1)};
        if (reading.rowsExchanged)
            std::swap(rows[0], rows[1]);
        uint8_t* planes[3];
        for (int i = 0; i < 3; ++i)
            planes[i] = result.GetRow(reading.planes[i], y);
        recipe.Run(planes, rows, count);
    }
    return true;
}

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
    const COpRecipe interleave = BuildInterleaveLanes(mShape.dataType);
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
