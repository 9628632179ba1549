// What the GPU code reads from the properties of a pixel format.
#pragma once

#include "platform/framework/PixelFormats.h"

namespace Kestrine {

/// "BGra", four 32-bit floats: the format of lookup tables and of the renderer's own frames.
constexpr zelmediatypes::PixelFormat kGPUWorkingFormat = TV::kPixelFormat_BGRA_4444_32f;

/// 0 unless the format is packed.
int32_t GetBitsPerChannel(zelmediatypes::PixelFormat format);
/// 0 for full channels, 1 for two samples to a pixel.
uint32_t GetChannelLayout(zelmediatypes::PixelFormat format);
/// Meant for RGB formats; 0 where the properties give no size. Call it by its qualified name: the
/// media-types library has a function of the same name.
int32_t GetBytesPerPixel(zelmediatypes::PixelFormat format);

/// As kernels take a format: 0 for the half-float GPU formats, 1 for any other.
uint32_t GetPrecisionFlag(zelmediatypes::PixelFormat format);

} // namespace Kestrine
