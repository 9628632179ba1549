/*
 * Converts rows of pixels between sample sizes, packings and channel orders. ConvertToBytes covers
 * the 8-bit pixel outputs by joining a reader and a writer type, which meet in a vector of
 * four-channel 8-bit pixels where red and blue may change places. The float swaps, the grey
 * conversion and the 10-bit packers bring their own steps. RunSteps drives the steps and handles
 * the row's end; only SwapRedBlue24 puts a faster loop in front of it.
 */
#include "engine/framebuffer/kernels/ConverterKernels.h"

#include "engine/foundation/simd/Simd.h"

namespace Kestrine::KESTRINE_SIMD_BUILD {
namespace {

using U64x2 = Vec<uint64_t, 2>;

constexpr uint32_t kOpaque = 0xFF000000;

/// Runs `step(to, from)`, which converts kPixels pixels, along a row. The last few pixels take a
/// detour through room for a whole step; their output is cut to a multiple of kOutUnit bytes.
template <size_t kPixels, size_t kOutBytes, size_t kInBytes, size_t kOutUnit = 1, class Step>
KESTRINE_INLINE void RunSteps(void* destination, const void* source, uint32_t count, Step step)
{
    auto* to = static_cast<uint8_t*>(destination);
    auto* from = static_cast<const uint8_t*>(source);
#pragma GCC unroll 2
    // Each step reads its whole input before it writes, so working in place is possible when
    // kOutBytes is no larger than kInBytes.
    for (size_t steps = count / kPixels; steps > 0; --steps, to += kOutBytes, from += kInBytes)
        step(to, from);

    if (const size_t rest = count % kPixels) {
        // Cleared, so that the step works on zeros where the row has no more pixels.
        uint8_t in[kInBytes] = {};
        uint8_t out[kOutBytes];
        __builtin_memcpy(in, from, rest * kInBytes / kPixels);
        step(out, in);
        // Rounds up to whole units. In PackF32ToPacked10 one leftover pixel has four samples: (16
        // + 11) / 12 gives 2 words, the second only partly used.
        const size_t units = (rest * kOutBytes + kPixels * kOutUnit - 1) / (kPixels * kOutUnit);
        __builtin_memcpy(to, out, units * kOutUnit);
    }
}

template <int kChannels>
constexpr int RedBlueExchanged(int i)
{
    const int channel = i % kChannels;
    const bool cutOff = kChannels == 3 && i == 15; // 16 bytes end in a third of a pixel
    // Channels 0 and 2 trade places; 1 and 3 stay. For three channels the indices run 2 1 0 5 4 3
    // and so on, and byte 15 stays, as its partner would be byte 17, outside the vector.
    return channel % 2 != 0 || cutOff ? i : i + 2 - 2 * channel;
}

/// Of 8-bit pixels, one to a lane.
template <class V>
KESTRINE_INLINE V ExchangeRedBlue(V pixels)
{
    if constexpr (kHasSse41) {
        const auto bytes = As<uint8_t>(pixels);
        return BitCast<V>(Permute<sizeof(V), RedBlueExchanged<4>>(bytes, bytes));
    } else {
        // Green and alpha remain after the exclusive or, while the other two bytes cross over by
        // 16 bits: 0xFF112233 becomes 0xFF332211.
        const V redBlue = pixels & 0x00FF00FF;
        return (pixels ^ redBlue) | redBlue << 16 | redBlue >> 16;
    }
}

/// The first twelve bytes as four opaque pixels.
KESTRINE_INLINE U32x4 SpreadTriples(U8x16 bytes)
{
    if constexpr (kHasSse41) {
        // The zeros in every fourth place pick an arbitrary byte, which the opaque alpha then
        // covers.
        constexpr U8x16 kMap = {0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0};
        return As<uint32_t>(PickBytes(bytes, kMap)) | kOpaque;
    } else {
        const U64x2 halves = As<uint64_t>(bytes);
        // Each half receives two triples in its low 48 bits: bytes 0 to 5, and bytes 6 to 11,
        // which straddle the two input words. The next line moves the second triple of each half
        // up to bit 32; the stray byte above it disappears under the alpha.
        const U64x2 pairs = {halves[0], halves[0] >> 48 | halves[1] << 16};
        return As<uint32_t>((pairs & 0xFFFFFF) | (pairs >> 24 << 32)) | kOpaque;
    }
}

/// Four pixels without their alpha, in the first twelve bytes.
KESTRINE_INLINE U64x2 GatherTriples(U32x4 pixels)
{
    if constexpr (kHasSse41) {
        constexpr U8x16 kMap = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0};
        return As<uint64_t>(PickBytes(As<uint8_t>(pixels), kMap));
    } else {
        const U64x2 colors = As<uint64_t>(pixels & ~kOpaque);
        // Closes the gap between the two pixels of each half, leaving 48 bits. The second half is
        // then split, two bytes filling up the first word and four going to the next.
        const U64x2 pairs = (colors & 0xFFFFFF) | (colors >> 32 << 24);
        return U64x2{pairs[0] | pairs[1] << 48, pairs[1] >> 16};
    }
}

template <class V>
KESTRINE_INLINE auto HighBytes(V a, V b)
{
    // After the shift each value is at most 255, so the signed saturating pack does not alter it.
    // The low byte is dropped without rounding: 0xABFF gives 0xAB.
    return Pack<uint8_t>(As<int16_t>(As<uint16_t>(a) >> 8), As<int16_t>(As<uint16_t>(b) >> 8));
}

// Each kind of row reads, or also writes, a vector of 8-bit pixels. `Pixels` is the widest it can.

struct Rgba8
{
    using Pixels = Native<uint32_t>;
    static constexpr size_t kBytes = 4;

    template <class V>
    KESTRINE_INLINE static V Read(const uint8_t* from)
    {
        return Load<V>(from);
    }
    template <class V>
    KESTRINE_INLINE static void Write(uint8_t* to, V pixels)
    {
        Store(to, pixels);
    }
};

struct Rgb8
{
    using Pixels = U32x4;
    static constexpr size_t kBytes = 3;

    template <class V>
    KESTRINE_INLINE static V Read(const uint8_t* from)
    {
        // Loads eight bytes and then four, because a 16-byte load would pass the end of a step.
        return SpreadTriples(As<uint8_t>(U64x2{Load<uint64_t>(from), Load<uint32_t>(from + 8)}));
    }

    KESTRINE_INLINE static void Write(uint8_t* to, U32x4 pixels)
    {
        const U64x2 triples = GatherTriples(pixels);
        Store(to, triples[0]);
        // Lane 2 holds bytes 8 to 11. Storing just twelve bytes spares what follows the row and,
        // in place, the input of the next step.
        Store(to + 8, As<uint32_t>(triples)[2]);
    }
};

template <bool kBigEndian>
struct Rgb10
{
    using Pixels = Native<uint32_t>;
    static constexpr size_t kBytes = 4;

    template <class V>
    KESTRINE_INLINE static V Read(const uint8_t* from)
    {
        const V words = kBigEndian ? SwapLaneBytes(Load<V>(from)) : Load<V>(from);
        // From the top, a word holds three 10-bit samples and two spare bits. The shifts bring the
        // high eight bits of each, at bits 24, 14 and 4, to bits 0, 8 and 16. A first sample of
        // 512 sits in the word as 0x80000000 and yields 0x80.
        return words >> 24 | (words >> 6 & 0xFF00) | (words << 12 & 0xFF0000) | kOpaque;
    }
};

struct Rgb16
{
    using Pixels = U32x4;
    static constexpr size_t kBytes = 6;

    template <class V>
    KESTRINE_INLINE static V Read(const uint8_t* from)
    {
        // Four pixels take 24 bytes, loaded as sixteen and eight. Their high bytes form twelve
        // packed bytes, the layout that SpreadTriples expects.
        return SpreadTriples(HighBytes(Load<U64x2>(from), U64x2{Load<uint64_t>(from + 16)}));
    }
};

struct Rgba16
{
    using Pixels = Native<uint32_t>;
    static constexpr size_t kBytes = 8;

    template <class V>
    KESTRINE_INLINE static V Read(const uint8_t* from)
    {
        return BitCast<V>(HighBytes(Load<V>(from), Load<V>(from + sizeof(V))));
    }
};

struct RgbaF32
{
    using Pixels = Native<uint32_t>;
    static constexpr size_t kBytes = 16;

    template <class V>
    KESTRINE_INLINE static V Read(const uint8_t* from)
    {
        using F = Like<float, V>;
        // Negative values and NaN come out below zero, where the packing clamps them.
        const auto codes = [from](size_t i) {
            // The upper bound comes before the conversion, since a large float would not fit an
            // integer. 0.5 gives 127.5, which rounds to 128.
            return RoundToInt(Min(Splat<F>(1), Load<F>(from + i * sizeof(F))) * 255.0f);
        };
        return BitCast<V>(
            Pack<uint8_t>(Pack<int16_t>(codes(0), codes(1)), Pack<int16_t>(codes(2), codes(3))));
    }
};

// Works at the narrower width of the two types, as the three-channel ones handle only four pixels
// at a time. The exchange happens between reading and writing, so neither type needs to know of
// it.
template <class To, class From, bool kExchange = false>
void ConvertToBytes(void* destination, const void* source, uint32_t count)
{
    using V = std::conditional_t<sizeof(typename To::Pixels) < sizeof(typename From::Pixels),
                                 typename To::Pixels, typename From::Pixels>;
    constexpr size_t kPixels = kLanes<V>;
    RunSteps<kPixels, kPixels * To::kBytes, kPixels * From::kBytes>(
        destination, source, count, [](uint8_t* to, const uint8_t* from) {
            const V pixels = From::template Read<V>(from);
            To::Write(to, kExchange ? ExchangeRedBlue(pixels) : pixels);
        });
}

void SwapRedBlue24(void* destination, const void* source, uint32_t count)
{
    auto* to = static_cast<uint8_t*>(destination);
    auto* from = static_cast<const uint8_t*>(source);
    if constexpr (kHasSse41) {
        // Each vector holds five pixels and one byte of the next, so a step needs a pixel after it.
        constexpr size_t kVectors = 6, kVectorStep = 15, kStepPixels = 30;
        // The last of the six loads covers bytes 75 to 90, but 30 pixels end at byte 89. The
        // strict comparison guarantees the 31st pixel and always leaves at least one for the final
        // call.
        for (; count > kStepPixels; count -= kStepPixels) {
            U8x16 step[kVectors];
#pragma GCC unroll 6
            for (size_t i = 0; i < kVectors; ++i, from += kVectorStep)
                step[i] = Load<U8x16>(from);
#pragma GCC unroll 6
            // Byte 15 of each store belongs to the next pixel and is passed on unchanged, so in
            // place the next step still finds its input intact. The following store, or the final
            // call, then writes its proper value; the stores must therefore run forwards.
            for (size_t i = 0; i < kVectors; ++i, to += kVectorStep)
                Store(to, Permute<16, RedBlueExchanged<3>>(step[i], step[i]));
        }
    }
    ConvertToBytes<Rgb8, Rgb8, true>(to, from, count);
}

void SwapRedBlueF32(void* destination, const void* source, uint32_t count)
{
    RunSteps<kLanes<F32> / 4, sizeof(F32), sizeof(F32)>(
        destination, source, count, [](uint8_t* to, const uint8_t* from) {
            const F32 samples = Load<F32>(from);
            // The same index map as for bytes, here applied to whole floats.
            Store(to, Permute<kLanes<F32>, RedBlueExchanged<4>>(samples, samples));
        });
}

void SwapRedBlueRGBF32(void* destination, const void* source, uint32_t count)
{
    RunSteps<4, 48, 48>(destination, source, count, [](uint8_t* to, const uint8_t* from) {
        // The vectors hold r0 g0 b0 r1, g1 b1 r2 g2 and b2 r3 g3 b3.
        const F32x4 a = Load<F32x4>(from), b = Load<F32x4>(from + 16), c = Load<F32x4>(from + 32);
        Store(to, Shuffle<2, 1, 0, 5>(a, b));
        // This output, g1 r1 b2 g2, draws on all three inputs, so it takes two shuffles: the inner
        // one collects g1 r1 g2, and the outer one inserts b2.
        Store(to + 16, Shuffle<0, 1, 4, 2>(Shuffle<4, 3, 7, 7>(a, b), c));
        Store(to + 32, Shuffle<2, 7, 6, 5>(b, c));
    });
}

void ConvertGray16ToGray8(void* destination, const void* source, uint32_t count)
{
    using V = Native<uint16_t>;
    // One output vector has a byte for each pixel, so a step consumes two vectors of 16-bit
    // samples.
    RunSteps<sizeof(V), sizeof(V), 2 * sizeof(V)>(
        destination, source, count, [](uint8_t* to, const uint8_t* from) {
            Store(to, HighBytes(Load<V>(from), Load<V>(from + sizeof(V))));
        });
}

/// Four words, each from the first three floats of one argument.
template <bool kBigEndian>
KESTRINE_INLINE U32x4 PackTenBitWords(F32x4 a, F32x4 b, F32x4 c, F32x4 d)
{
    const auto codes = [](F32x4 v) {
        return As<uint32_t>(RoundToInt(Clamp(v, F32x4{}, Splat<F32x4>(1)) * 1023.0f));
    };
    // Afterwards a holds the first float of all four arguments, b the second and c the third. The
    // fourth floats end up in d and are ignored.
    TransposeQuads(a, b, c, d);
    // Samples 1, 0.5 and 0 become the codes 1023, 512 and 0, and the word 0xFFE00000. The two
    // lowest bits stay zero.
    const U32x4 words = codes(a) << 22 | codes(b) << 12 | codes(c) << 2;
    return kBigEndian ? SwapLaneBytes(words) : words;
}

template <bool kBigEndian>
void PackRGBAF32ToRGB10(void* destination, const void* source, uint32_t count)
{
    RunSteps<4, 16, 64>(destination, source, count, [](uint8_t* to, const uint8_t* from) {
        const auto pixel = [from](size_t i) { return Load<F32x4>(from + i * sizeof(F32x4)); };
        Store(to, PackTenBitWords<kBigEndian>(pixel(0), pixel(1), pixel(2), pixel(3)));
    });
}

template <bool kBigEndian>
void PackF32ToPacked10(void* destination, const void* source, uint32_t count)
{
    // Treats three pixels as twelve equal samples for four words. Output is cut in whole words,
    // and the cleared input buffer supplies the zeros that complete the last one.
    RunSteps<3, 16, 48, sizeof(uint32_t)>(
        destination, source, count, [](uint8_t* to, const uint8_t* from) {
            const auto at = [from](size_t sample) {
                return Load<F32x4>(from + sample * sizeof(float));
            };
            const F32x4 last = at(8); // a load from sample 9 would pass the step's end
            // Samples 9 to 11 move to the front, where the packing looks for its three floats.
            Store(to, PackTenBitWords<kBigEndian>(at(0), at(3), at(6),
                                                  Shuffle<1, 2, 3, 3>(last, last)));
        });
}

} // namespace

// The template arguments name the destination first, the reverse of the order in the kernel names;
// a final true exchanges red and blue.
const SConverterKernels kConverterKernels = {
    .build = kThisBuild,
    .SwapRedBlue24 = SwapRedBlue24,
    .SwapRedBlue32 = ConvertToBytes<Rgba8, Rgba8, true>,
    .SwapRedBlueF32 = SwapRedBlueF32,
    .SwapRedBlueRGBF32 = SwapRedBlueRGBF32,
    .ConvertRGB8ToRGBA8 = ConvertToBytes<Rgba8, Rgb8>,
    .ConvertRGB8ToBGRA8 = ConvertToBytes<Rgba8, Rgb8, true>,
    .ConvertRGBA8ToRGB8 = ConvertToBytes<Rgb8, Rgba8>,
    .ConvertRGBA8ToBGR8 = ConvertToBytes<Rgb8, Rgba8, true>,
    .UnpackRGB10LEToRGBA8 = ConvertToBytes<Rgba8, Rgb10<false>>,
    .UnpackRGB10LEToBGRA8 = ConvertToBytes<Rgba8, Rgb10<false>, true>,
    .UnpackRGB10BEToRGBA8 = ConvertToBytes<Rgba8, Rgb10<true>>,
    .UnpackRGB10BEToBGRA8 = ConvertToBytes<Rgba8, Rgb10<true>, true>,
    .ConvertRGB16ToRGBA8 = ConvertToBytes<Rgba8, Rgb16>,
    .ConvertRGB16ToBGRA8 = ConvertToBytes<Rgba8, Rgb16, true>,
    .ConvertRGBA16ToRGBA8 = ConvertToBytes<Rgba8, Rgba16>,
    .ConvertRGBA16ToBGRA8 = ConvertToBytes<Rgba8, Rgba16, true>,
    .ConvertGray16ToGray8 = ConvertGray16ToGray8,
    .ConvertRGBAF32ToRGBA8 = ConvertToBytes<Rgba8, RgbaF32>,
    .ConvertRGBAF32ToRGB8 = ConvertToBytes<Rgb8, RgbaF32>,
    .PackRGBAF32ToRGB10LE = PackRGBAF32ToRGB10<false>,
    .PackRGBAF32ToRGB10BE = PackRGBAF32ToRGB10<true>,
    .PackF32ToPacked10LE = PackF32ToPacked10<false>,
    .PackF32ToPacked10BE = PackF32ToPacked10<true>,
};

} // namespace Kestrine::KESTRINE_SIMD_BUILD
