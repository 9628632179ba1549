// Moving pixels between frames of different sizes: an offset copy, a centred copy, and an affine
// warp that resamples the source through the inverse of a transform with a separable filter.
// Pixel (i, j) lies at (i, j), j counted from the top, with no half-pixel offset.
#pragma once

#include "engine/foundation/geometry/CUlRect.h"
#include "engine/mask/framing/CUl2DTransform.h"

#include <cstdint>

namespace Kestrine {

class CUlComplexFrameBuffer;

enum class EResampleFilter : uint32_t
{
    Box = 0,
    Triangle = 1,
    Gaussian = 2,
    Blackman = 3,
    Hermite = 4,
    SoftHermite = 5,
    Cubic = 6,
    CatmullRom = 7,
    Mitchell = 8,
    Lanczos3 = 9,
};

using ResampleKernel = float (*)(float distance);

/// Any id outside 1..9 gives the box. `radius` receives the kernel's support.
ResampleKernel SelectResampleFilter(uint32_t id, double& radius);

/// Source pixel (x + ox, y + oy) goes to destination pixel (x, y); outside the source is
/// transparent black. Any formats.
bool CopyFrameBufferWithOffset(const CUlComplexFrameBuffer& source, int32_t ox, int32_t oy,
                               CUlComplexFrameBuffer& destination);
/// The source's centre on the destination's, divisions truncating.
bool CopyFrameBufferCentred(const CUlComplexFrameBuffer& source,
                            CUlComplexFrameBuffer& destination);

/// The source is float RGBA in RGB order; the destination any format. Near the source's edges
/// the picture fades toward transparent black. False for a transform that cannot be inverted
/// (a scale of 0) and when memory runs out; the destination is then unchanged.
bool WarpFrameBuffer(const CUl2DTransform& transform, const CUlComplexFrameBuffer& source,
                     int32_t ox, int32_t oy, CUlComplexFrameBuffer& destination);
bool WarpFrameBufferCentred(const CUl2DTransform& transform, const CUlComplexFrameBuffer& source,
                            CUlComplexFrameBuffer& destination);
/// The warp centred in the crop window of the destination, the window clamped to it; every pixel
/// outside the window becomes transparent black, and an empty window leaves the whole frame so.
/// The destination is float RGBA in RGB order; a buffer one row longer than its height lets the
/// view onto a window that ends in the last row work in place.
bool WarpFrameBufferIntoCrop(const CUl2DTransform& transform, const CUlComplexFrameBuffer& source,
                             CUlRect crop, CUlComplexFrameBuffer& destination);
/// A pure translation with four exact cubic taps to an axis, for processors without SSSE3. Rows
/// are counted from the top as in the general warp, so both move the picture the same way.
bool TranslateFrameBuffer(const CUl2DTransform& transform, const CUlComplexFrameBuffer& source,
                          int32_t ox, int32_t oy, CUlComplexFrameBuffer& destination);

} // namespace Kestrine
