// Paints runs of one colour on a simple frame buffer. All shapes are made of these runs.
#pragma once

#include "engine/framebuffer/kernels/BlendKernels.h"
#include "engine/framebuffer/simple/CUlSimpleFrameBuffer.h"

/// Each colour byte times (alpha + 1) / 256.
uint32_t PremultiplyColor(uint32_t color);

/// Lays a premultiplied colour over the first `bytes` bytes of a pixel.
inline void BlendPixel(uint8_t* pixel, uint32_t bytes, uint32_t color)
{
    const uint32_t rest = 256 - (color >> 24);
    for (uint32_t i = 0; i < bytes; ++i, color >>= 8)
        pixel[i] = static_cast<uint8_t>((pixel[i] * rest >> 8) + (color & 0xFF));
}

/// Does no clipping of its own.
class Brush
{
public:
    enum class Mode
    {
        Set,
        Blend,
    };

    Brush(CUlSimpleFrameBuffer& frame, uint32_t color, Mode mode);

    void PaintPixel(int32_t x, int32_t y) const;
    /// `count` pixels to the right, or downwards, from (x, y).
    void PaintRow(int32_t x, int32_t y, uint32_t count) const;
    void PaintColumn(int32_t x, int32_t y, uint32_t count) const;
    /// Blends the colour at a strength of `coverage` / 256.
    void BlendCovered(int32_t x, int32_t y, uint32_t coverage) const;

private:
    uint8_t* PixelAt(int32_t x, int32_t y) const
    {
        return mRows[y] + static_cast<size_t>(x) * mBytesPerPixel;
    }

    const Kestrine::SBlendKernels& mKernels;
    uint8_t* const* mRows;
    uint32_t mBytesPerPixel;
    ptrdiff_t mStepDown;
    uint32_t mColor; ///< In the pixels' byte order.
    bool mBlends;
};
