/*
 * Implements the memory kernels on vectors of the build's native width and gathers them in the
 * table at the end. Copying and byte swapping go through MapBytes, which runs forward over the
 * row; the reversals go through ExchangeEnds, which works inwards from both ends. Filling,
 * doubling and blending have loops of their own. Apart from FillPattern48, whose size is fixed,
 * the kernels finish what is too short for a whole vector in smaller pieces.
 */
#include "engine/foundation/memory/MemoryKernels.h"

#include "engine/foundation/simd/Simd.h"

namespace Kestrine::KESTRINE_SIMD_BUILD {
namespace {

using Bytes = Native<uint8_t>;
using Words = Native<uint32_t>;

constexpr size_t kVectorsInStep = 4;
constexpr size_t kStepBytes = kVectorsInStep * sizeof(Bytes);

/// Writes map(source) over the destination, four vectors to a step; the two may be the same.
template <class V, class Map>
KESTRINE_INLINE void MapBytes(void* destination, const void* source, size_t bytes, Map map)
{
    auto* to = static_cast<uint8_t*>(destination);
    auto* from = static_cast<const uint8_t*>(source);
    size_t at = 0;
    // With 32-byte vectors, 200 bytes take one step of 128, two single vectors and a part of 8.
    // Areas that overlap without being the same are not covered, as a store could hit source bytes
    // not yet loaded.
    for (; at + kStepBytes <= bytes; at += kStepBytes) {
        V step[kVectorsInStep];
#pragma GCC unroll 4
        for (size_t i = 0; i < kVectorsInStep; ++i)
            step[i] = Load<V>(from + at + i * sizeof(V));
#pragma GCC unroll 4
        for (size_t i = 0; i < kVectorsInStep; ++i)
            Store(to + at + i * sizeof(V), map(step[i]));
    }
    for (; at + sizeof(V) <= bytes; at += sizeof(V))
        Store(to + at, map(Load<V>(from + at)));
    if (at < bytes)
        StorePart(to + at, map(LoadPart<V>(from + at, bytes - at)), bytes - at);
}

// The head reaches up to the destination's next vector boundary: 27 bytes if it lies 5 past one
// and vectors have 32. A shorter copy is all head. The source may stay unaligned.
void CopyMemoryBlock(void* destination, const void* source, size_t bytes)
{
    // A store that straddles two cache lines costs more than such a load.
    const size_t head = Min(-reinterpret_cast<uintptr_t>(destination) % sizeof(Bytes), bytes);
    const auto same = [](Bytes v) { return v; };
    MapBytes<Bytes>(destination, source, head, same);
    MapBytes<Bytes>(static_cast<uint8_t*>(destination) + head,
                    static_cast<const uint8_t*>(source) + head, bytes - head, same);
}

void FillMemory32(void* destination, uint32_t value, size_t count)
{
    auto* to = static_cast<uint8_t*>(destination);
    uint8_t* const end = to + count * sizeof value;
    // Single values go out until the address is less than 4 bytes past a vector boundary. From
    // offset 20 of 32 that takes three stores and ends on the boundary; from 22 it ends at offset
    // 2. A test for exactly 0 would miss addresses that are not multiples of 4.
    for (; to < end && reinterpret_cast<uintptr_t>(to) % sizeof(Words) >= sizeof value;
         to += sizeof value)
        Store(to, value);
    const Words words = Splat<Words>(value);
#pragma GCC unroll 4
    for (size_t left = (end - to) / sizeof words; left > 0; --left, to += sizeof words)
        Store(to, words);
    for (; to < end; to += sizeof value)
        Store(to, value);
}

void FillPattern48(void* destination, const void* pattern, size_t steps)
{
    constexpr size_t kPatternBytes = 48;
    // 48 bytes are no whole number of 32-byte vectors, but 96 are three of them, or six of 16
    // bytes. The vector size must divide 96, or the inner loop would run past the end.
    uint8_t twice[2 * kPatternBytes];
    __builtin_memcpy(twice, pattern, kPatternBytes);
    __builtin_memcpy(twice + kPatternBytes, pattern, kPatternBytes);
    for (auto* to = static_cast<uint8_t*>(destination); steps > 0; --steps, to += sizeof twice) {
#pragma GCC unroll 6
        for (size_t at = 0; at < sizeof twice; at += sizeof(Bytes))
            Store(to + at, Load<Bytes>(twice + at));
    }
}

void DoublePixels32(void* destination, const void* source, size_t sourceBytes)
{
    auto* to = static_cast<uint8_t*>(destination);
    auto* from = static_cast<const uint8_t*>(source);
    size_t at = 0;
    for (; at + sizeof(Words) <= sourceBytes; at += sizeof(Words)) {
        const Words v = Load<Words>(from + at);
        // Elements a b c d become a a b b and then c c d d. The output is twice as long as the
        // input, so working in place would overwrite elements not yet read.
        Store(to + 2 * at, InterleaveLow(v, v));
        Store(to + 2 * at + sizeof v, InterleaveHigh(v, v));
    }
    for (; at + sizeof(uint32_t) <= sourceBytes; at += sizeof(uint32_t))
        Store(to + 2 * at, Splat<Vec<uint32_t, 2>>(Load<uint32_t>(from + at)));
}

void LerpFloatRow(float* destination, const float* source, size_t count, float t)
{
    // Not fused, so that every build gives the same bits.
    const auto lerp = [t](auto a, auto b) { return a + (b - a) * t; };
    size_t i = 0;
    for (; i + kLanes<F32> <= count; i += kLanes<F32>)
        Store(destination + i, lerp(Load<F32>(destination + i), Load<F32>(source + i)));
    // The tail uses the same formula as the vectors, so a value's result does not depend on its
    // place in the row.
    for (; i < count; ++i)
        destination[i] = lerp(destination[i], source[i]);
}

template <int kElementWords>
constexpr int ElementReversed(int i)
{
    // Gives the source lane for lane i. With 8 lanes and elements of 2 words, the order is 6 7 4 5
    // 2 3 0 1: elements change places, but their words keep their order.
    return kLanes<Words> - kElementWords - (i - i % kElementWords) + i % kElementWords;
}

/// Exchanges units from both ends, turning each by `turn`, while two of them still fit.
template <class Unit, class Turn>
KESTRINE_INLINE void ExchangeEnds(uint8_t*& left, uint8_t*& right, Turn turn)
{
    // Both pointers are references, so a second call with a smaller unit goes on where the first
    // stopped. Room for two units is required because overlapping ones would overwrite each other.
    for (; size_t(right - left) >= 2 * sizeof(Unit); left += sizeof(Unit)) {
        right -= sizeof(Unit);
        const Unit first = Load<Unit>(left);
        Store(left, turn(Load<Unit>(right)));
        Store(right, turn(first));
    }
}

template <int kElementWords>
void ReverseElements(void* row, size_t count)
{
    using Element = Vec<uint32_t, kElementWords>;
    auto* left = static_cast<uint8_t*>(row);
    auto* right = left + count * sizeof(Element);
    ExchangeEnds<Words>(left, right, [](Words v) {
        return Permute<kLanes<Words>, ElementReversed<kElementWords>>(v, v);
    });
    // Of 19 four-byte elements with 32-byte vectors, one exchange above turns 16. This one swaps
    // the outer two of the remaining 3, and the middle one stays in place.
    ExchangeEnds<Element>(left, right, [](Element element) { return element; });
}

/// For elements of one or two bytes: the words are reversed, and then the elements of each.
template <class Element>
void ReverseSmallElements(void* row, size_t count)
{
    auto* left = static_cast<uint8_t*>(row);
    auto* right = left + count * sizeof(Element);
    ExchangeEnds<Words>(left, right, [](Words v) {
        // Bytes 0 1 2 3 4 5 6 7 become 4 5 6 7 0 1 2 3 here, and 7 6 5 4 3 2 1 0 after the swap
        // within each word. For two-byte elements, the shifts exchange the halves of each word
        // instead.
        v = Reverse(v);
        return sizeof(Element) == 1 ? SwapLaneBytes(v) : v << 16 | v >> 16;
    });
    ExchangeEnds<Element>(left, right, [](Element element) { return element; });
}

template <class Word>
void SwapWordBytes(void* destination, const void* source, size_t count)
{
    using V = Native<Word>;
    // The length is a multiple of the word size, so the partial vector at the end also holds whole
    // words.
    MapBytes<V>(destination, source, count * sizeof(Word), [](V v) { return SwapLaneBytes(v); });
}

} // namespace

// The argument of ReverseElements counts 32-bit words, so 4 stands for elements of 16 bytes and 2
// for those of 8.
const SMemoryKernels kMemoryKernels = {
    .build = kThisBuild,
    .CopyMemoryBlock = CopyMemoryBlock,
    .FillMemory32 = FillMemory32,
    .FillPattern48 = FillPattern48,
    .DoublePixels32 = DoublePixels32,
    .LerpFloatRow = LerpFloatRow,
    .ReverseRow = ReverseElements<4>,
    .ReverseRow8 = ReverseSmallElements<uint8_t>,
    .ReverseRow16 = ReverseSmallElements<uint16_t>,
    .ReverseRow32 = ReverseElements<1>,
    .ReverseRow64 = ReverseElements<2>,
    .SwapBytes16 = SwapWordBytes<uint16_t>,
    .SwapBytes32 = SwapWordBytes<uint32_t>,
};

} // namespace Kestrine::KESTRINE_SIMD_BUILD
