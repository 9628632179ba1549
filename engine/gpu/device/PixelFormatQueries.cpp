/*
 * Derives channel depth, layout, pixel size and the kernels' precision flag from the properties of
 * a pixel format. A planar or unpacked format has 0 bits per channel, which makes its bytes per
 * pixel 0 too.
 */
#include "engine/gpu/device/PixelFormatQueries.h"

#include "platform/gpu/GPUPixelFormats.h"

namespace Kestrine {

using zelmediatypes::PixelFormat;

int32_t GetBitsPerChannel(PixelFormat format)
{
    // Indexed by the depth's numeric value, so the order must match that enumeration.
    constexpr int32_t kBitsOfDepth[] = {8, 10, 16, 16, 24, 32, 0, 0};
    return format.IsPacked() && !format.IsPlanar() ? kBitsOfDepth[size_t(format.GetDepth())] : 0;
}

uint32_t GetChannelLayout(PixelFormat format)
{
    return format.GetProperties() >> PixelFormat::kColorModelShift & 3;
}

int32_t GetBytesPerPixel(PixelFormat format)
{
    const int32_t bits = GetBitsPerChannel(format);
    const uint32_t layout = GetChannelLayout(format);
    const bool tenBit = bits == 10;
    if (layout == 0 && format.GetAlphaKind() != zelmediatypes::AlphaKind::None)
        return 4 * bits / 8;
    // Two samples to a pixel: 16 bits give 2 * 16 / 8 = 4 bytes.
    if (layout == 1)
        return tenBit ? 0 : 2 * bits / 8;
    if (tenBit)
        return sizeof(uint32_t);
    return layout == 0 ? 3 * bits / 8 : 0;
}

uint32_t GetPrecisionFlag(PixelFormat format)
{
    return format != HX::kPixelFormat_GPU_BGRA_4444_16f &&
           format != HX::kPixelFormat_GPU_BGRX_4444_16f;
}

} // namespace Kestrine
