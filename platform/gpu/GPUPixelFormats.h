// The formats of frames on a GPU: B, G, R and a fourth channel per pixel, top row first.
#pragma once

#include "platform/mediatypes/PixelFormat.h"

namespace HX {

// Takes a name of exactly four characters plus the terminator. `half` selects layout and depth
// together, so the two cannot disagree.
constexpr zelmediatypes::PixelFormat MakeGPUPixelFormat(const char (&name)[5], bool half,
                                                        zelmediatypes::AlphaKind alpha)
{
    using namespace zelmediatypes;
    const PixelLayout layout = half ? PixelLayout::BGRA16 : PixelLayout::BGRA32f;
    const SampleDepth depth = half ? SampleDepth::Float16 : SampleDepth::Float32;
    // The device memory flag is what CreateGPUVideoFrame demands of a format; without it no frame
    // could be made.
    return {MakeHostFourCC(name), PixelFormat::MakeProperties(layout, ColorModel::RGB, alpha) |
                                      uint32_t(depth) << PixelFormat::kDepthShift |
                                      PixelFormat::kDeviceMemory};
}

constexpr auto kPixelFormat_GPU_BGRA_4444_16f =
    MakeGPUPixelFormat("GPha", true, zelmediatypes::AlphaKind::Straight);
constexpr auto kPixelFormat_GPU_BGRX_4444_16f =
    MakeGPUPixelFormat("GPhx", true, zelmediatypes::AlphaKind::Ignored);
constexpr auto kPixelFormat_GPU_BGRA_4444_32f =
    MakeGPUPixelFormat("GPfa", false, zelmediatypes::AlphaKind::Straight);
constexpr auto kPixelFormat_GPU_BGRX_4444_32f =
    MakeGPUPixelFormat("GPfx", false, zelmediatypes::AlphaKind::Ignored);

// Checks at compile time that the depth shifted into the properties comes back intact through
// GetDepth. It would catch a shift that no longer matches, or another property overlapping those
// bits.
static_assert(kPixelFormat_GPU_BGRA_4444_16f.GetDepth() == zelmediatypes::SampleDepth::Float16);

} // namespace HX
