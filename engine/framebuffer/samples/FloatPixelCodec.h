// Reads and writes the rows of any pixel format as float R, G, B, A, normally in 0..1.
#pragma once

#include "engine/framebuffer/format/SFrameBufferFormat.h"

#include <cstdint>

namespace Kestrine {

constexpr uint32_t kFloatsPerPixel = 4;

/// Holds its choice of row functions, so make one for many rows. An invalid format makes a codec
/// that touches nothing.
class FloatPixelCodec
{
public:
    explicit FloatPixelCodec(const SFrameBufferFormat& format);

    /// Missing alpha reads as 1, intensity as equal R, G and B.
    void Read(const uint8_t* row, uint32_t x, uint32_t count, float* rgba) const;

    /// Integer precisions clamp to 0..1. Intensity takes the luminance, except that little-endian
    /// floats take R: rendering keeps its one-channel images there and must get them back exactly.
    void Write(uint8_t* row, uint32_t x, uint32_t count, const float* rgba) const;

    /// As `Write` without the vector kernels; intensity always takes the luminance.
    void WriteByCodes(uint8_t* row, uint32_t x, uint32_t count, const float* rgba) const;

private:
    void ReadByCodes(const uint8_t* row, uint32_t x, uint32_t count, float* rgba) const;

    SFrameBufferFormat mFormat;
    const struct FloatRunKernels* mKernels; ///< Null where the format has none.
};

/// NaN gives 0.
inline float ClampToUnit(float value)
{
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

} // namespace Kestrine
