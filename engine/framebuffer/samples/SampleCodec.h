// Where the samples of each pixel format lie in a row: the one place that knows byte order and
// 10-bit packing. Converters, per-pixel access and the alpha operations all work on the plain
// codes that it hands out.
#pragma once

#include "engine/framebuffer/format/SFrameBufferFormat.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace Kestrine {

/// One pixel's samples in memory order: the integer value, or the bits of a float or a half.
using PixelCodes = std::array<uint32_t, 4>;

constexpr uint32_t kAlphaChannel = 3;

/// Loads and stores a run of pixels that starts at column `x`. Codes of channels that the format
/// lacks are neither written by `load` nor read by `store`; neighbouring pixels keep their bits.
struct SampleCodec
{
    void (*load)(const uint8_t* row, uint32_t x, std::span<PixelCodes> pixels);
    void (*store)(uint8_t* row, uint32_t x, std::span<const PixelCodes> pixels);
};

/// Null for an invalid format.
const SampleCodec* FindSampleCodec(const SFrameBufferFormat& format);

/// The code that stands for 1.0 in a colour channel.
uint32_t GetUnitCode(SamplePrecision precision);

/// Calls `work(first, codes)` for successive pieces of a run, with room for each piece's codes.
template <class Work>
void ForEachCodeBlock(uint32_t count, Work&& work)
{
    constexpr uint32_t kBlockPixels = 256; // 4 KiB: stays in the first-level cache
    PixelCodes block[kBlockPixels];
    for (uint32_t first = 0, size = 0; first < count; first += size) {
        size = std::min(kBlockPixels, count - first);
        work(first, std::span<PixelCodes>(block, size));
    }
}

/// Carries a row from one layout into another, calling `change(PixelCodes&)` on the way.
template <class Change>
void TranscodeRow(const SampleCodec& to, uint8_t* destination, const SampleCodec& from,
                  const uint8_t* source, uint32_t width, Change&& change)
{
    ForEachCodeBlock(width, [&](uint32_t x, std::span<PixelCodes> pixels) {
        from.load(source, x, pixels);
        for (PixelCodes& pixel : pixels)
            change(pixel);
        to.store(destination, x, pixels);
    });
}

} // namespace Kestrine
