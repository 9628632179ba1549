/*
 * Blends colours, masks and source rows into rows of 4-byte pixels, one native vector at a time.
 * UpdatePixels walks the destination and hands each vector to a lambda, with a shortened last
 * step; BlendRuns adds a source row to that. The arithmetic mostly goes through CombineBytes,
 * which gives every byte 16 bits of room. The table at the end publishes the functions together
 * with the tag of this build.
 */
#include "engine/framebuffer/kernels/BlendKernels.h"

#include "engine/foundation/simd/Simd.h"

namespace Kestrine::KESTRINE_SIMD_BUILD {
namespace {

using Pixels = Native<uint32_t>;
using Shorts = Native<uint16_t>;

constexpr size_t kPixels = kLanes<Pixels>;
constexpr size_t kPixelBytes = 4;
constexpr uint32_t kAlphaByte = 0xFF000000;

/// Each pixel's value in both of its 16-bit lanes.
KESTRINE_INLINE Shorts InBothHalves(Pixels values)
{
    // 0x80 becomes 0x00800080. The values must be below 65536, or the two halves would mix.
    return As<uint16_t>(values | values << 16);
}

KESTRINE_INLINE Shorts AlphaOf(Pixels pixels)
{
    return InBothHalves(pixels >> 24);
}

/// formula(a, b) >> 8 for every pair of bytes, computed in 16 bits.
template <class Formula>
KESTRINE_INLINE Pixels CombineBytes(Pixels a, Pixels b, Formula formula)
{
    const Shorts first = As<uint16_t>(a), second = As<uint16_t>(b);
    // Even and odd bytes are computed apart, so that each has a 16-bit lane for its product.
    const Shorts even = formula(first & 0xFF, second & 0xFF);
    const Shorts odd = formula(first >> 8, second >> 8);
    // The high byte of each result is the answer. An even result of 0x1234 is shifted down to
    // 0x12, while an odd one already has its 0x12 in the right place and only loses the low byte.
    return As<uint32_t>(even >> 8 | (odd & 0xFF00));
}

/// Every byte times `factor` / 256.
KESTRINE_INLINE Pixels Scaled(Pixels pixels, Shorts factor)
{
    // A factor of 256 returns the byte unchanged, and 255 * 256 = 65280 still fits the lane.
    return CombineBytes(pixels, pixels, [factor](Shorts bytes, Shorts) { return bytes * factor; });
}

KESTRINE_INLINE Pixels WithAlphaOf(Pixels colors, Pixels alphas)
{
    return (colors & ~kAlphaByte) | (alphas & kAlphaByte);
}

/// A whole vector, or its first `count` lanes.
template <class V>
KESTRINE_INLINE V LoadLanes(const uint8_t* from, size_t count)
{
    // The partial load takes only the bytes of the counted lanes, so nothing past the end of a row
    // is read.
    return count == kLanes<V> ? Load<V>(from) : LoadPart<V>(from, count * sizeof(Lane<V>));
}

KESTRINE_INLINE Pixels LoadWeights(const uint8_t* from, size_t count)
{
    return Widen<uint32_t>(LoadLanes<Like<uint8_t, Pixels>>(from, count));
}

/// Replaces the pixels, n at a time from pixel i on, by `blend(pixels, i, n)`.
template <class Blend>
KESTRINE_INLINE void UpdatePixels(uint8_t* pixels, size_t count, Blend blend)
{
    size_t i = 0;
    for (; i + kPixels <= count; i += kPixels, pixels += sizeof(Pixels))
        Store(pixels, blend(Load<Pixels>(pixels), i, kPixels));
    // The blend computes a whole vector here as well, but only the counted pixels are stored,
    // which leaves those after the run untouched.
    if (const size_t rest = count - i)
        StorePart(pixels, blend(LoadLanes<Pixels>(pixels, rest), i, rest), rest * kPixelBytes);
}

/// Replaces the destination by `blend(destination, source)`.
template <bool kDoubled, class Blend>
KESTRINE_INLINE void BlendRuns(uint8_t* destination, const uint8_t* source, size_t count,
                               Blend blend)
{
    // The index i and the number n count destination pixels, so the source is read at i / 2 for n
    // / 2 pixels. Both are even as long as kPixels is. With four lanes, source pixels p q are laid
    // out as p p q q.
    UpdatePixels(destination, kDoubled ? 2 * count : count, [=](Pixels below, size_t i, size_t n) {
        if constexpr (kDoubled) {
            const auto half =
                LoadLanes<Vec<uint32_t, kPixels / 2>>(source + i / 2 * kPixelBytes, n / 2);
            return blend(below, Permute<kPixels, Alternating<0, 0>>(half, half));
        } else {
            return blend(below, LoadLanes<Pixels>(source + i * kPixelBytes, n));
        }
    });
}

KESTRINE_INLINE Pixels ColorOver(Pixels below, Pixels color)
{
    // Using 256 rather than 255 keeps the pixel exact under a colour of alpha 0. With d = 200, a =
    // 128 and c = 100 the result is (200 * 128 >> 8) + 100 = 200.
    const Pixels rest = Scaled(below, 256 - AlphaOf(color));
    return As<uint32_t>(AddSaturated(As<uint8_t>(rest), As<uint8_t>(color)));
}

void BlendColorSpan(uint8_t* pixels, uint32_t color, uint32_t count)
{
    const Pixels colors = Splat<Pixels>(color);
    UpdatePixels(pixels, count,
                 [=](Pixels below, size_t, size_t) { return ColorOver(below, colors); });
}

void BlendColorColumn(uint8_t* first, uint32_t color, uint32_t count, ptrdiff_t stride)
{
    for (size_t done = 0; done < count; done += kPixels) {
        const size_t n = Min(kPixels, count - done);
        // The cast keeps the product signed, so a negative stride walks upwards.
        const auto pixel = [=](size_t i) {
            return first + static_cast<ptrdiff_t>(done + i) * stride;
        };
        // Pixels are gathered one by one, blended together and scattered again. Lanes beyond n
        // hold zeros and are not written back.
        Pixels column{};
        for (size_t i = 0; i < n; ++i)
            column[i] = Load<uint32_t>(pixel(i));
        column = ColorOver(column, Splat<Pixels>(color));
        for (size_t i = 0; i < n; ++i)
            Store(pixel(i), column[i]);
    }
}

KESTRINE_INLINE Pixels CoveredColorOver(Pixels below, Pixels color, Pixels coverage)
{
    // Coverage 0..255 becomes a strength of 1..256, so that full coverage leaves the colour
    // unscaled. The weight is the colour's alpha after coverage, 0..255.
    const Shorts strength = InBothHalves(coverage) + 1;
    const Shorts weight = strength * AlphaOf(color) >> 8;
    // Without coverage the sum is 256 * d + c, whose high byte is d, so the pixel does not change.
    // Full coverage with an opaque colour gives 256 * c + d, hence exactly c. Saturation catches
    // sums above 16 bits.
    const Pixels colors = CombineBytes(below, color, [=](Shorts d, Shorts c) {
        return AddSaturated(strength * c, (256 - weight) * d);
    });
    const Shorts alpha = AlphaOf(below);
    // The high byte is alpha + weight * (255 - alpha) / 256. An opaque pixel stays at 255; alpha 0
    // with weight 128 gives 32640 >> 8 = 127. The sum never exceeds 65280.
    return WithAlphaOf(colors, As<uint32_t>(weight * (255 - alpha) + (alpha << 8)));
}

void BlendGlyphMask(uint8_t* destination, const uint8_t* coverage, uint32_t width,
                    const SGlyphMaskParameters& parameters)
{
    const Pixels color = Splat<Pixels>(parameters.color);
    for (ptrdiff_t y = 0; y < parameters.rows; ++y) {
        // The signed y lets a negative destination stride step backwards while the mask still runs
        // forwards.
        const uint8_t* mask = coverage + y * parameters.coverageStride;
        UpdatePixels(destination + y * parameters.destinationStride, width,
                     [=](Pixels below, size_t i, size_t n) {
                         return CoveredColorOver(below, color, LoadWeights(mask + i, n));
                     });
    }
}

void PremultiplySpan(uint8_t* pixels, uint32_t count)
{
    UpdatePixels(pixels, count, [](Pixels straight, size_t, size_t) {
        // Scaled also multiplies the alpha byte, so the original is put back. At alpha 127 a byte
        // of 200 becomes 200 * 128 >> 8 = 100; at 255 nothing changes.
        return WithAlphaOf(Scaled(straight, AlphaOf(straight) + 1), straight);
    });
}

template <bool kDoubled>
void BlendSpan(uint8_t* destination, const uint8_t* source, uint32_t count)
{
    BlendRuns<kDoubled>(destination, source, count, [](Pixels below, Pixels above) {
        // The plain byte sum relies on premultiplied sources. While s is no larger than a, it
        // peaks at 255: for d = 255 and a = s = 128 it is 127 + 128.
        return As<uint32_t>(As<uint8_t>(Scaled(below, 256 - AlphaOf(above))) + As<uint8_t>(above));
    });
}

template <bool kDoubled>
void BlendSpanOpacity(uint8_t* destination, const uint8_t* source, uint32_t count, uint16_t opacity)
{
    BlendRuns<kDoubled>(destination, source, count, [opacity](Pixels below, Pixels above) {
        // Needs an opacity of at most 256, and premultiplied sources, for the sum below to fit 16
        // bits. Alpha 255 at opacity 256 leaves a rest of 0, and the source replaces the pixel.
        const Shorts rest = 255 - (AlphaOf(above) * opacity >> 8);
        return CombineBytes(below, above,
                            [=](Shorts d, Shorts s) { return s * opacity + d * rest; });
    });
}

void BlendWeightedSpan(uint8_t* destination, const uint8_t* weights, uint32_t count,
                       const float factors[4], const uint8_t* source)
{
    using Ints = Like<int32_t, Pixels>;
    using Floats = Like<float, Pixels>;
    Floats factor;
    // One vector of factors serves every step, which holds only while kPixels is a multiple of
    // four.
    for (size_t i = 0; i < kPixels; ++i)
        factor[i] = factors[i % 4];

    UpdatePixels(destination, count, [=](Pixels below, size_t i, size_t n) {
        // Limits the weight before it becomes an integer, as a larger float might not fit. At this
        // limit a difference of 1 already moves a byte by 256, and 255 * 65536 still fits 32 bits.
        constexpr float kSaturatesAll = 65536;
        const Pixels above = LoadLanes<Pixels>(source + i * kPixelBytes, n);
        const Floats exact = Convert<float>(As<int32_t>(LoadWeights(weights + i, n) + 1)) * factor;
        const Ints weight = TruncateToInt(
            Clamp(exact, Splat<Floats>(-kSaturatesAll), Splat<Floats>(kSaturatesAll)));
        Pixels result = Splat<Pixels>(kAlphaByte);
        for (int shift = 0; shift < 24; shift += 8) {
            const Ints d = As<int32_t>(below >> shift & 0xFF),
                       s = As<int32_t>(above >> shift & 0xFF);
            // Weight byte 127 with factor 0.5 gives a weight of 64, so d = 100 and s = 200 yield
            // 100 + (100 * 64 >> 8) = 125. Factors outside 0..1 can overshoot, hence the clamp.
            result |= As<uint32_t>(Clamp(d + ((s - d) * weight >> 8), Ints{}, Splat<Ints>(255)))
                      << shift;
        }
        return result;
    });
}

} // namespace

const SBlendKernels kBlendKernels = {
    .build = kThisBuild,
    .BlendColorSpan = BlendColorSpan,
    .BlendColorColumn = BlendColorColumn,
    .BlendGlyphMask = BlendGlyphMask,
    .PremultiplySpan = PremultiplySpan,
    .BlendSpan = BlendSpan<false>,
    .BlendSpanDoubled = BlendSpan<true>,
    .BlendSpanOpacity = BlendSpanOpacity<false>,
    .BlendSpanOpacityDoubled = BlendSpanOpacity<true>,
    .BlendWeightedSpan = BlendWeightedSpan,
};

} // namespace Kestrine::KESTRINE_SIMD_BUILD
