// Drawing on a simple frame buffer: rectangles, single pixels and whole-image effects.
#include "engine/framebuffer/simple/Brush.h"

#include <algorithm>
#include <bit>

namespace {

void PaintRect(const Brush& brush, const CUlRect& rect, CUlRect area)
{
    if (!area.Intersect(SortCorners(rect)))
        return;
    for (int32_t y = area.top; y < area.bottom; ++y)
        brush.PaintRow(area.left, y, static_cast<uint32_t>(area.right - area.left));
}

void PaintOutline(const Brush& brush, const CUlRect& corners, CUlRect area)
{
    const CUlRect rect = SortCorners(corners);
    if (!area.Intersect(rect))
        return;
    const auto width = static_cast<uint32_t>(area.right - area.left);
    const auto height = static_cast<uint32_t>(area.bottom - area.top);

    // Opposite edges of a rectangle one pixel thin are the same pixels, and are blended once.
    if (area.top == rect.top)
        brush.PaintRow(area.left, area.top, width);
    if (area.bottom == rect.bottom && rect.bottom - 1 != rect.top)
        brush.PaintRow(area.left, area.bottom - 1, width);

    // The sides lie between the first and last visible rows, also where those hold no edge.
    if (height < 3)
        return;
    if (area.left == rect.left)
        brush.PaintColumn(area.left, area.top + 1, height - 2);
    if (area.right == rect.right && rect.right - 1 != rect.left)
        brush.PaintColumn(area.right - 1, area.top + 1, height - 2);
}

} // namespace

void CUlSimpleFrameBuffer::Clear(uint32_t color)
{
    FillRect(GetExtent(), color);
}

void CUlSimpleFrameBuffer::FillRect(const CUlRect& rect, uint32_t color, const CUlRect* clip)
{
    PaintRect(Brush(*this, color, Brush::Mode::Set), rect, GetDrawableArea(clip));
}

void CUlSimpleFrameBuffer::BlendRect(const CUlRect& rect, uint32_t color, const CUlRect* clip)
{
    PaintRect(Brush(*this, color, Brush::Mode::Blend), rect, GetDrawableArea(clip));
}

void CUlSimpleFrameBuffer::DrawRectOutline(const CUlRect& rect, uint32_t color, const CUlRect* clip)
{
    PaintOutline(Brush(*this, color, Brush::Mode::Set), rect, GetDrawableArea(clip));
}

void CUlSimpleFrameBuffer::BlendRectOutline(const CUlRect& rect, uint32_t color,
                                            const CUlRect* clip)
{
    PaintOutline(Brush(*this, color, Brush::Mode::Blend), rect, GetDrawableArea(clip));
}

void CUlSimpleFrameBuffer::SetPixel(CUlPoint point, uint32_t color)
{
    const CUlRect extent = GetExtent();
    if (point.x >= 0 && point.x < extent.right && point.y >= 0 && point.y < extent.bottom)
        Brush(*this, color, Brush::Mode::Set).PaintPixel(point.x, point.y);
}

void CUlSimpleFrameBuffer::Tint(uint32_t color)
{
    const auto factors = std::bit_cast<std::array<uint8_t, 4>>(ConvertColorOrder(color));
    const size_t rowBytes = GetRowBytes();
    const uint32_t step = mBytesPerPixel;
    for (uint8_t* row : mRaster.rows)
        for (uint8_t* pixel = row; pixel != row + rowBytes; pixel += step)
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<uint8_t>(pixel[c] * (factors[c] + 1) >> 8);
}

void CUlSimpleFrameBuffer::DrawTestPattern()
{
    constexpr int32_t kTile = 32;
    const CUlRect extent = GetExtent();
    if (extent.right < kTile || extent.bottom < kTile)
        return;
    const int32_t greenStep = 256 / (extent.right / kTile);
    const int32_t blueStep = 256 / (extent.bottom / kTile);
    for (int32_t y = 0; y < extent.bottom; y += kTile)
        for (int32_t x = 0; x < extent.right; x += kTile) {
            const auto green = static_cast<uint8_t>(x / kTile * greenStep);
            const auto blue = static_cast<uint8_t>(y / kTile * blueStep);
            const std::array<uint8_t, 4> color{static_cast<uint8_t>(255 - green), green, blue, 255};
            FillRect({x, y, x + kTile, y + kTile}, std::bit_cast<uint32_t>(color));
        }
}

std::array<float, 4> CUlSimpleFrameBuffer::ColorToFloat(uint32_t color)
{
    const auto bytes = std::bit_cast<std::array<uint8_t, 4>>(color);
    return {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f};
}

uint32_t CUlSimpleFrameBuffer::ConvertColorOrder(uint32_t color) const
{
    return mChannelOrder == ChannelOrder::RGB ? color : std::rotr(__builtin_bswap32(color), 8);
}
