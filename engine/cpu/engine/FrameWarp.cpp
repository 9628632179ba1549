/*
 * Copies, warps and translates pictures between frames of different sizes. The general warp turns
 * the transform into a source position and constant steps per output pixel, tabulates a cubic
 * kernel and resamples row by row; identity and near-identity transforms fall back to the offset
 * copy. The crop variant runs the same warp through a view onto part of the destination and then
 * clears the rest. The translation variant computes its few weights once and filters rows, then
 * columns, in plain code.
 */
#include "engine/cpu/engine/FrameWarp.h"

#include "engine/cpu/machine/WarpResampleRow.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "platform/core/AllocationFailures.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Kestrine {
namespace {

constexpr int kTableSize = 1024;
// The last index, not the size: entry 0 is distance 0 and entry 1023 lies exactly at the kernel's
// radius.
constexpr float kTableLast = kTableSize - 1;

CUlMatrix3x3 Translation(double x, double y)
{
    CUlMatrix3x3 m;
    m.SetTranslation(x, y);
    return m;
}

bool IsSingular(const CUl2DTransform& transform)
{
    // Written as a negated test so that NaN scales are caught along with infinite ones.
    if (!(std::isfinite(transform.mScaleX) && std::isfinite(transform.mScaleY)) ||
        transform.mScaleX == 0 || transform.mScaleY == 0)
        return true;
    for (const auto& row : transform.mInverse.mRows)
        for (double element : row)
            if (!std::isfinite(element))
                return true;
    const auto& m = transform.mMatrix;
    // Rejects only what is practically zero: a scale of 0.001 on both axes gives a determinant of
    // 1e-6 and passes.
    return std::fabs(m[0][0] * m[1][1] - m[0][1] * m[1][0]) < 1e-300;
}

/// Output (x, y, 1) times the result is the source position, both counted from the top.
CUlMatrix3x3 SourceMapping(const CUl2DTransform& transform, const CUlComplexFrameBuffer& source,
                           int32_t ox, int32_t oy, const CUlComplexFrameBuffer& destination)
{
    const double dW = destination.GetWidth(), dH = destination.GetHeight();
    const double sH = source.GetHeight();
    // The output point is a row vector, so the factors apply from left to right: move the
    // destination's centre to the origin, undo the transform, then move to the matching place in
    // the source.
    CUlMatrix3x3 first = Translation(-dW * 0.5, -dH * 0.5), middle, mapping;
    first.Multiply(transform.mInverse, middle);
    middle.Multiply(Translation(ox + dW * 0.5, (sH - oy - dH) + dH * 0.5), mapping);
    return mapping;
}

struct SAxis
{
    float support;    ///< half the width of the window of taps
    float tableScale; ///< 1023 / support
    int32_t taps;
};

// Shrinking widens the kernel so that each source pixel still counts. With a radius of 2, a scale
// of 0.5 gives a support of 4, a tableScale of 255.75 and 8 taps, while a scale of 2 keeps the
// support at 2 with 4 taps. The scale must not be 0; WarpFrameBuffer turns that away first.
SAxis MakeAxis(double radius, double scale, float start)
{
    const double support = std::fabs(scale) < 1 ? radius / std::fabs(scale) : radius;
    SAxis axis{float(support), float(kTableLast / support), 1};
    axis.taps = std::max(1, int32_t(std::ceil((start + axis.support) - (start - axis.support))));
    return axis;
}

/// The view wrote into a copy of the buffer that it shares: bring its pixels over.
void CopyViewBack(const CUlComplexFrameBuffer& view, CUlComplexFrameBuffer& frame,
                  const CUlRect& crop)
{
    std::vector<float> row(size_t(crop.Width()) * 4);
    for (int32_t y = crop.top; y < crop.bottom; ++y) {
        // Row 0 of the view is row crop.top of the frame, and its column 0 is crop.left.
        view.ReadPixels(uint32_t(y - crop.top), 0, uint32_t(crop.Width()), row.data());
        frame.WritePixels(uint32_t(y), uint32_t(crop.left), uint32_t(crop.Width()), row.data());
    }
}

// Expects a crop already clamped to the frame, since the strip widths are unsigned and would wrap.
// In a frame 100 wide, a crop from 20 to 70 clears the first 20 pixels and the last 30 of its
// rows, and the whole of the rows above and below.
void ClearOutside(CUlComplexFrameBuffer& frame, const CUlRect& crop)
{
    const uint32_t width = frame.GetWidth();
    const std::vector<float> zero(size_t(width) * 4, 0.0f);
    for (uint32_t y = 0; y < frame.GetHeight(); ++y) {
        const int32_t row = int32_t(y);
        if (crop.IsEmpty() || row < crop.top || row >= crop.bottom) {
            frame.WritePixels(y, 0, width, zero.data());
            continue;
        }
        frame.WritePixels(y, 0, uint32_t(crop.left), zero.data());
        frame.WritePixels(y, uint32_t(crop.right), width - uint32_t(crop.right), zero.data());
    }
}

} // namespace

bool CopyFrameBufferWithOffset(const CUlComplexFrameBuffer& source, int32_t ox, int32_t oy,
                               CUlComplexFrameBuffer& destination)
{
    const int64_t dW = destination.GetWidth(), sW = source.GetWidth();
    const int64_t sH = source.GetHeight();
    if (dW == sW && destination.GetHeight() == sH && ox == 0 && oy == 0)
        return source.ConvertInto(destination);
    std::vector<float> row;
    try {
        row.assign(size_t(dW) * 4, 0.0f);
    } catch (const std::bad_alloc&) {
        vodurav::utility::NoteFailedAllocation();
        return false;
    }
    // Where the overlap starts in the destination and in the source. A source 4 wide copied into 6
    // with ox = -1 gives first 1, from 0 and count min(6, 5) - 1 = 4, so pixels 0 and 5 stay zero.
    // With ox = 2 it gives first 0, from 2 and count 2.
    const int64_t first = std::max<int64_t>(-ox, 0), from = std::max<int64_t>(ox, 0);
    // Without the guard, frames that do not meet would yield a negative count.
    const int64_t count = (-ox < dW && sW - ox > 0) ? std::min(dW, sW - ox) - first : 0;
    for (uint32_t y = 0; y < destination.GetHeight(); ++y) {
        const int64_t sourceRow = int64_t(y) + oy;
        // The row buffer is reused. A row off the source has to zero the copied span again, or it
        // would repeat the row before; the margins were zeroed once and are never written.
        if (count > 0 && sourceRow >= 0 && sourceRow < sH)
            source.ReadPixels(uint32_t(sourceRow), uint32_t(from), uint32_t(count),
                              row.data() + first * 4);
        else if (count > 0)
            std::fill_n(row.data() + first * 4, count * 4, 0.0f);
        destination.WritePixels(y, 0, uint32_t(dW), row.data());
    }
    return true;
}

bool CopyFrameBufferCentred(const CUlComplexFrameBuffer& source, CUlComplexFrameBuffer& destination)
{
    // The sizes are made signed before subtracting, as a smaller source would wrap. Truncation
    // goes toward zero: 5 into 8 gives -3 / 2 = -1.
    const int32_t ox = (int32_t(source.GetWidth()) - int32_t(destination.GetWidth())) / 2;
    const int32_t oy = (int32_t(source.GetHeight()) - int32_t(destination.GetHeight())) / 2;
    return CopyFrameBufferWithOffset(source, ox, oy, destination);
}

bool WarpFrameBufferCentred(const CUl2DTransform& transform, const CUlComplexFrameBuffer& source,
                            CUlComplexFrameBuffer& destination)
{
    const int32_t ox = (int32_t(source.GetWidth()) - int32_t(destination.GetWidth())) / 2;
    const int32_t oy = (int32_t(source.GetHeight()) - int32_t(destination.GetHeight())) / 2;
    return WarpFrameBuffer(transform, source, ox, oy, destination);
}

bool WarpFrameBuffer(const CUl2DTransform& transform, const CUlComplexFrameBuffer& source,
                     int32_t ox, int32_t oy, CUlComplexFrameBuffer& destination)
{
    if (transform.mIsIdentity)
        return CopyFrameBufferWithOffset(source, ox, oy, destination);
    if (IsSingular(transform))
        return false;
    bool nearIdentity = true;
    // Rounding can leave a transform a hair off identity. Copying it spares the picture a pass
    // through the filter.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            nearIdentity &= std::fabs(transform.mMatrix[r][c] - (r == c ? 1.0 : 0.0)) <= 1e-9;
    if (nearIdentity &&
        (std::fabs(transform.mScaleX - 1) < 1e-9 || std::fabs(transform.mScaleY - 1) < 1e-9))
        return CopyFrameBufferWithOffset(source, ox, oy, destination);

    const uint32_t width = destination.GetWidth(), height = destination.GetHeight();
    const int32_t sW = int32_t(source.GetWidth()), sH = int32_t(source.GetHeight());
    const CUlMatrix3x3 m = SourceMapping(transform, source, ox, oy, destination);
    // The mapping is affine, so three probes describe it: pixel (x, y) reads from origin + x *
    // (dudx, dvdx) + y * (dudy, dvdy). For a plain doubling in size dudx and dvdy are 0.5 and the
    // other two are 0.
    const CUlVector2 origin = m.TransformPoint({0, 0});
    const float dudx = float(m.TransformPoint({1, 0}).x - origin.x);
    const float dvdx = float(m.TransformPoint({1, 0}).y - origin.y);
    const float dudy = float(m.TransformPoint({0, 1}).x - origin.x);
    const float dvdy = float(m.TransformPoint({0, 1}).y - origin.y);

    double radius = 0;
    // Also sets radius, which the table and both axes below depend on.
    const ResampleKernel kernel = SelectResampleFilter(uint32_t(EResampleFilter::Cubic), radius);
    std::vector<float> table(kTableSize), row;
    // The width is rounded up to whole blocks: with blocks of 4, a width of 10 needs room for 12
    // pixels. Only the first `width` of them reach the destination.
    try {
        // The row kernel writes whole blocks of pixels.
        row.resize((size_t(width) + kWarpBlockPixels - 1) / kWarpBlockPixels * kWarpBlockPixels *
                   4);
    } catch (const std::bad_alloc&) {
        vodurav::utility::NoteFailedAllocation();
        return false;
    }
    // The table is in kernel units and tableScale converts source distances to its indices, so one
    // table serves both axes. With a radius of 2 and a support of 4, distance 2 lands at 511.5,
    // where the kernel's value for distance 1 lies.
    for (int i = 0; i < kTableSize; ++i)
        table[size_t(i)] = kernel(float(i * radius) / kTableLast);
    const float blockStart = kWarpBlockPixels;
    const SAxis ax = MakeAxis(radius, transform.mScaleX, float(origin.x) - blockStart * dudx);
    const SAxis ay = MakeAxis(radius, transform.mScaleY, float(origin.y) - blockStart * dvdx);
    const uint8_t* const* rows = source.GetConstRows();
    WarpRowParams parameters{};
    // Positions start empty and are filled for each row below; the second value is the step over a
    // whole block, not over one pixel.
    parameters.x = {{}, kWarpBlockPixels * dudx, ax.support, ax.tableScale, ax.taps, sW};
    parameters.y = {{}, kWarpBlockPixels * dvdx, ay.support, ay.tableScale, ay.taps, sH};
    const ptrdiff_t stride = source.GetLineStride();
    // The signed byte distance between rows, negative when they are stored bottom up. A single row
    // has no neighbour to measure against, so the stride and the orientation stand in.
    parameters.rowStep = sH > 1 ? rows[1] - rows[0] : (source.IsTopToBottom() ? stride : -stride);

    float rowU = float(origin.x), rowV = float(origin.y);
    for (uint32_t y = 0; y < height; ++y) {
        // The kernel steps a block ahead before each block: start a block before the row.
        float u = rowU - blockStart * dudx, v = rowV - blockStart * dvdx;
        for (int i = 0; i < kWarpBlockPixels; ++i, u += dudx, v += dvdx) {
            parameters.x.positions[i] = u;
            parameters.y.positions[i] = v;
        }
        WarpResampleRow(table.data(), row.data(), row.data() + size_t(width) * 4, parameters,
                        rows[0]);
        destination.WritePixels(y, 0, width, row.data());
        // Under rotation or shear a step down also moves sideways in the source, so both
        // coordinates advance.
        rowU += dudy;
        rowV += dvdy;
    }
    return true;
}

bool WarpFrameBufferIntoCrop(const CUl2DTransform& transform, const CUlComplexFrameBuffer& source,
                             CUlRect crop, CUlComplexFrameBuffer& destination)
{
    SFrameBufferFormat format = destination.GetFormat();
    // The view has to step by the destination's real stride, as its rows lie inside the
    // destination's.
    format.lineStride = destination.GetLineStride();
    constexpr uint32_t kPixelBytes = 16;
    const uint32_t width = destination.GetWidth(), height = destination.GetHeight();
    // The byte offset of the view assumes four 32-bit floats per pixel, so other formats are
    // refused before a pixel changes.
    if (format.type != PixelType::RGBA || format.precision != SamplePrecision::Float32 ||
        format.channelOrder != ChannelOrder::RGB)
        return false;
    if (!crop.IsEmpty()) {
        crop.left = std::clamp(crop.left, 0, int32_t(width));
        // Clamped from the new left edge, so the width cannot turn negative. In a frame 100 wide,
        // -10 to 130 becomes 0 to 100.
        crop.right = std::clamp(crop.right, crop.left, int32_t(width));
        crop.top = std::clamp(crop.top, 0, int32_t(height));
        crop.bottom = std::clamp(crop.bottom, crop.top, int32_t(height));
        // The view starts at the window's first pixel: with a stride of 1600, top 2 and left 3
        // give 3200 + 48 = 3248 bytes.
        CUlComplexFrameBuffer view(
            destination.GetSharedBuffer(), uint32_t(crop.Width()), uint32_t(crop.Height()), format,
            format.lineStride * uint32_t(crop.top) + kPixelBytes * uint32_t(crop.left));
        if (!WarpFrameBufferCentred(transform, source, view))
            return false;
        CopyViewBack(view, destination, crop);
    }
    // Comes after the warp, so a failed warp returns without clearing what lies around the window.
    ClearOutside(destination, crop);
    return true;
}

// With no rotation or scale the fractional offset is the same for every pixel, so four weights per
// axis are worked out once. Only the mapped origin is used; the rest of the transform is ignored.
bool TranslateFrameBuffer(const CUl2DTransform& transform, const CUlComplexFrameBuffer& source,
                          int32_t ox, int32_t oy, CUlComplexFrameBuffer& destination)
{
    if (IsSingular(transform))
        return false;
    const uint32_t width = destination.GetWidth(), height = destination.GetHeight();
    const int32_t sW = int32_t(source.GetWidth()), sH = int32_t(source.GetHeight());
    const CUlVector2 origin =
        SourceMapping(transform, source, ox, oy, destination).TransformPoint({0, 0});
    // Floor, not truncation, keeps the fraction in 0 to 1 for negative positions as well: -0.25
    // gives base -1 and fraction 0.75.
    const double baseU = std::floor(origin.x), baseV = std::floor(origin.y);
    const double fx = origin.x - baseU, fy = origin.y - baseV;
    double radius = 0;
    const ResampleKernel kernel = SelectResampleFilter(uint32_t(EResampleFilter::Cubic), radius);
    float wx[4], wy[4], sumX = 0, sumY = 0;
    for (int i = 0; i < 4; ++i) {
        // The taps sit at base - 1 to base + 2. A fraction of 0.25 puts them at distances 1.25,
        // 0.25, 0.75 and 1.75.
        sumX += wx[i] = kernel(float(std::fabs(i - 1 - fx)));
        sumY += wy[i] = kernel(float(std::fabs(i - 1 - fy)));
    }
    // Normalised to a sum of 1 so that flat areas keep their value.
    for (int i = 0; i < 4; ++i) {
        wx[i] /= sumX;
        wy[i] /= sumY;
    }
    std::vector<float> sourceRow, vertical, out;
    try {
        sourceRow.resize(size_t(sW) * 4);
        vertical.resize(size_t(sW) * 4);
        out.resize(size_t(width) * 4);
    } catch (const std::bad_alloc&) {
        vodurav::utility::NoteFailedAllocation();
        return false;
    }
    for (uint32_t y = 0; y < height; ++y) {
        std::fill(vertical.begin(), vertical.end(), 0.0f);
        for (int j = 0; j < 4; ++j) {
            const int64_t r = int64_t(baseV) - 1 + y + j;
            // The weight of a skipped row is not shared among the others, which makes the picture
            // fade at its edges. The column loop below does the same.
            if (r < 0 || r >= sH || sW == 0)
                continue;
            source.ReadPixels(uint32_t(r), 0, uint32_t(sW), sourceRow.data());
            for (size_t k = 0; k < vertical.size(); ++k)
                vertical[k] += wy[j] * sourceRow[k];
        }
        // Second half of the separable filter: `vertical` now holds one blended row at source
        // width, and each output pixel mixes four of its columns.
        for (uint32_t x = 0; x < width; ++x)
            for (int k = 0; k < 4; ++k) {
                float sum = 0;
                for (int i = 0; i < 4; ++i) {
                    // Signed 64-bit, so a column left of the source stays negative and fails the
                    // range test instead of wrapping.
                    const int64_t c = int64_t(baseU) - 1 + x + i;
                    if (c >= 0 && c < sW)
                        sum += wx[i] * vertical[size_t(c) * 4 + size_t(k)];
                }
                out[size_t(x) * 4 + size_t(k)] = sum;
            }
        destination.WritePixels(y, 0, width, out.data());
    }
    return true;
}

} // namespace Kestrine
