// Placing one simple frame buffer on another.
#include "engine/foundation/memory/MemoryKernels.h"
#include "engine/framebuffer/kernels/ConverterKernels.h"
#include "engine/framebuffer/simple/Brush.h"

#include <cstring>

using namespace Kestrine;

namespace {

/// Carries runs of pixels from one frame's kind of row to another's.
class RowBlitter
{
public:
    // A 3-byte source has no alpha to blend with, so its pixels are copied even when blending is
    // asked for.
    RowBlitter(uint32_t destinationBytes, uint32_t sourceBytes, bool blend)
        : mDestinationBytes(destinationBytes), mSourceBytes(sourceBytes),
          mBlends(blend && sourceBytes == 4)
    {}

    void Place(uint8_t* to, const uint8_t* from, uint32_t count) const
    {
        if (mBlends && mDestinationBytes == 4)
            mBlend.BlendSpan(to, from, count);
        else if (mBlends)
            BlendOntoRGB(to, from, count);
        else if (mDestinationBytes == mSourceBytes)
            std::memcpy(to, from, size_t{count} * mSourceBytes);
        else if (mDestinationBytes == 3)
            mConvert.ConvertRGBA8ToRGB8(to, from, count);
        else
            mConvert.ConvertRGB8ToRGBA8(to, from, count);
    }

    /// Fills `count` 4-byte pixels. A clip may leave half of the first and of the last source
    /// pixel.
    void PlaceDoubled(uint8_t* to, const uint8_t* from, uint32_t count, bool startsWithHalf) const
    {
        // With a `count` of 6 and a leading half, one pixel is placed alone, two source pixels are
        // doubled to four, and a third gives the single last pixel. `count` must be at least 1
        // here, or it would wrap around.
        if (startsWithHalf) {
            Place(to, from, 1);
            to += 4;
            from += 4;
            --count;
        }
        const size_t whole = count / 2;
        if (mBlends)
            mBlend.BlendSpanDoubled(to, from, count / 2);
        else
            MemoryKernels().DoublePixels32(to, from, whole * 4);
        Place(to + whole * 8, from + whole * 4, count % 2);
    }

private:
    static void BlendOntoRGB(uint8_t* to, const uint8_t* from, uint32_t count)
    {
        // The source is premultiplied, so `BlendPixel` just adds it to the weakened background: a
        // byte of 200 under a source byte of 60 with alpha 128 becomes 100 + 60.
        for (size_t i = 0; i < count; ++i) {
            uint32_t color;
            std::memcpy(&color, from + i * 4, sizeof color);
            BlendPixel(to + i * 3, 3, color);
        }
    }

    const SBlendKernels& mBlend = BlendKernels();
    const SConverterKernels& mConvert = ConverterKernels();
    uint32_t mDestinationBytes;
    uint32_t mSourceBytes;
    bool mBlends;
};

} // namespace

void CUlSimpleFrameBuffer::Blit(const CUlSimpleFrameBuffer& source, const CUlRect& sourceRect,
                                CUlPoint position, const CUlRect* clip, bool blend)
{
    // Within one buffer, pixels could be read after being overwritten, so the source is cloned
    // first. The clone has its own buffer, which ends the recursion; if cloning fails, nothing is
    // drawn.
    if (mRaster.Holds(source.GetConstData())) {
        if (const auto copy = source.Clone())
            Blit(static_cast<const CUlSimpleFrameBuffer&>(*copy), sourceRect, position, clip,
                 blend);
        return;
    }

    const bool doubled = mHighResolution && !source.mHighResolution;
    const int64_t scale = doubled ? 2 : 1;
    CUlRect from = source.GetExtent();
    CUlRect area = GetDrawableArea(clip);
    // Doubling handles 4-byte pixels only, on both sides. `position` receives the corner of what
    // is left of `sourceRect` inside the source.
    if ((doubled && !(HasAlpha() && source.HasAlpha())) || !from.Intersect(sourceRect) ||
        !CutToPlacement(area, position, scale * (from.right - from.left),
                        scale * (from.bottom - from.top)))
        return;

    const RowBlitter blitter(mBytesPerPixel, source.mBytesPerPixel, blend);
    const auto count = static_cast<uint32_t>(area.right - area.left);
    // With `position.x` 10 and a left edge of 13, three columns are skipped; doubled, that starts
    // at the second half of source pixel 1. The 64-bit type keeps the difference from overflowing.
    const int64_t skipped = int64_t{area.left} - position.x;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        // When doubled, the division makes two successive rows read the same source row.
        const uint8_t* row = source.mRaster.rows[from.top + (int64_t{y} - position.y) / scale];
        const uint8_t* first = row + (from.left + skipped / scale) * source.mBytesPerPixel;
        uint8_t* to = mRaster.rows[y] + static_cast<size_t>(area.left) * mBytesPerPixel;
        if (doubled)
            blitter.PlaceDoubled(to, first, count, skipped % 2 != 0);
        else
            blitter.Place(to, first, count);
    }
}
