/*
 * Converts rows of samples between 8-bit and 16-bit integers, halves and floats. Conversions that
 * involve a float type run through one loop, which is put together from a reader for the source
 * type and a writer for the target type, with vectors of floats in between. Conversions between
 * integer depths only shift, without floats. The table at the end publishes one instance for each
 * pair of types, and the namespace keeps the builds for different instruction sets apart.
 */
#include "engine/framebuffer/fast/kernels/SampleTypeKernels.h"

#include "engine/framebuffer/fast/kernels/KernelLoops.h"

namespace Kestrine::KESTRINE_SIMD_BUILD {
namespace {

using Ints = Like<int32_t, Words>;
// A step of the float loop covers four times this many samples, which makes 16 with vectors of 16
// bytes and 32 with vectors of 32 bytes.
constexpr size_t kSamples = kLanes<Floats>;

// Each type reads one vector of floats and writes four, which fill a vector of bytes.

template <class T>
struct IntegerSamples
{
    static constexpr size_t kBytes = sizeof(T);

    KESTRINE_INLINE static Floats Read(const uint8_t* from, Floats scale)
    {
        // Samples have at most 16 bits, so the signed view changes no value, and conversion from
        // signed integers is the one that SSE2 offers.
        return Convert<float>(As<int32_t>(Widen<uint32_t>(Load<Like<T, Floats>>(from)))) * scale;
    }

    KESTRINE_INLINE static void Write(uint8_t* to, const Floats (&v)[4], Floats scale)
    {
        // Clamping before scaling lets the bounds be 0 and 1 for any depth; the scale alone
        // decides the largest code. With a scale of 255, 0.5 becomes 127.5 and rounds to 128, and
        // 3.0 becomes 255.
        const auto code = [&](int i) {
            return RoundToInt(Clamp(v[i], Floats{}, Splat<Floats>(1)) * scale);
        };
        // Bytes are packed twice, by way of signed 16 bits, which hold codes up to 255 without
        // loss. Codes of 16 bits are packed once and fill two vectors.
        if constexpr (kBytes == 1) {
            Store(to, Pack<T>(Pack<int16_t>(code(0), code(1)), Pack<int16_t>(code(2), code(3))));
        } else {
            Store(to, Pack<T>(code(0), code(1)));
            Store(to + sizeof(Shorts), Pack<T>(code(2), code(3)));
        }
    }
};

// Floats ignore the scale. It belongs to the integer side of a conversion, so it is never applied
// twice.
struct FloatSamples
{
    static constexpr size_t kBytes = 4;

    KESTRINE_INLINE static Floats Read(const uint8_t* from, Floats) { return Load<Floats>(from); }

    KESTRINE_INLINE static void Write(uint8_t* to, const Floats (&v)[4], Floats)
    {
        Unrolled<4>([&]<int i> { Store(to + i * sizeof(Floats), v[i]); });
    }
};

/// The bits of the nearest half, for values that a half can hold.
[[maybe_unused]] KESTRINE_INLINE Ints RoundToHalf(Floats value)
{
    constexpr float kSmallestNormal = 0x1p-14f;
    constexpr uint32_t kBiasChange = 0x48000000;
    constexpr int kDroppedBits = 13;

    const Floats magnitude = Abs(value);
    // Normal values get their exponent bias lowered from 127 to 15; the surplus top bit of the
    // addition is masked away later. Smaller ones become multiples of 2^-37, so that 13 bits lie
    // below 2^-24, the unit of denormal halves, just as in the normal case.
    const Words bits = magnitude < kSmallestNormal
                           ? As<uint32_t>(TruncateToInt(magnitude * 0x1p37f))
                           : As<uint32_t>(magnitude) + kBiasChange;
    // Adding 0xFFF rounds up what is above one half, and the lowest kept bit tips a tie to even:
    // dropped bits of 0x1000 carry only if that bit is 1. A carry into the exponent gives the next
    // half. For 1.0 the result is 0x3C00.
    const Words rounded = (bits + 0xFFF + (bits >> kDroppedBits & 1)) >> kDroppedBits & 0x7FFF;
    // With the sign extended, signed packing keeps all 16 bits.
    return As<int32_t>(rounded) | (As<int32_t>(value) >> 31 & -0x8000);
}

/// What comes from integers needs no clamping.
template <bool kClamps>
struct HalfSamples
{
    static constexpr size_t kBytes = 2;

    template <class F>
    KESTRINE_INLINE static F Read(const uint8_t* from, F)
    {
        return HalfToFloatF16C(Load<Like<uint16_t, F>>(from));
    }

    template <class F>
    KESTRINE_INLINE static void Write(uint8_t* to, const F (&v)[4], F)
    {
        // The largest finite half; with clamping, infinities end here instead of staying infinite.
        const F largest = Splat<F>(65504);
        const auto finite = [&](int i) { return kClamps ? Clamp(v[i], -largest, largest) : v[i]; };
        if constexpr (kHasAvx2) {
            Unrolled<4>([&]<int i> { Store(to + i * sizeof(F) / 2, FloatToHalfF16C(finite(i))); });
        } else {
            Store(to, Pack<int16_t>(RoundToHalf(finite(0)), RoundToHalf(finite(1))));
            Store(to + sizeof(F), Pack<int16_t>(RoundToHalf(finite(2)), RoundToHalf(finite(3))));
        }
    }
};

// The position counts samples, as source and target differ in bytes per sample. The four constants
// repeat along the vector, so lane i uses scale i % 4, which is a channel in rows of four-channel
// pixels. All four vectors are read before any is written, which is what allows work in place when
// both types have the same size.
template <class From, class To>
[[gnu::flatten]] void ConvertThroughFloat(void* destination, const void* source, uint32_t count,
                                          const void* constants)
{
    const auto scale = LoadRepeated<Floats>(constants);
    for (size_t at = 0; at < BytesIn(count) / From::kBytes; at += 4 * kSamples) {
        Floats v[4];
        Unrolled<4>([&]<int i> {
            v[i] = From::Read(At(source, (at + i * kSamples) * From::kBytes), scale);
        });
        To::Write(At(destination, at * To::kBytes), v, scale);
    }
}

// AVX2 stands for F16C here. The discarded branch keeps the half readers from being instantiated
// in builds that lack the instructions; the recipes take a null entry as the sign to use tables.
template <class From, class To>
constexpr RecipeKernel WithF16C()
{
    if constexpr (kHasAvx2)
        return ConvertThroughFloat<From, To>;
    else
        return nullptr;
}

// From 8 to 10 bits, with a shift of 2, 255 becomes 1020 | 3 = 1023, 254 becomes 1016 and 0 stays
// 0.
KESTRINE_INLINE Shorts WidenBy(Shorts v, uint32_t shift)
{
    return v << shift | (-(v & 1) & Splat<Shorts>(static_cast<uint16_t>((1u << shift) - 1)));
}

void Convert16To8(void* destination, const void* source, uint32_t count, const void* constants)
{
    const auto shift = Load<uint32_t>(constants);
    // A shift of at least one clears the top bit, so the signed view that packing expects holds
    // the same value. Low bits are cut off, not rounded: from 10 bits, 1019 gives 254. Anything
    // still above 255, as from stray high bits, saturates.
    const auto read = [=](size_t at) { return As<int16_t>(Load<Shorts>(At(source, at)) >> shift); };
#pragma GCC unroll 2
    for (size_t at = 0; at < BytesIn(count); at += 2 * sizeof(Shorts))
        Store(At(destination, at / 2), Pack<uint8_t>(read(at), read(at + sizeof(Shorts))));
}

void Convert8To16(void* destination, const void* source, uint32_t count, const void* constants)
{
    const auto shift = Load<uint32_t>(constants);
#pragma GCC unroll 2
    // The position counts source bytes, which are also samples, so the destination offset is twice
    // as large.
    for (size_t at = 0; at < BytesIn(count); at += kLanes<Shorts>) {
        const Shorts wide = Widen<uint16_t>(Load<Like<uint8_t, Shorts>>(At(source, at)));
        Store(At(destination, 2 * at), WidenBy(wide, shift));
    }
}

void Narrow16(void* destination, const void* source, uint32_t count, const void* constants)
{
    const auto shift = Load<uint32_t>(constants);
    MapRow<Shorts>(destination, source, count, [=](Shorts v) { return v >> shift; });
}

void Widen16(void* destination, const void* source, uint32_t count, const void* constants)
{
    const auto shift = Load<uint32_t>(constants);
    MapRow<Shorts>(destination, source, count, [=](Shorts v) { return WidenBy(v, shift); });
}

using Halves = HalfSamples<false>;
using Samples8 = IntegerSamples<uint8_t>;
using Samples16 = IntegerSamples<uint16_t>;

} // namespace

const SSampleTypeKernels kSampleTypeKernels = {
    .build = kThisBuild,
    .Convert8ToF32 = ConvertThroughFloat<Samples8, FloatSamples>,
    .Convert16ToF32 = ConvertThroughFloat<Samples16, FloatSamples>,
    .ConvertF32To8 = ConvertThroughFloat<FloatSamples, Samples8>,
    .ConvertF32To16 = ConvertThroughFloat<FloatSamples, Samples16>,
    .ConvertF32ToF16 = ConvertThroughFloat<FloatSamples, HalfSamples<true>>,
    .ConvertF16ToF32 = WithF16C<Halves, FloatSamples>(),
    .ConvertF16To8 = WithF16C<Halves, Samples8>(),
    .ConvertF16To16 = WithF16C<Halves, Samples16>(),
    .Convert8ToF16 = WithF16C<Samples8, Halves>(),
    .Convert16ToF16 = WithF16C<Samples16, Halves>(),
    .Convert16To8 = Convert16To8,
    .Convert8To16 = Convert8To16,
    .Narrow16 = Narrow16,
    .Widen16 = Widen16,
};

} // namespace Kestrine::KESTRINE_SIMD_BUILD
