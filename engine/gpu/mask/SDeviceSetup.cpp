/*
 * Sorts a mask's triangles into queues for square tiles, so that the kernel tests a pixel against
 * its own tile's triangles only. Each triangle is mapped to render pixels, turned into three edge
 * functions and entered by number in every tile it may reach. The queues have a fixed length and
 * are stacked in layers; when one tile's queue overflows, all tiles gain a layer.
 */
#include "engine/gpu/mask/SDeviceSetup.h"

#include <algorithm>
#include <cmath>

namespace Kestrine {
namespace {

using SDeviceSetup = CContour::SDeviceSetup;

constexpr float kSmallestExtent = 1.0f / 256;
// Compared with a squared distance, so mappings count as equal up to about 0.00003 apart.
constexpr double kSameMappingTolerance = 1e-9;

struct ScreenPoint
{
    float x, y;
};

/// Both triangles at an edge take the constant from the same end, so that their functions are exact
/// opposites. Otherwise rounding leaves points that are outside both.
std::array<float, 3> EdgeFunction(ScreenPoint from, ScreenPoint to)
{
    const float a = to.y - from.y, b = from.x - to.x;
    // From (4, 0) to (0, 0) this gives 4y and from (0, 0) to (4, 0) it gives -4y, both with the
    // constant taken at (0, 0).
    const ScreenPoint end = std::tie(from.x, from.y) < std::tie(to.x, to.y) ? from : to;
    return {a, b, float(-(double(b) * end.y + double(a) * end.x))};
}

double Winding(const std::array<ScreenPoint, 3>& p)
{
    return (double(p[1].x) - p[0].x) * (double(p[2].y) - p[0].y) -
           (double(p[2].x) - p[0].x) * (double(p[1].y) - p[0].y);
}

/// The tiles along one axis that a triangle may reach, from `first` up to but not including `end`.
struct TileRange
{
    TileRange(std::initializer_list<float> coordinates, uint32_t tileCount)
    {
        const auto [low, high] = std::minmax(coordinates);
        // Written as a negation so that a NaN extent is dropped too.
        if (!(high - low >= kSmallestExtent))
            return;
        const auto tileOf = [](double at) { return std::floor(at / SDeviceSetup::kTileSide); };
        // Coordinates from 31.2 to 40 give tiles 0 and 1, as `first` is 0 and `end` is 2. Clamping
        // comes before the conversion because a negative or huge double does not fit uint32_t. A
        // triangle beyond either side ends up with `first` equal to `end`.
        first = uint32_t(std::clamp<double>(tileOf(low - 0.5), 0, tileCount));
        end = uint32_t(std::clamp<double>(tileOf(high + 0.5) + 1, 0, tileCount));
    }

    bool IsEmpty() const { return first >= end; }

    uint32_t first = 0, end = 0;
};

/// False if the whole tile lies outside one edge. Its corners are half a pixel beyond its pixel
/// centres, which leaves room for the kernel's rounding.
bool MayReach(const STriangle& triangle, uint32_t column, uint32_t row)
{
    return std::ranges::all_of(triangle.edges, [&](const std::array<float, 3>& edge) {
        const auto [a, b, c] = edge;
        // Takes the corner where the edge function is largest. If it is negative even there, it is
        // negative across the tile.
        const double x = double(column + (a > 0)) * SDeviceSetup::kTileSide;
        const double y = double(row + (b > 0)) * SDeviceSetup::kTileSide;
        return a * x + b * y + c >= 0;
    });
}

bool AreClose(CUlVector2 one, CUlVector2 other)
{
    const CUlVector2 difference = one - other;
    return difference.x * difference.x + difference.y * difference.y < kSameMappingTolerance;
}

} // namespace

SDeviceSetup::SDeviceSetup(uint32_t width, uint32_t height, CUlVector2 scale, CUlVector2 offset)
    : mWidth(width), mHeight(height), mScale(scale), mOffset(offset),
      mTilesAcross((width + kTileSide - 1) / kTileSide),
      mTilesDown((height + kTileSide - 1) / kTileSide), mQueued(size_t{mTilesAcross} * mTilesDown)
{
    // The first layer exists from the start, so the bins are never empty for a render of non-zero
    // size.
    AddLayer();
}

bool SDeviceSetup::WasMadeFor(uint32_t width, uint32_t height, CUlVector2 scale,
                              CUlVector2 offset) const
{
    return width == mWidth && height == mHeight && AreClose(scale, mScale) &&
           AreClose(offset, mOffset);
}

void SDeviceSetup::SetupMaskTriangle(const std::array<SMaskVertex, 3>& vertices)
{
    std::array<SMaskVertex, 3> v = vertices;
    std::array<ScreenPoint, 3> p;
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = {float(mScale.x * v[i].position.x + mOffset.x + kMaskNudgeX),
                float(mScale.y * v[i].position.y + mOffset.y + kMaskNudgeY)};
    const double winding = Winding(p);
    if (!std::isfinite(winding))
        return;
    const TileRange columns({p[0].x, p[1].x, p[2].x}, mTilesAcross);
    const TileRange rows({p[0].y, p[1].y, p[2].y}, mTilesDown);
    if (columns.IsEmpty() || rows.IsEmpty())
        return;
    // The edge functions are positive inside for one winding only. The attributes are swapped
    // along with the points so that they stay with their vertices.
    if (winding > 0) {
        std::swap(p[1], p[2]);
        std::swap(v[1], v[2]);
    }

    STriangle& triangle = mTriangles.emplace_back();
    for (size_t i = 0; i < p.size(); ++i) {
        // Edge i lies opposite vertex i, so its function belongs with the ramp, exponent and
        // weight of the same index.
        triangle.edges[i] = EdgeFunction(p[(i + 1) % 3], p[(i + 2) % 3]);
        triangle.ramps[i] = float(v[i].ramp);
        triangle.exponents[i] = float(v[i].exponent);
        triangle.weights[i] = float(v[i].weight);
    }
    for (uint32_t row = rows.first; row < rows.end; ++row)
        for (uint32_t column = columns.first; column < columns.end; ++column)
            if (MayReach(triangle, column, row))
                AddTriangleToBin(column + row * mTilesAcross, uint32_t(mTriangles.size() - 1));
}

void SDeviceSetup::AddTriangleToBin(uint32_t tile, uint32_t triangle)
{
    // `place` counts over all layers: place 300 is slot 44 of layer 1. A tile's count grows by one
    // at a time, so one new layer is enough.
    const uint32_t place = mQueued[tile]++;
    const size_t layer = place / kQueueLength;
    if (layer == mLayerCount)
        AddLayer();
    mBins[(layer * GetTileCount() + tile) * kQueueLength + place % kQueueLength] = triangle;
}

void SDeviceSetup::AddLayer()
{
    // Layers are the outermost index, so growing the vector moves no existing entry. The fill
    // value marks where shorter queues end.
    mBins.resize(++mLayerCount * mQueued.size() * kQueueLength, kEndOfQueue);
}

} // namespace Kestrine
