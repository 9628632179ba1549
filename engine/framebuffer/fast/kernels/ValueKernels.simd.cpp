/*
 * Computes new sample values a vector at a time: colour matrices and models, clamps, inversions,
 * fills, powers and value ranges. The kernels share one signature, in which the count sets how
 * many bytes are walked and the constants arrive untyped, so the recipe builder must store exactly
 * the struct that the kernel loads. Small helpers walk the rows or planes, and each kernel
 * supplies the arithmetic. The table at the end is how the rest of the program reaches these
 * functions.
 */
#include "engine/framebuffer/fast/kernels/ValueKernels.h"

#include "engine/framebuffer/fast/kernels/KernelLoops.h"

namespace Kestrine::KESTRINE_SIMD_BUILD {
namespace {

using Ints = Like<int32_t, Words>;

// Repeats the first pattern across the vector, so one set of constants serves every vector width.
template <class V>
KESTRINE_INLINE V FirstPattern(const void* constants)
{
    return LoadRepeated<V>(At(constants, offsetof(SPatternConstants, first)));
}

template <class V>
KESTRINE_INLINE V SecondPattern(const void* constants)
{
    return LoadRepeated<V>(At(constants, offsetof(SPatternConstants, second)));
}

// Colour matrices and models.

template <int kAlpha>
[[gnu::flatten]] void ApplyColorMatrixF32x4(void* destination, const void* source, uint32_t count,
                                            const void* constants)
{
    // The three colour lanes are those that follow alpha, wrapping round: alpha in lane 3 gives 0,
    // 1 and 2, and alpha in lane 0 gives 1, 2 and 3.
    constexpr int a = (kAlpha + 1) % 4, b = (kAlpha + 2) % 4, c = (kAlpha + 3) % 4;
    const auto m = Load<SPixelMatrixConstants>(constants);
    Floats columns[4];
    Unrolled<4>([&]<int i> { columns[i] = LoadRepeated<Floats>(m.columns[i]); });
    const auto isAlpha = LoadRepeated<Ints>(m.isAlpha) != 0;
    MapRow<Floats>(destination, source, count, [&](Floats v) {
        // Each source lane is spread over its whole pixel and scaled by its column, so one sum
        // yields all the destination lanes in their final order. The alpha column is added
        // unscaled because it holds the offset.
        const Floats colours =
            MulAdd(BroadcastInQuads<a>(v), columns[a], BroadcastInQuads<c>(v) * columns[c]) +
            MulAdd(BroadcastInQuads<b>(v), columns[b], columns[kAlpha]);
        // Alpha passes through unchanged, but lands in the destination's alpha lane, which may
        // differ from the source's.
        return isAlpha ? BroadcastInQuads<kAlpha>(v) : colours;
    });
}

/// Has convert(in, out) turn three planes into kOutputs, which may be the same ones.
template <int kOutputs, class Convert>
KESTRINE_INLINE void MapPlanes(void* destinations, const void* sources, uint32_t count,
                               Convert convert)
{
    const auto to = Load<SRows<kOutputs>>(destinations);
    const auto from = Load<SRows<3>>(sources);
    for (size_t at = 0; at < BytesIn(count); at += sizeof(F32)) {
        F32 in[3], out[kOutputs];
        // All three inputs are loaded before anything is stored. This order is what lets a
        // destination plane be one of the sources.
        Unrolled<3>([&]<int i> { in[i] = Load<F32>(from.row[i] + at); });
        convert(in, out);
        Unrolled<kOutputs>([&]<int i> { Store(to.row[i] + at, out[i]); });
    }
}

/// Computes the last kOutputs rows.
template <int kOutputs>
[[gnu::flatten]] void ApplyColorMatrixF32(void* destinations, const void* sources, uint32_t count,
                                          const void* constants)
{
    const auto matrix = Load<SPlaneMatrixConstants>(constants);
    MapPlanes<kOutputs>(destinations, sources, count, [&](const F32* in, F32* out) {
        Unrolled<kOutputs>([&]<int i> {
            const auto m = [&](int c) { return Splat<F32>(matrix.rows[3 - kOutputs + i][c]); };
            out[i] = MulAdd(in[0], m(0), in[2] * m(2)) + MulAdd(in[1], m(1), m(3));
        });
    });
}

// With two outputs this gives hue and saturation; with three, lightness goes between them. For
// example, (0.2, 0.4, 0.6) has sum 0.8 and spread 0.4, so lightness is 0.4 and saturation 0.5.
// Blue is highest, so the hue is -0.2 / 0.4 / 6 + 2/3, about 0.583 of a turn.
template <int kOutputs>
[[gnu::flatten]] void ConvertRGBToHLSF32(void* destinations, const void* sources, uint32_t count,
                                         const void*)
{
    // A little more than two, so that white has a saturation.
    constexpr float kTwo = 2.0000009536743164f;
    constexpr float kGreyBelow = 1e-10f;
    MapPlanes<kOutputs>(destinations, sources, count, [](const F32* in, F32* out) {
        const F32 r = in[0], g = in[1], b = in[2], zero{}, one = Splat<F32>(1);
        const F32 high = Clamp(Max(Max(r, g), b), zero, one);
        const F32 low = Clamp(Min(Min(r, g), b), zero, one);
        const F32 sum = high + low, spread = high - low;
        // Black divides zero by zero here. The selection below discards that lane, since its sum
        // is not above one and its spread is not above the grey limit.
        const F32 ratio = spread / (sum > one ? kTwo - sum : sum);
        const F32 saturation = ((sum > one) | (spread > kGreyBelow)) ? ratio : zero;

        const F32 difference = high == r ? g - b : high == g ? b - r : r - g;
        const F32 sector = high == r ? zero : high == g ? one / 3 : 2 * one / 3;
        // Greys divide by a zero spread, but their saturation is zero, and the test on the hue
        // then replaces the result with zero.
        const F32 angle = MulAdd(difference, one / spread * (1.0f / 6), sector);
        // Subtracting the floor brings negative angles into the turn: red 1, green 0, blue 0.5
        // gives -0.083, which becomes 0.917.
        const F32 hue = angle - Floor(angle);
        // Wrapping a tiny negative angle rounds to a whole turn.
        out[0] = ((saturation <= zero) | (hue >= one)) ? zero : hue;
        // With two outputs this slot is also the last one, so the saturation must be written after
        // it to replace the lightness.
        out[1] = sum * 0.5f;
        out[kOutputs - 1] = saturation;
    });
}

/// The inverted colours of the YCC part, weighted by the black byte.
void ConvertYCCKToRGBAF32x4(void* destination, const void* source, uint32_t count, const void*)
{
    constexpr float kOfCb[] = {0, 0.34414f, -1.772f, 0}, kOfCr[] = {-1.402f, 0.71414f, 0, 0};
    const auto ofCb = LoadRepeated<Floats>(kOfCb), ofCr = LoadRepeated<Floats>(kOfCr);
    const auto isAlpha = Generate<Ints>([](int i) { return i % 4; }) == 3;
    // The position counts source bytes. Each byte becomes a float, so the destination moves four
    // times as fast.
    for (size_t at = 0; at < BytesIn(count); at += kLanes<Floats>) {
        // The bytes are at most 255, so viewing the widened values as signed changes nothing and
        // allows a signed conversion to float.
        const Floats v = Convert<float>(
            As<int32_t>(Widen<uint32_t>(Load<Like<uint8_t, Floats>>(At(source, at)))));
        const Floats inverted = (255 - BroadcastInQuads<0>(v)) +
                                ofCb * (BroadcastInQuads<1>(v) - 128) +
                                ofCr * (BroadcastInQuads<2>(v) - 128);
        // Both factors run to 255, hence the division by 255 squared. Luma 0 with neutral chroma
        // 128 and black byte 255 gives 255 * 255 / 65025 = 1.
        const Floats colours = BroadcastInQuads<3>(v) * (1.0f / (255 * 255)) * inverted;
        Store(At(destination, at * sizeof(float)), isAlpha ? Splat<Floats>(1) : colours);
    }
}

// Clamping, inverting and filling.

template <class T>
void ClampSamples(void* destination, const void* source, uint32_t count, const void* constants)
{
    using V = Native<T>;
    // The bounds are read as the sample type itself, so they must be encoded in that type, one for
    // each lane.
    const V low = FirstPattern<V>(constants), high = SecondPattern<V>(constants);
    MapRow<V>(destination, source, count, [=](V v) { return Clamp(v, low, high); });
}

// Halves are widened, clamped against float bounds and narrowed again. F sets the number of lanes,
// and the loaded vector is half as wide.
template <class F>
void ClampHalves(void* destination, const void* source, uint32_t count, const void* constants)
{
    using Halves = Like<uint16_t, F>;
    const F low = FirstPattern<F>(constants), high = SecondPattern<F>(constants);
    MapRow<Halves>(destination, source, count,
                   [=](Halves v) { return FloatToHalfF16C(Clamp(HalfToFloatF16C(v), low, high)); });
}

// Flipping all the bits of an unsigned sample subtracts it from its largest value: 200 in a byte
// becomes 55. Lanes with a zero mask stay as they are.
void InvertBits(void* destination, const void* source, uint32_t count, const void* constants)
{
    const auto mask = FirstPattern<Words>(constants);
    MapRow<Words>(destination, source, count, [=](Words v) { return v ^ mask; });
}

void InvertF32(void* destination, const void* source, uint32_t count, const void* constants)
{
    // The mask is tested as integers, so any set bit selects the lane, even if the pattern would
    // be an odd value as a float.
    const auto selected = FirstPattern<Ints>(constants) != 0;
    MapRow<Floats>(destination, source, count, [=](Floats v) { return selected ? 1 - v : v; });
}

void MaskedSet(void* destination, const void* source, uint32_t count, const void* constants)
{
    const Words keep = FirstPattern<Words>(constants), set = SecondPattern<Words>(constants);
    // Bits outside the keep mask are cleared first; then the set bits are added. A bit present in
    // both masks ends up as one.
    MapRow<Words>(destination, source, count, [=](Words v) { return (v & keep) | set; });
}

// The source is never read, so it may be anything, and the old destination content is lost.
void FillPattern(void* destination, const void*, uint32_t count, const void* constants)
{
    const auto pattern = FirstPattern<Words>(constants);
#pragma GCC unroll 2
    for (size_t at = 0; at < BytesIn(count); at += sizeof pattern)
        Store(At(destination, at), pattern);
}

// Powers, by rational approximations.

constexpr int kMantissaBits = 23;
constexpr int kExponentBias = 127;

KESTRINE_INLINE Floats Quadratic(Floats x, float a, float b, float c)
{
    return MulAdd(MulAdd(x, Splat<Floats>(a), Splat<Floats>(b)), x, Splat<Floats>(c));
}

/// Of a positive, normal float.
KESTRINE_INLINE Floats Log2(Floats x)
{
    // Splits x into an exponent and a mantissa from 1 up to 2, then approximates the mantissa's
    // logarithm through z. For 6 the exponent is 2 and the mantissa 1.5, so z is 0.4 and the
    // result about 2 + 0.585. Zero, negative and denormal inputs break the split, so callers must
    // exclude them.
    constexpr float kLog2E = 1.4426950f;
    const Ints bits = As<int32_t>(x);
    const Floats exponent = Convert<float>((bits >> kMantissaBits) - kExponentBias);
    const Floats mantissa =
        As<float>((bits & ((1 << kMantissaBits) - 1)) | kExponentBias << kMantissaBits);
    const Floats z = 2 * (mantissa - 1) / (mantissa + 1), w = z * z;
    const Floats rest = w * Quadratic(w, -0.78958028f, 16.386665f, -64.141f) /
                        Quadratic(w, -35.672279f, 312.09378f, -769.69196f);
    return rest * z * kLog2E + (z * kLog2E + exponent);
}

/// Zero below the normal floats.
KESTRINE_INLINE Floats Exp2(Floats x)
{
    // The limit keeps the whole part between -127 and 127. Adding the bias then gives 0 to 254,
    // which never reaches the exponent of infinity or the sign bit. At -127 the scale's bits are
    // all zero, so the result is zero.
    const Floats limit = Splat<Floats>(127.49999f), y = Clamp(x, -limit, limit);
    // Rounds to the nearest whole number. Truncation goes towards zero, so the comparison, which
    // is -1 where true, corrects the negative side: -1.3 + 0.5 truncates to 0 and becomes -1,
    // leaving a fraction of -0.3.
    const Ints whole = TruncateToInt(y + 0.5f) + (y + 0.5f <= 0);
    const Floats f = y - Convert<float>(whole), g = f * f;
    const Floats r = f * Quadratic(g, 0.023093348f, 20.202066f, 1513.9069f);
    const Floats s = 233.18420f * g + 4368.2114f;
    return (2 * r / (s - r) + 1) * As<float>((whole + kExponentBias) << kMantissaBits);
}

[[gnu::flatten]] void PowerF32x4(void* destination, const void* source, uint32_t count,
                                 const void* constants)
{
    const auto exponents = FirstPattern<Floats>(constants);
    MapRow<Floats>(destination, source, count, [=](Floats v) {
        // Log2 needs positive, normal input, so the sign is dropped and small values are raised to
        // the smallest normal float. Zero therefore gives about 2^-63 for an exponent of 0.5.
        const Floats power = Exp2(Log2(Max(Abs(v), Splat<Floats>(__FLT_MIN__))) * exponents);
        // The power has a clear sign bit, so OR puts the input's sign back: -0.25 with an exponent
        // of 0.5 gives about -0.5.
        return As<uint32_t>(power) | (As<uint32_t>(v) & 0x80000000);
    });
}

// Ranges.

/// read(from) gives the pixels at a place as F. Half a vector at the end counts twice.
template <class F, size_t kSampleBytes, class Read>
KESTRINE_INLINE void FoldRange(void* block, const void* source, uint32_t count,
                               const void* constants, Read read)
{
    constexpr size_t kPixel = 4 * kSampleBytes, kStep = kLanes<F> * kSampleBytes;
    uint8_t* const minima = At(block, offsetof(SStatisticsBlock, minima));
    uint8_t* const maxima = At(block, offsetof(SStatisticsBlock, maxima));
    // Folding continues from what the block holds, so it gathers a range over many rows. The block
    // must have starting values before the first row.
    F low = Load<F>(minima), high = Load<F>(maxima);
    const auto fold = [&](const uint8_t* from) {
        low = Min(read(from), low);
        high = Max(read(from), high);
    };

    // The width stops the fold before the row's padding, which would otherwise enter the range.
    // Five float pixels end at byte 80; with eight lanes, two full steps cover 64 bytes and one
    // pixel is left.
    const size_t end = Min(Load<uint32_t>(constants) * kPixel, BytesIn(count));
    size_t at = 0;
    for (; at + kStep <= end; at += kStep)
        fold(At(source, at));
    if (at < end) {
        uint8_t twice[2 * kPixel];
        // Loading a whole vector here would take in bytes beyond the last pixel. Doubling the
        // pixel fills the vector without changing any minimum or maximum.
        __builtin_memcpy(twice, At(source, at), kPixel);
        __builtin_memcpy(twice + kPixel, twice, kPixel);
        fold(twice);
    }
    Store(minima, low);
    Store(maxima, high);
}

void RangeF32(void* block, const void* source, uint32_t count, const void* constants)
{
    FoldRange<F32, 4>(block, source, count, constants,
                      [](const uint8_t* from) { return Load<F32>(from); });
}

template <class F>
void RangeHalves(void* block, const void* source, uint32_t count, const void* constants)
{
    FoldRange<F, 2>(block, source, count, constants, [](const uint8_t* from) {
        return HalfToFloatF16C(Load<Like<uint16_t, F>>(from));
    });
}

struct SHalfKernels
{
    RecipeKernel clamp = nullptr, range = nullptr;
};

// Without AVX2 both pointers stay null, and a recipe built from them tests false. The branch not
// taken is never instantiated, so such a build needs no half conversions.
template <class F>
constexpr SHalfKernels HalfKernels()
{
    if constexpr (kHasAvx2)
        return {ClampHalves<F>, RangeHalves<F>};
    else
        return {};
}

} // namespace

// Designated initialisers must follow the order of the struct's members, so a new kernel goes in
// at the same place in both.
const SValueKernels kValueKernels = {
    .build = kThisBuild,
    .ApplyColorMatrixF32x4 = {ApplyColorMatrixF32x4<0>, ApplyColorMatrixF32x4<1>,
                              ApplyColorMatrixF32x4<2>, ApplyColorMatrixF32x4<3>},
    .ApplyColorMatrixF32 = ApplyColorMatrixF32<3>,
    .ApplyColorMatrixTwoRowsF32 = ApplyColorMatrixF32<2>,
    .ConvertRGBToHLSF32 = ConvertRGBToHLSF32<3>,
    .ConvertRGBToHSF32 = ConvertRGBToHLSF32<2>,
    .ConvertYCCKToRGBAF32x4 = ConvertYCCKToRGBAF32x4,
    .Clamp = {ClampSamples<uint8_t>, ClampSamples<uint16_t>, ClampSamples<float>},
    .ClampF16x4 = HalfKernels<F32>().clamp,
    .InvertBits = InvertBits,
    .InvertF32 = InvertF32,
    .MaskedSet = MaskedSet,
    .FillPattern = FillPattern,
    .PowerF32x4 = PowerF32x4,
    .RangeF32 = RangeF32,
    .RangeF16 = HalfKernels<F32>().range,
};

} // namespace Kestrine::KESTRINE_SIMD_BUILD
