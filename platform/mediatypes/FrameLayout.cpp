/*
 * Computes a frame's byte size and where its planes start. GetFrameLayout checks the sides, then
 * picks a rule by pixel layout: DV gets a fixed size, the others append planes through AddPlane.
 * Packed layouts without their own rule take their row size from GetBytesPerPixel.
 */
#include "platform/mediatypes/FrameLayout.h"

namespace zelmediatypes {
namespace {

constexpr int32_t kV210GroupPixels = 48;
constexpr int32_t kV210GroupBytes = 128;

constexpr int32_t DivideUp(int32_t value, int32_t unit)
{
    return (value + unit - 1) / unit;
}

size_t GetDVFrameSize(SvPixelFormat format)
{
    constexpr size_t kSequenceBytes = 12000;
    constexpr size_t kChannel525 = 10 * kSequenceBytes;
    constexpr size_t kChannel625 = 12 * kSequenceBytes;
    switch (format) {
    case SvPixelFormat::DV25_525:
        return kChannel525;
    case SvPixelFormat::DV25_625:
        return kChannel625;
    case SvPixelFormat::DV50_525:
    case SvPixelFormat::DV100_720_60:
        return 2 * kChannel525;
    case SvPixelFormat::DV50_625:
    case SvPixelFormat::DV100_720_50:
        return 2 * kChannel625;
    case SvPixelFormat::DV100_1080_60:
        return 4 * kChannel525;
    // Any format not listed above gets this size, so callers must pass a DV one.
    default:
        return 4 * kChannel625;
    }
}

// The running size becomes the new plane's offset, so planes lie back to back in call order, three
// at most.
void AddPlane(FrameLayout& layout, int32_t rowBytes, int32_t rowCount)
{
    layout.planes[size_t(layout.planeCount++)] = {layout.size, rowBytes, rowCount};
    layout.size += size_t(rowBytes) * size_t(rowCount);
}

} // namespace

std::optional<FrameLayout> GetFrameLayout(PixelFormat format, int32_t width, int32_t height)
{
    // Bounding the sides first keeps the int32_t row arithmetic from overflowing: the widest row
    // is 16384 * 16 = 262144 bytes.
    if (width < 1 || height < 1 || width > kLargestFrameSide || height > kLargestFrameSide) {
        return std::nullopt;
    }
    FrameLayout layout;
    switch (format.GetLayout()) {
    case PixelLayout::Opaque:
        return std::nullopt;
    case PixelLayout::DV:
        layout.size = GetDVFrameSize(SvPixelFormat{format.GetName()});
        break;
    case PixelLayout::Planar420:
        AddPlane(layout, width, height);
        // Odd sides round up: 5 x 3 gives planes of 15, 6 and 6 bytes at offsets 0, 15 and 21.
        AddPlane(layout, DivideUp(width, 2), DivideUp(height, 2));
        AddPlane(layout, DivideUp(width, 2), DivideUp(height, 2));
        break;
    case PixelLayout::V210:
        // A started group counts whole: 1280 pixels need 27 groups, 3456 bytes.
        AddPlane(layout, DivideUp(width, kV210GroupPixels) * kV210GroupBytes, height);
        break;
    case PixelLayout::UYVY8:
    case PixelLayout::YUYV8:
        AddPlane(layout, DivideUp(width, 2) * 4, height);
        break;
    default:
        AddPlane(layout, width * GetBytesPerPixel(format), height);
    }
    return layout;
}

int32_t GetBytesPerPixel(PixelFormat format)
{
    switch (format.GetLayout()) {
    case PixelLayout::UYVY8:
    case PixelLayout::YUYV8:
        return 2;
    case PixelLayout::BGRA8:
    case PixelLayout::ARGB8:
    case PixelLayout::VUYA8:
    case PixelLayout::RGB10:
        return 4;
    case PixelLayout::BGRA16:
        return 8;
    case PixelLayout::BGRA32f:
    case PixelLayout::VUYA32f:
        return 16;
    default:
        return 0;
    }
}

} // namespace zelmediatypes
