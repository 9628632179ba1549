// The vector loops behind FloatPixelCodec for the common, little-endian formats. They give the same
// bits as its general path, for any count and alignment.
#pragma once

#include "engine/foundation/simd/SimdBuild.h"

#include <cstdint>

namespace Kestrine {

struct FloatRunKernels
{
    uint32_t bytesPerPixel;
    void (*read)(float* rgba, const uint8_t* pixels, uint32_t count);
    /// Null where writing takes the luminance.
    void (*write)(uint8_t* pixels, const float* rgba, uint32_t count);
};

/// The layouts of one precision.
struct FloatRunKernelFamily
{
    FloatRunKernels intensity, rgb, bgr, rgba, bgra;
};

struct SFloatRunKernelTable
{
    SimdBuild build;
    FloatRunKernelFamily int8, int16, float16, float32;
};

KESTRINE_KERNEL_TABLE(SFloatRunKernelTable, FloatRunKernelTable)

} // namespace Kestrine
