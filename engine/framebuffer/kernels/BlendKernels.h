// The vector loops over premultiplied 8-bit pixels with alpha in byte 3. They take any count and
// any alignment. Byte i of a colour word goes to byte i of a pixel, so the channel order is of no
// concern. Below, d, s and c are a byte of the destination, the source and the colour, and a is
// the alpha of the source or the colour.
#pragma once

#include "engine/foundation/simd/SimdBuild.h"

#include <cstddef>
#include <cstdint>

namespace Kestrine {

struct SGlyphMaskParameters
{
    int32_t rows;
    uint32_t color;
    int32_t destinationStride; ///< Bytes; negative for bottom-up frames.
    uint32_t coverageStride;
};

struct SBlendKernels
{
    SimdBuild build;

    /// d = (d * (256 - a) >> 8) + c, saturated.
    void (*BlendColorSpan)(uint8_t* pixels, uint32_t color, uint32_t count);
    /// The same for pixels that lie `stride` bytes apart.
    void (*BlendColorColumn)(uint8_t* first, uint32_t color, uint32_t count, ptrdiff_t stride);
    /// Lays the colour over the pixels through one byte of coverage for each.
    void (*BlendGlyphMask)(uint8_t* destination, const uint8_t* coverage, uint32_t width,
                           const SGlyphMaskParameters& parameters);
    /// d = d * (a + 1) >> 8 for the colour bytes, with the pixel's own alpha.
    void (*PremultiplySpan)(uint8_t* pixels, uint32_t count);

    /// d = (d * (256 - a) >> 8) + s, wrapping.
    void (*BlendSpan)(uint8_t* destination, const uint8_t* source, uint32_t count);
    /// The doubled forms lay each of `count` source pixels over two destination pixels.
    void (*BlendSpanDoubled)(uint8_t* destination, const uint8_t* source, uint32_t count);
    /// d = (s * opacity + d * (255 - (a * opacity >> 8))) >> 8; an opacity of 256 is opaque.
    void (*BlendSpanOpacity)(uint8_t* destination, const uint8_t* source, uint32_t count,
                             uint16_t opacity);
    void (*BlendSpanOpacityDoubled)(uint8_t* destination, const uint8_t* source, uint32_t count,
                                    uint16_t opacity);

    /// Moves the colour bytes of pixel i by (weights[i] + 1) * factors[i % 4] / 256 of the way to
    /// the source's, and makes the pixel opaque.
    void (*BlendWeightedSpan)(uint8_t* destination, const uint8_t* weights, uint32_t count,
                              const float factors[4], const uint8_t* source);
};

KESTRINE_KERNEL_TABLE(SBlendKernels, BlendKernels)

} // namespace Kestrine
