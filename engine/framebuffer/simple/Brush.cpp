/*
 * Prepares a colour once, in the constructor, so that the paint methods can write or blend it
 * without asking the frame again. Four-byte rows and blended four-byte columns go to kernels; the
 * rest is painted pixel by pixel. The row table is borrowed from the frame, so a brush must not be
 * used after the frame's rows or size have changed.
 */
#include "engine/framebuffer/simple/Brush.h"

#include "engine/foundation/memory/MemoryKernels.h"

#include <cstring>

using namespace Kestrine;

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000;

/// Every byte times `factor` / 256.
uint32_t ScaleBytes(uint32_t color, uint32_t factor)
{
    // Two bytes are scaled per multiplication, each with eight free bits above it for the product,
    // so `factor` may be at most 256.
    constexpr uint32_t kEvenBytes = 0x00FF00FF;
    return ((color & kEvenBytes) * factor >> 8 & kEvenBytes) |
           ((color >> 8 & kEvenBytes) * factor & ~kEvenBytes);
}

} // namespace

uint32_t PremultiplyColor(uint32_t color)
{
    return (ScaleBytes(color, (color >> 24) + 1) & ~kAlphaMask) | (color & kAlphaMask);
}

Brush::Brush(CUlSimpleFrameBuffer& frame, uint32_t color, Mode mode)
    : mKernels(BlendKernels()), mRows(frame.GetRows()), mBytesPerPixel(frame.GetBytesPerPixel()),
      mStepDown(ptrdiff_t{frame.GetLineStride()} * (frame.IsTopToBottom() ? 1 : -1)),
      mColor(frame.ConvertColorOrder(color)),
      mBlends(mode == Mode::Blend && (color & kAlphaMask) != kAlphaMask)
{
    // Both blending and frames with alpha need a premultiplied colour; a 3-byte frame in `Set`
    // mode stores it at full strength.
    if (mBlends || frame.HasAlpha())
        mColor = PremultiplyColor(mColor);
}

void Brush::PaintPixel(int32_t x, int32_t y) const
{
    uint8_t* pixel = PixelAt(x, y);
    if (mBlends)
        BlendPixel(pixel, mBytesPerPixel, mColor);
    else if (mBytesPerPixel == 4)
        std::memcpy(pixel, &mColor, 4);
    else
        std::memcpy(pixel, &mColor, 3);
}

void Brush::PaintRow(int32_t x, int32_t y, uint32_t count) const
{
    if (mBytesPerPixel != 4)
        for (uint32_t i = 0; i < count; ++i)
            PaintPixel(x + static_cast<int32_t>(i), y);
    else if (mBlends)
        mKernels.BlendColorSpan(PixelAt(x, y), mColor, count);
    else
        MemoryKernels().FillMemory32(PixelAt(x, y), mColor, count);
}

void Brush::PaintColumn(int32_t x, int32_t y, uint32_t count) const
{
    if (mBytesPerPixel == 4 && mBlends)
        mKernels.BlendColorColumn(PixelAt(x, y), mColor, count, mStepDown);
    else
        for (uint32_t i = 0; i < count; ++i)
            PaintPixel(x, y + static_cast<int32_t>(i));
}

void Brush::BlendCovered(int32_t x, int32_t y, uint32_t coverage) const
{
    BlendPixel(PixelAt(x, y), mBytesPerPixel, ScaleBytes(mColor, coverage));
}
