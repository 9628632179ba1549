/*
 * Turns runs of packed pixels into float R, G, B, A and back, a vector at a time. A sample type
 * decodes or encodes one vector of samples; the run functions, templated on it, handle channel
 * layout, blue-first order and the end of a run. kFamily pairs a sample type with the layouts, and
 * the table at the end hands the results out as function pointers. Nothing here checks the format,
 * so callers must pick the matching entry.
 */
#include "engine/framebuffer/kernels/FloatRunKernels.h"

#include "engine/foundation/simd/Simd.h"

namespace Kestrine::KESTRINE_SIMD_BUILD {
namespace {

/// One pixel's samples, or two pixels' where the integer vectors are wide too.
using Floats = Like<float, Native<uint32_t>>;

template <class T, class F>
KESTRINE_INLINE Like<int32_t, F> LoadCodes(const uint8_t* from)
{
    return As<int32_t>(Widen<uint32_t>(Load<Like<T, F>>(from)));
}

/// The codes must fit T.
template <class T, class V>
KESTRINE_INLINE void StoreCodes(uint8_t* to, V codes)
{
    using Short = std::conditional_t<sizeof(T) == 1, int16_t, uint16_t>;
    // Bytes narrow through signed shorts, 16-bit codes through unsigned ones, whose range reaches
    // 65535. With four lanes the codes are packed twice merely to fill the vector, and only
    // kLanes<V> * sizeof(T) bytes reach memory.
    Vec<Short, 8> shorts;
    if constexpr (kLanes<V> == 8)
        shorts = Pack<Short>(LowHalf(codes), HighHalf(codes));
    else
        shorts = Pack<Short>(codes, codes);

    if constexpr (sizeof(T) == 1)
        StorePart(to, Pack<uint8_t>(shorts, shorts), kLanes<V>);
    else
        StorePart(to, shorts, kLanes<V> * sizeof(T));
}

// Each precision decodes and encodes as many samples as F has lanes.

template <class T, bool kRounds>
struct IntegerSamples
{
    static constexpr size_t kBytes = sizeof(T);
    static constexpr float kLargest = T(-1);

    /// A true division: with the reciprocal, a truncating write would not give the code back.
    template <class F>
    KESTRINE_INLINE static F Decode(const uint8_t* from)
    {
        return Convert<float>(LoadCodes<T, F>(from)) / kLargest;
    }

    template <class F>
    KESTRINE_INLINE static void Encode(uint8_t* to, F values)
    {
        // Clamping comes first so that the conversion to int stays in range. For 0.5, bytes
        // truncate 127.5 to 127, while 16-bit samples turn 32767.5 + 0.5 into 32768.
        const F scaled = Clamp(values, F{}, Splat<F>(1)) * kLargest;
        StoreCodes<T>(to, TruncateToInt(kRounds ? scaled + 0.5f : scaled));
    }
};

/// In integers throughout: the processor's conversions round ties, and quieten NaNs, differently.
struct HalfSamples
{
    static constexpr size_t kBytes = 2;
    static constexpr int kDroppedBits = 13;
    static constexpr int kRebias = (127 - 15) << 23;
    static constexpr int kSign = 0x8000;
    static constexpr int kInfinity = 0x7C00;
    static constexpr int kSmallestNormal = 0x0400;
    static constexpr int kFloatInfinity = 0x7F800000;

    template <class F>
    KESTRINE_INLINE static F Decode(const uint8_t* from)
    {
        using I = Like<int32_t, F>;
        const I halves = LoadCodes<uint16_t, F>(from);
        const I magnitude = halves & (kSign - 1);
        // Moves the exponent to the float's bias: 0x3C00 becomes 0x07800000 + 0x38000000 =
        // 0x3F800000, which is 1.0. The comparison gives an all-ones mask, so infinities and NaNs
        // get the rebias twice and land on exponent 255.
        const I normal =
            (magnitude << kDroppedBits) + kRebias + ((magnitude >= kInfinity) & kRebias);
        // Subnormal halves count units of 2^-24, so one multiplication gives them, and zero,
        // exactly.
        const I tiny = BitCast<I>(Convert<float>(magnitude) * 0x1p-24f);
        const I bits = magnitude < kSmallestNormal ? tiny : normal;
        return BitCast<F>(As<uint32_t>(bits) | As<uint32_t>(halves & kSign) << 16);
    }

    template <class F>
    KESTRINE_INLINE static void Encode(uint8_t* to, F values)
    {
        using I = Like<int32_t, F>;
        const F size = Abs(values);
        const I bits = BitCast<I>(size);
        // Adds half of the last kept bit before the shift, so ties round up in magnitude and a
        // carry moves into the exponent. From 65520 on the result reaches 0x7C00, and Min holds
        // larger values and NaNs there.
        const I normal =
            Min((bits - kRebias + (1 << (kDroppedBits - 1))) >> kDroppedBits, Splat<I>(kInfinity));
        // Keeps one bit more than the result needs and rounds in integers: 2^-25 gives 1, then (1
        // + 1) >> 1 = 1. Just below 2^-14 this can reach 0x0400, the smallest normal half.
        const I tiny = (TruncateToInt(size * 0x1p25f) + 1) >> 1;
        // A NaN keeps its top ten mantissa bits, so 0x7FC00000 becomes 0x7E00. It also fails the
        // size comparison below and so takes the branch with the payload.
        const I payload = (bits > kFloatInfinity) & (bits >> kDroppedBits) & (kSmallestNormal - 1);
        const I magnitude = size < 0x1p-14f ? tiny : normal | payload;
        // Negative zero, and negatives that round to zero, are stored as plain zero.
        const I sign = (BitCast<I>(values) >> 16) & kSign & (magnitude != 0);
        StoreCodes<uint16_t>(to, magnitude | sign);
    }
};

struct FloatSamples
{
    static constexpr size_t kBytes = sizeof(float);

    template <class F>
    KESTRINE_INLINE static F Decode(const uint8_t* from)
    {
        return Load<F>(from);
    }
    template <class F>
    KESTRINE_INLINE static void Encode(uint8_t* to, F values)
    {
        Store(to, values);
    }
};

constexpr int RedBlueExchanged(int i)
{
    // Swaps lanes 0 and 2, and 4 and 6 in a two-pixel vector; green and alpha stay in their odd
    // lanes.
    return i % 2 != 0 ? i : i ^ 2;
}

template <bool kBlueFirst, class F>
KESTRINE_INLINE F Reordered(F samples)
{
    return kBlueFirst ? Permute<kLanes<F>, RedBlueExchanged>(samples, samples) : samples;
}

constexpr F32x4 kOnes = {1, 1, 1, 1};

template <class Samples, bool kBlueFirst>
void ReadFour(float* rgba, const uint8_t* pixels, uint32_t count)
{
    const size_t samples = size_t{count} * 4;
    size_t i = 0;
#pragma GCC unroll 2
    for (; i + kLanes<Floats> <= samples; i += kLanes<Floats>)
        Store(rgba + i, Reordered<kBlueFirst>(
                            Samples::template Decode<Floats>(pixels + i * Samples::kBytes)));
    // Wide vectors can leave one pixel over: with three pixels and eight lanes, the loop takes 8
    // of the 12 samples and this takes 4.
    if (i < samples)
        Store(rgba + i,
              Reordered<kBlueFirst>(Samples::template Decode<F32x4>(pixels + i * Samples::kBytes)));
}

template <class Samples, bool kBlueFirst>
void WriteFour(uint8_t* pixels, const float* rgba, uint32_t count)
{
    const size_t samples = size_t{count} * 4;
    size_t i = 0;
#pragma GCC unroll 2
    for (; i + kLanes<Floats> <= samples; i += kLanes<Floats>)
        Samples::Encode(pixels + i * Samples::kBytes,
                        Reordered<kBlueFirst>(Load<Floats>(rgba + i)));
    if (i < samples)
        Samples::Encode(pixels + i * Samples::kBytes, Reordered<kBlueFirst>(Load<F32x4>(rgba + i)));
}

// Three-channel pixels are moved four samples at a time, overlapping their right-hand neighbour.
// The last one has no neighbour to spare and goes through a copy.

template <class Samples, bool kBlueFirst>
void ReadThree(float* rgba, const uint8_t* pixels, uint32_t count)
{
    constexpr size_t kPixelBytes = 3 * Samples::kBytes;
    const auto read = [](float* to, const uint8_t* from) {
        const F32x4 samples = Reordered<kBlueFirst>(Samples::template Decode<F32x4>(from));
        // Index 7 is the last lane of kOnes, so alpha becomes 1 in place of the neighbour's first
        // sample.
        Store(to, Shuffle<0, 1, 2, 7>(samples, kOnes));
    };
    if (count == 0)
        return;
    for (; count > 1; --count, rgba += 4, pixels += kPixelBytes)
        read(rgba, pixels);
    uint8_t last[4 * Samples::kBytes] = {};
    __builtin_memcpy(last, pixels, kPixelBytes);
    read(rgba, last);
}

template <class Samples, bool kBlueFirst>
void WriteThree(uint8_t* pixels, const float* rgba, uint32_t count)
{
    constexpr size_t kPixelBytes = 3 * Samples::kBytes;
    if (count == 0)
        return;
    // Each store also writes a fourth sample over the start of the next pixel, which the next step
    // then overwrites. Pixels must therefore go in ascending order.
    for (; count > 1; --count, rgba += 4, pixels += kPixelBytes)
        Samples::Encode(pixels, Reordered<kBlueFirst>(Load<F32x4>(rgba)));
    uint8_t last[4 * Samples::kBytes];
    Samples::Encode(last, Reordered<kBlueFirst>(Load<F32x4>(rgba)));
    __builtin_memcpy(pixels, last, kPixelBytes);
}

template <class Samples>
void ReadIntensity(float* rgba, const uint8_t* pixels, uint32_t count)
{
    for (; count >= 4; count -= 4, rgba += 16, pixels += 4 * Samples::kBytes) {
        F32x4 a = Samples::template Decode<F32x4>(pixels), b = a, c = a, d = kOnes;
        // Three copies of four intensities and a row of ones transpose into four pixels of v, v,
        // v, 1.
        TransposeQuads(a, b, c, d);
        Store(rgba, a);
        Store(rgba + 4, b);
        Store(rgba + 8, c);
        Store(rgba + 12, d);
    }
    for (; count > 0; --count, rgba += 4, pixels += Samples::kBytes) {
        uint8_t one[4 * Samples::kBytes] = {};
        __builtin_memcpy(one, pixels, Samples::kBytes);
        Store(rgba, Shuffle<0, 0, 0, 7>(Samples::template Decode<F32x4>(one), kOnes));
    }
}

void WriteRed(uint8_t* pixels, const float* rgba, uint32_t count)
{
    for (; count >= 4; count -= 4, rgba += 16, pixels += sizeof(F32x4)) {
        const auto pixel = [rgba](int i) { return Load<F32x4>(rgba + 4 * i); };
        // The inner pairs give r0 b0 r1 b1 and r2 b2 r3 b3; taking the even lanes again leaves r0
        // r1 r2 r3.
        Store(pixels, EvenLanes(EvenLanes(pixel(0), pixel(1)), EvenLanes(pixel(2), pixel(3))));
    }
    for (; count > 0; --count, rgba += 4, pixels += sizeof(float))
        Store(pixels, *rgba);
}

template <class S>
constexpr FloatRunKernelFamily kFamily = {
    .intensity = {S::kBytes, ReadIntensity<S>,
                  std::is_same_v<S, FloatSamples> ? WriteRed : nullptr},
    .rgb = {3 * S::kBytes, ReadThree<S, false>, WriteThree<S, false>},
    .bgr = {3 * S::kBytes, ReadThree<S, true>, WriteThree<S, true>},
    .rgba = {4 * S::kBytes, ReadFour<S, false>, WriteFour<S, false>},
    .bgra = {4 * S::kBytes, ReadFour<S, true>, WriteFour<S, true>},
};

} // namespace

// The rounding flags must agree with ByteScale and ShortScale in FloatPixelCodec, or the two paths
// would store different codes.
const SFloatRunKernelTable kFloatRunKernelTable = {
    .build = kThisBuild,
    .int8 = kFamily<IntegerSamples<uint8_t, false>>,
    .int16 = kFamily<IntegerSamples<uint16_t, true>>,
    .float16 = kFamily<HalfSamples>,
    .float32 = kFamily<FloatSamples>,
};

} // namespace Kestrine::KESTRINE_SIMD_BUILD
