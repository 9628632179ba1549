/*
 * Resizes rows: resampling at arbitrary fixed-point positions, halving, doubling, and mixing two
 * rows with fixed or free weights. The resampling kernels share one walker, which turns the
 * constants into source indices and positions for a round of destination elements and keeps them
 * inside the row; the kernels supply what happens to such a round. The others pass over whole
 * vectors and build on the same rounded averages. Planar and interleaved versions differ mainly in
 * how large an element is when lanes are shuffled. The table at the end gathers them by layout and
 * sample size.
 */
#include "engine/framebuffer/fast/kernels/ScalingKernels.h"

#include "engine/framebuffer/fast/kernels/KernelLoops.h"

namespace Kestrine::KESTRINE_SIMD_BUILD {
namespace {

using Ints = Like<int32_t, Words>;
using Quads = Native<uint64_t>;
// Destination elements made per round, one for each 32-bit position in a vector: 4 or 8.
constexpr int kRound = kLanes<Words>;
constexpr uint32_t kFractionMask = kPositionOne - 1;

// Resampling.

/// Calls round(to, indexOf, positions) for every kRound destination elements. The positions are
/// moved left by kShift, and indexOf(j) is the source element under lane j.
template <size_t kElementBytes, uint32_t kShift, class Round>
KESTRINE_INLINE void WalkPositions(void* destination, uint32_t count, const void* constants,
                                   Round round)
{
    // Here the count measures the destination, since the source length depends on the step.
    const auto c = Load<SResampleConstants>(constants);
    const Words ramp = Generate<Words>([&](uint32_t j) { return j * c.step; });
    const uint64_t span = uint64_t{c.step} * (kRound - 1);
    // Kept in 64 bits, so that running past the end of a row can't wrap around to a small
    // position.
    uint64_t first = c.start;
    for (size_t at = 0; at < BytesIn(count); at += kRound * kElementBytes, first += span + c.step) {
        // If the first position is not below the shift and the last not above the maximum, no lane
        // between them needs clamping, as positions only grow. Usually just the rounds at the ends
        // of a row fail this test.
        if (first >= kShift && first + span <= c.maxPosition) [[likely]] {
            const uint64_t x = first - kShift;
            round(
                At(destination, at), [&](uint64_t j) { return (x + j * c.step) >> kPositionBits; },
                ramp + static_cast<uint32_t>(x));
        } else {
            uint32_t x[kRound];
            for (uint64_t j = 0; j < kRound; ++j) {
                // Clamping to the maximum makes elements beyond the row's end repeat the last
                // position, and raising to the shift keeps the subtraction from going below 0.
                // With a shift of 2048, start 1024 and step 2048, the first two positions become 0
                // and 1024: element 0 with fractions 0 and a quarter.
                const uint64_t position = Min<uint64_t>(first + j * c.step, c.maxPosition);
                x[j] = static_cast<uint32_t>(Max<uint64_t>(position, kShift) - kShift);
            }
            round(
                At(destination, at), [&](int j) { return uint64_t{x[j] >> kPositionBits}; },
                Load<Words>(x));
        }
    }
}

// An element is copied as a unit, so whole pixels use the same code as samples, with a wider
// Element. Without a shift, the whole part of the position is the index.
template <class Element>
[[gnu::flatten]] void ResampleRowNearest(void* destination, const void* source, uint32_t count,
                                         const void* constants)
{
    constexpr size_t kBytes = sizeof(Element);
    WalkPositions<kBytes, 0>(destination, count, constants, [=](uint8_t* to, auto indexOf, Words) {
        Unrolled<kRound>(
            [&]<int j> { Store(to + j * kBytes, Load<Element>(At(source, indexOf(j) * kBytes))); });
    });
}

/// The weights of the left and right neighbour as pairs of 16 bits. The right one is the fraction
/// plus one, so that the largest position gives the last element itself.
KESTRINE_INLINE Words PairWeights(Words positions)
{
    // The XOR gives 4095 - fraction, so both weights always add up to 4096 and equal neighbours
    // come out unchanged. A fraction of 1024 gives 3071 for the left and 1025 for the right.
    const Words fraction = positions & kFractionMask;
    return (fraction ^ kFractionMask) | (fraction + 1) << 16;
}

/// The multiplication is signed, so 16-bit samples come out 0x8000 too low.
template <class T>
KESTRINE_INLINE Ints MixPairs(Shorts pairs, Words weights)
{
    // Flipping the top bit subtracts 0x8000 and brings the samples into the signed range. As the
    // weights sum to one, the offset passes through the mix intact, and callers remove it by
    // flipping the bit again after packing. Bytes fit without this.
    if constexpr (sizeof(T) == 2)
        pairs ^= 0x8000;
    return MultiplyAddPairs(As<int16_t>(pairs), As<int16_t>(weights)) >> kPositionBits;
}

// One load of twice the sample size fetches both neighbours, the left one in the low half, where
// its weight is too. The half-element shift passed to the walker moves positions from element
// edges to centres.
template <class T>
[[gnu::flatten]] void ResampleRowLinear(void* destination, const void* source, uint32_t count,
                                        const void* constants)
{
    using Pair = std::conditional_t<sizeof(T) == 1, uint16_t, uint32_t>;
    const auto round = [=](uint8_t* to, auto indexOf, Words positions) {
        const auto pairs = Generate<Like<Pair, Words>>(
            [&](int j) { return Load<Pair>(At(source, indexOf(j) * sizeof(T))); });
        Ints mixed;
        if constexpr (sizeof(T) == 1)
            mixed = MixPairs<T>(Widen<uint16_t>(As<uint8_t>(pairs)), PairWeights(positions));
        else
            mixed = MixPairs<T>(As<uint16_t>(pairs), PairWeights(positions));
        // Packing the vector with itself only fills the unused half. The results lie in the low
        // part, and just that part is stored, since a round makes fewer bytes than a vector holds.
        const auto shorts = Pack<int16_t>(mixed, mixed);
        if constexpr (sizeof(T) == 1)
            StorePart(to, PackInBlocks<uint8_t>(shorts, shorts), kRound);
        else
            Store(to, LowHalf(As<uint16_t>(shorts) ^ 0x8000));
    };
    WalkPositions<sizeof(T), kPositionHalf>(destination, count, constants, round);
}

// The first term finds the start of the 16-byte block, the next two the lane within it, and the
// last one switches to the second vector for odd i. With 8 lanes in blocks of 4 and the high half,
// i = 4, 5 give 6 and 14: lane 6 of a, then lane 6 of b.
template <int kLaneCount, int kBlockLanes, int kHalf>
constexpr int AlternatingInBlocks(int i)
{
    return i - i % kBlockLanes + kHalf * kBlockLanes / 2 + i % kBlockLanes / 2 + i % 2 * kLaneCount;
}

/// a0 b0 a1 b1 ... from the low (0) or high (1) half of each 16 bytes.
template <int kHalf, class V>
KESTRINE_INLINE V InterleaveInBlocks(V a, V b)
{
    return Permute<kLanes<V>, AlternatingInBlocks<kLanes<V>, 16 / sizeof(Lane<V>), kHalf>>(a, b);
}

/// From two neighbouring pixels in one half of each 16 bytes, their samples as pairs of 16 bits.
template <int kHalf>
KESTRINE_INLINE Shorts PairChannels(Quads neighbours)
{
    // The byte map picks left and right of channel 0, then of channel 1 and so on; indices of 0x80
    // write zero, which widens the samples. Without the shuffle instruction, moving the right
    // pixel down by 32 bits and interleaving twice, the second time with zeros, gives the same
    // order.
    if constexpr (kHasSse41) {
        const auto map = Generate<Bytes>(
            [](int i) { return i % 2 ? 0x80 : kHalf * 8 + i % 16 / 4 + i % 4 / 2 * 4; });
        return As<uint16_t>(PickBytes(As<uint8_t>(neighbours), map));
    } else {
        const Bytes pairs =
            InterleaveInBlocks<kHalf>(As<uint8_t>(neighbours), As<uint8_t>(neighbours >> 32));
        return As<uint16_t>(InterleaveInBlocks<0>(pairs, Bytes{}));
    }
}

[[gnu::flatten]] void ResampleRowLinear8x4(void* destination, const void* source, uint32_t count,
                                           const void* constants)
{
    const auto round = [=](uint8_t* to, auto indexOf, Words positions) {
        const Words weights = PairWeights(positions);
        // Two of every four pixels, so that packing within blocks puts them all in order.
        const auto mixTwo = [&]<int kFirst> {
            const Quads neighbours = Generate<Quads>([&](int i) {
                // Eight bytes cover a pixel and its right neighbour. With 32-byte vectors, a
                // kFirst of 0 takes pixels 0, 1, 4 and 5, and a kFirst of 2 takes 2, 3, 6 and 7.
                return Load<uint64_t>(At(source, indexOf(i / 2 * 4 + kFirst + i % 2) * 4));
            });
            return PackInBlocks<int16_t>(
                MixPairs<uint8_t>(PairChannels<0>(neighbours), BroadcastInQuads<kFirst>(weights)),
                MixPairs<uint8_t>(PairChannels<1>(neighbours),
                                  BroadcastInQuads<kFirst + 1>(weights)));
        };
        Store(to, PackInBlocks<uint8_t>(mixTwo.template operator()<0>(),
                                        mixTwo.template operator()<2>()));
    };
    WalkPositions<4, kPositionHalf>(destination, count, constants, round);
}

// Repeats a weight for the four channels of a pixel: with 8 lanes and kFirst 0, four times lane 0
// and then four times lane 2. The odd pixels use the same pattern one lane later.
template <int kFirst>
constexpr int EveryOtherForQuads(int i)
{
    return kFirst + i / 4 * 2;
}

/// Each 16 bytes come from addressOf(block).
template <class V, class AddressOf>
KESTRINE_INLINE V LoadBlocks(AddressOf addressOf)
{
    using Block = Vec<Lane<V>, kVectorBytes / sizeof(Lane<V>)>;
    // Vectors have one block or two, so the address function is asked for block 1 only with the
    // wider ones.
    if constexpr (sizeof(V) == kVectorBytes)
        return Load<Block>(addressOf(0));
    else
        return Join(Load<Block>(addressOf(0)), Load<Block>(addressOf(1)));
}

// A round of these pixels fills two vectors, so it is done in halves. Even and odd pixels are
// loaded apart, each with its right neighbour in the upper 8 bytes of a block. Regrouping them
// into left and right pixels, then interleaving the samples, puts the pairs next to each other as
// the multiplication needs, and packing within blocks restores the pixel order.
[[gnu::flatten]] void ResampleRowLinear16x4(void* destination, const void* source, uint32_t count,
                                            const void* constants)
{
    const auto round = [=](uint8_t* to, auto indexOf, Words positions) {
        const Words weights = PairWeights(positions);
        Unrolled<2>([&]<int kHalf> {
            constexpr int kFirst = kHalf * kRound / 2;
            const auto load = [&](int first) {
                return LoadBlocks<Quads>(
                    [&](int b) { return At(source, indexOf(first + 2 * b) * 8); });
            };
            const Quads even = load(kFirst), odd = load(kFirst + 1);
            const Shorts left = As<uint16_t>(InterleaveInBlocks<0>(even, odd));
            const Shorts right = As<uint16_t>(InterleaveInBlocks<1>(even, odd));
            const auto mixed = PackInBlocks<int16_t>(
                MixPairs<uint16_t>(InterleaveInBlocks<0>(left, right),
                                   Permute<kRound, EveryOtherForQuads<kFirst>>(weights, weights)),
                MixPairs<uint16_t>(
                    InterleaveInBlocks<1>(left, right),
                    Permute<kRound, EveryOtherForQuads<kFirst + 1>>(weights, weights)));
            Store(to + kHalf * sizeof mixed, As<uint16_t>(mixed) ^ 0x8000);
        });
    };
    WalkPositions<8, kPositionHalf>(destination, count, constants, round);
}

// Each pixel fills 16 bytes, so pixels are mixed one at a time with one share for all four
// channels. The fraction is used as it is, without the extra one of the integer weights: at 0 the
// left pixel has the full weight, at 4095 the right one has 4095 / 4096.
[[gnu::flatten]] void ResampleRowLinearF32x4(void* destination, const void* source, uint32_t count,
                                             const void* constants)
{
    const auto round = [=](uint8_t* to, auto indexOf, Words positions) {
        const Floats shares =
            Convert<float>(As<int32_t>(positions & kFractionMask)) * (1.0f / kPositionOne);
        Unrolled<kRound>([&]<int j> {
            const auto share = Shuffle<j, j, j, j>(shares, shares);
            const uint8_t* left = At(source, indexOf(j) * sizeof(F32x4));
            Store(to + j * sizeof(F32x4),
                  MulAdd(Load<F32x4>(left), 1 - share, Load<F32x4>(left + sizeof(F32x4)) * share));
        });
    };
    WalkPositions<sizeof(F32x4), kPositionHalf>(destination, count, constants, round);
}

// Fixed and free weights.

template <class V>
KESTRINE_INLINE V Mean(V a, V b)
{
    // The integer average rounds up, so 1 and 2 give 2.
    if constexpr (std::is_floating_point_v<Lane<V>>)
        return (a + b) * 0.5f;
    else
        return Average(a, b);
}

/// (3 * near + far) / 4. Lowering `far` by one makes up for rounding up twice.
template <class V>
KESTRINE_INLINE V ThreeQuarters(V far, V near)
{
    // For near 10 and far 20 the integer steps are 19, 15 and 13, where the exact value is 12.5.
    // Equal inputs come back unchanged: 10 and 10 give 9, 10, 10. Saturation matters for a far
    // value of 0, which would otherwise wrap to the largest one.
    if constexpr (std::is_floating_point_v<Lane<V>>)
        return MulAdd(near, Splat<V>(3), far) * 0.25f;
    else
        return Average(Average(SubtractSaturated(far, Splat<V>(1)), near), near);
}

// The source pointer leads to two row pointers. Both vectors are loaded before the store, so the
// destination may coincide with either row.
template <class V, class Mix>
KESTRINE_INLINE void MixRows(void* destination, const void* sources, uint32_t count, Mix mix)
{
    const auto from = Load<SRows<2>>(sources);
    const size_t bytes = BytesIn(count);
#pragma GCC unroll 2
    for (size_t at = 0; at < bytes; at += sizeof(V))
        Store(At(destination, at), mix(Load<V>(from.row[0] + at), Load<V>(from.row[1] + at)));
}

template <class T>
void AverageRows(void* destination, const void* sources, uint32_t count, const void*)
{
    MixRows<Native<T>>(destination, sources, count, [](auto a, auto b) { return Mean(a, b); });
}

// The order of the rows matters: the second one gets three quarters, the first one quarter.
template <class T>
void BlendRowsThreeQuarters(void* destination, const void* sources, uint32_t count, const void*)
{
    MixRows<Native<T>>(destination, sources, count,
                       [](auto a, auto b) { return ThreeQuarters(a, b); });
}

/// Each lane of Pair holds two samples; each of them in turn gets the whole lane for its products.
template <class Pair>
void BlendIntegerRows(void* destination, const void* sources, uint32_t count, const void* constants)
{
    using V = Native<Pair>;
    // Half the width of Pair, so 8 for bytes and 16 for 16-bit samples. The weight comes out of
    // 65535 and is cut to its high byte for bytes.
    constexpr int kBits = 4 * sizeof(Pair);
    constexpr Pair kLargest = (1 << kBits) - 1;
    const V second = Splat<V>(Load<SBlendConstants>(constants).weight >> (16 - kBits));
    const V first = kLargest - second;
    MixRows<V>(destination, sources, count, [=](V a, V b) {
        // Adding the largest value before the division by a power of two keeps equal samples
        // equal: 255 * s + 255, shifted by 8, is s. The sum stays below the lane's limit, at most
        // 65280 for bytes. With a weight of 0x8000, the shares are 127 and 128, and samples 100
        // and 200 give 38555 >> 8 = 150.
        const V low = (a & kLargest) * first + (b & kLargest) * second + kLargest;
        const V high = (a >> kBits) * first + (b >> kBits) * second + kLargest;
        // The upper sample's result already stands in the upper half of its sum, so masking is
        // enough and no shift back is needed.
        return low >> kBits | (high & Pair(kLargest << kBits));
    });
}

// A weight of 0 gives the first row and 1 the second.
void BlendFloatRows(void* destination, const void* sources, uint32_t count, const void* constants)
{
    const F32 second = Splat<F32>(Load<SBlendConstants>(constants).floatWeight);
    MixRows<F32>(destination, sources, count,
                 [=](F32 a, F32 b) { return MulAdd(b, second, a * (1 - second)); });
}

// Halving and doubling.

template <int kChannels, int kParity>
constexpr int EveryOtherElement(int i)
{
    // Gives the even or odd elements of two vectors, the first vector filling the lower half of
    // the result. With 4 lanes per element and odd parity, lanes 0 to 3 come from 4 to 7.
    return (i / kChannels * 2 + kParity) * kChannels + i % kChannels;
}

template <int kChannels, int kFirst, int kOther>
constexpr int AlternatingElements(int i)
{
    // Starting at the lane count continues the sequence in a second vector. With one lane per
    // element and 4 lanes, the two calls give 0, 4, 1, 5 and 2, 6, 3, 7, where indices from 4 up
    // mean the second input.
    i += kFirst;
    return i / (2 * kChannels) * kChannels + i % kChannels + i / kChannels % 2 * kOther;
}

/// Elements are shuffled as the widest lanes that they consist of.
template <class T, int kChannels>
using Carrier = std::conditional_t<kChannels == 1 || sizeof(T) == 4, T,
                                   std::conditional_t<sizeof(T) == 1, uint32_t, uint64_t>>;

/// Gives a function that reads a vector of one row, or of the mean of two.
template <class V, int kRows>
KESTRINE_INLINE auto RowReader(const void* source)
{
    // For one row the source is the row itself; for two it is an array of row pointers. Integer
    // means of two rows are rounded up here, before the horizontal mean rounds again.
    if constexpr (kRows == 1) {
        return [=](size_t at) { return Load<V>(At(source, at)); };
    } else {
        return [from = Load<SRows<2>>(source)](size_t at) {
            return Mean(Load<V>(from.row[0] + at), Load<V>(from.row[1] + at));
        };
    }
}

/// Averages each pair inside a lane of twice the size, which spares taking the row apart.
template <class T, class Pair, int kRows>
void HalveIntegerRow(void* destination, const void* source, uint32_t count, const void*)
{
    using V = Native<Pair>;
    const auto read = RowReader<Native<T>, kRows>(source);
    const auto means = [=](size_t at) {
        const V pairs = As<Pair>(read(at));
        // Shifting brings the right sample onto the left one. The upper half then holds a mean
        // with zero, which the mask below removes before packing. The bytes 10 and 13 give 12.
        const V both = BitCast<V>(Average(As<T>(pairs), As<T>(pairs >> 8 * sizeof(T))));
        return As<std::make_signed_t<Pair>>(both & T(-1));
    };
    const size_t bytes = BytesIn(count);
#pragma GCC unroll 2
    for (size_t at = 0; at < bytes; at += 2 * sizeof(V))
        Store(At(destination, at / 2), Pack<T>(means(at), means(at + sizeof(V))));
}

// Used where no wider lane can hold a pair: for pixels and for planar floats. Two vectors are
// sorted into their even and odd elements, whose mean is taken lane by lane, so channels never
// mix.
template <class T, int kChannels, int kRows>
void HalveRow(void* destination, const void* source, uint32_t count, const void*)
{
    using V = Native<T>;
    using C = Vec<Carrier<T, kChannels>, sizeof(V) / sizeof(Carrier<T, kChannels>)>;
    constexpr int kWidth = sizeof(T) * kChannels / sizeof(Lane<C>);
    const auto read = RowReader<V, kRows>(source);
    const size_t bytes = BytesIn(count);
#pragma GCC unroll 2
    for (size_t at = 0; at < bytes; at += 2 * sizeof(V)) {
        const C a = BitCast<C>(read(at)), b = BitCast<C>(read(at + sizeof(V)));
        Store(At(destination, at / 2),
              Mean(BitCast<V>(Permute<kLanes<C>, EveryOtherElement<kWidth, 0>>(a, b)),
                   BitCast<V>(Permute<kLanes<C>, EveryOtherElement<kWidth, 1>>(a, b))));
    }
}

// Every source element yields two, each three quarters itself and one quarter its left or right
// neighbour. The results are then interleaved, so element i lands at 2i and 2i + 1. The neighbours
// come from loads that are offset by one element, which is why the ends of the row need special
// care.
template <class T, int kChannels>
[[gnu::flatten]] void DoubleRow(void* destination, const void* source, uint32_t count,
                                const void* constants)
{
    using V = Native<T>;
    using C = Vec<Carrier<T, kChannels>, sizeof(V) / sizeof(Carrier<T, kChannels>)>;
    constexpr size_t kElement = sizeof(T) * kChannels;
    constexpr int kWidth = kElement / sizeof(Lane<C>), n = kLanes<C>;
    const size_t bytes = BytesIn(count);

    for (size_t at = 0; at < bytes; at += sizeof(V)) {
        const uint8_t* from = At(source, at);
        uint8_t framed[sizeof(V) + 2 * kElement];
        // The first and last vectors are copied into a frame, so that the offset loads stay within
        // memory that belongs to the row. Before the first element stands a copy of itself, which
        // makes the leftmost result equal to it. What follows the last vector is mere filler, as
        // the right edge is written after the loop.
        if (at == 0 || at + sizeof(V) == bytes) [[unlikely]] {
            __builtin_memcpy(framed, at == 0 ? from : from - kElement, kElement);
            __builtin_memcpy(framed + kElement, from, sizeof(V));
            __builtin_memcpy(framed + kElement + sizeof(V),
                             at + sizeof(V) == bytes ? from : from + sizeof(V), kElement);
            from = framed + kElement;
        }
        const C left = BitCast<C>(ThreeQuarters(Load<V>(from - kElement), Load<V>(from)));
        const C right = BitCast<C>(ThreeQuarters(Load<V>(from + kElement), Load<V>(from)));
        Store(At(destination, 2 * at), Permute<n, AlternatingElements<kWidth, 0, n>>(left, right));
        Store(At(destination, 2 * at + sizeof(V)),
              Permute<n, AlternatingElements<kWidth, n, n>>(left, right));
    }

    // The last element has no right neighbour, and what follows it in the vector may be padding,
    // so its second result is replaced by the element itself. For 4-byte pixels and last index 9,
    // bytes 36 to 39 go to 76, which is element 19. The source must still be intact at this point.
    if (const size_t last = Load<uint32_t>(constants) * kElement; last < bytes)
        __builtin_memcpy(At(destination, 2 * last + kElement), At(source, last), kElement);
}

// Floats have no lane of twice the size to average in, so they take the shuffling version with one
// channel.
template <int kRows>
constexpr SKernelsBySize kHalvePlanes = {HalveIntegerRow<uint8_t, uint16_t, kRows>,
                                         HalveIntegerRow<uint16_t, uint32_t, kRows>,
                                         HalveRow<float, 1, kRows>};

template <int kRows>
constexpr SKernelsBySize kHalvePixels = {HalveRow<uint8_t, 4, kRows>, HalveRow<uint16_t, 4, kRows>,
                                         HalveRow<float, 4, kRows>};

} // namespace

// Interleaved nearest kernels treat a pixel as one element of 4, 8 or 16 bytes. Planar linear
// resampling has no kernel for 4-byte samples, and its entry is null.
const SScalingKernels kScalingKernels = {
    .build = kThisBuild,
    .planar =
        {
            .ResampleRowNearest = {ResampleRowNearest<uint8_t>, ResampleRowNearest<uint16_t>,
                                   ResampleRowNearest<uint32_t>},
            .ResampleRowLinear = {ResampleRowLinear<uint8_t>, ResampleRowLinear<uint16_t>, nullptr},
            .HalveRow = kHalvePlanes<1>,
            .HalveTwoRows = kHalvePlanes<2>,
            .DoubleRow = {DoubleRow<uint8_t, 1>, DoubleRow<uint16_t, 1>, DoubleRow<float, 1>},
        },
    .interleaved =
        {
            .ResampleRowNearest = {ResampleRowNearest<uint32_t>, ResampleRowNearest<uint64_t>,
                                   ResampleRowNearest<U32x4>},
            .ResampleRowLinear = {ResampleRowLinear8x4, ResampleRowLinear16x4,
                                  ResampleRowLinearF32x4},
            .HalveRow = kHalvePixels<1>,
            .HalveTwoRows = kHalvePixels<2>,
            .DoubleRow = {DoubleRow<uint8_t, 4>, DoubleRow<uint16_t, 4>, DoubleRow<float, 4>},
        },
    .AverageRows = {AverageRows<uint8_t>, AverageRows<uint16_t>, AverageRows<float>},
    .BlendRowsThreeQuarters = {BlendRowsThreeQuarters<uint8_t>, BlendRowsThreeQuarters<uint16_t>,
                               BlendRowsThreeQuarters<float>},
    .BlendRows = {BlendIntegerRows<uint16_t>, BlendIntegerRows<uint32_t>, BlendFloatRows},
};

} // namespace Kestrine::KESTRINE_SIMD_BUILD
