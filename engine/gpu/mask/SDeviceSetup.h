// A contour as the rasterising kernel reads it (kernels/mask/MaskTriangles.cl): triangles in render
// pixels, and for each square tile the queues of those that reach into it.
#pragma once

#include "engine/mask/model/CPointPair.h"

namespace Kestrine {

struct STriangle
{
    /// For each vertex (a, b, c): a x + b y + c is 0 on the opposite edge and positive inside.
    std::array<std::array<float, 3>, 3> edges;
    std::array<float, 3> ramps, exponents, weights;
};

static_assert(sizeof(STriangle) == 72);

struct SMaskVertex
{
    CUlVector2 position; ///< in mask coordinates
    double ramp =
        1; ///< 1 on the inner outline, 0 on the outer (or the outer ramp of a bounded band)
    double exponent = 1;
    double weight = 1;
};

struct CUlShadingMask::CContour::SDeviceSetup
{
public:
    static constexpr uint32_t kTileSide = 32;
    static constexpr uint32_t kQueueLength = 256;
    static constexpr uint32_t kEndOfQueue = 0xFFFFFFFF;

    /// Without triangles. A render pixel is `position * scale + offset`.
    SDeviceSetup(uint32_t width, uint32_t height, CUlVector2 scale, CUlVector2 offset);

    bool WasMadeFor(uint32_t width, uint32_t height, CUlVector2 scale, CUlVector2 offset) const;

    /// Of either winding. One that is too thin to matter, or outside the tiles, is dropped.
    void SetupMaskTriangle(const std::array<SMaskVertex, 3>& vertices);

    uint32_t GetTilesAcross() const { return mTilesAcross; }
    uint32_t GetTileCount() const { return uint32_t(mQueued.size()); }
    uint32_t GetLayerCount() const { return mLayerCount; }
    /// Layer after layer, each with one queue of triangle numbers for each tile.
    const std::vector<uint32_t>& GetBins() const { return mBins; }
    const std::vector<STriangle>& GetTriangles() const { return mTriangles; }

private:
    void AddTriangleToBin(uint32_t tile, uint32_t triangle);
    void AddLayer();

    uint32_t mWidth, mHeight;
    CUlVector2 mScale, mOffset;
    uint32_t mTilesAcross, mTilesDown;
    uint32_t mLayerCount = 0;
    std::vector<uint32_t> mQueued; ///< for each tile, over all layers
    std::vector<uint32_t> mBins;
    std::vector<STriangle> mTriangles;
};

} // namespace Kestrine
