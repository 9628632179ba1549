// Rearranges bytes by a rule that is known when compiling, with as few loads and shuffles as the
// build allows and without reading outside the given bytes. For *.simd.cpp files only.
#pragma once

#include "engine/framebuffer/fast/kernels/KernelLoops.h"

namespace Kestrine::KESTRINE_SIMD_BUILD {

/// What a rule gives for a byte that is to be zero.
inline constexpr int kZeroByte = -1;

/// 16 result bytes are the union of a few terms, each made from one load. With a byte shuffle,
/// `lanes` is its map. Without, a term holds the bytes that move by one distance: `lanes` is their
/// mask, and `shift` the part of the distance that the place of the load could not cover.
struct SGatherPlan
{
    int terms = 0;
    int offset[16]{};
    int shift[16]{};
    uint8_t lanes[16][16]{};
};

consteval SGatherPlan PlanGather(int (*sourceOf)(int), int firstByte, int sourceBytes)
{
    SGatherPlan plan;
    int pending[16];
    for (int i = 0; i < 16; ++i) {
        pending[i] = sourceOf(firstByte + i);
        for (auto& lanes : plan.lanes)
            lanes[i] = kHasSse41 ? 0x80 : 0;
    }
    for (;; ++plan.terms) {
        int lowest = -1;
        for (int i = 0; i < 16; ++i) {
            if (pending[i] != kZeroByte && (lowest < 0 || pending[i] < pending[lowest]))
                lowest = i;
        }
        if (lowest < 0)
            return plan;

        const int wanted = kHasSse41 ? pending[lowest] : pending[lowest] - lowest;
        const int offset = wanted < 0 ? 0 : wanted > sourceBytes - 16 ? sourceBytes - 16 : wanted;
        plan.offset[plan.terms] = offset;
        plan.shift[plan.terms] = wanted - offset;
        for (int i = 0; i < 16; ++i) {
            if (pending[i] != kZeroByte &&
                (kHasSse41 ? pending[i] < offset + 16 : pending[i] - i == wanted)) {
                plan.lanes[plan.terms][i] = kHasSse41 ? pending[i] - offset : 0xFF;
                pending[i] = kZeroByte;
            }
        }
    }
}

template <auto kSourceOf, int kFirstByte, int kSourceBytes>
inline constexpr SGatherPlan kGatherPlan = PlanGather(kSourceOf, kFirstByte, kSourceBytes);

/// Byte i becomes byte i + kShift, or zero where there is none.
template <int kShift>
KESTRINE_INLINE U8x16 ShiftBytes(U8x16 v)
{
    if constexpr (kShift >= 0)
        return Permute<16, Strided<kShift, 1>>(v, U8x16{});
    else
        return Permute<16, Strided<16 + kShift, 1>>(U8x16{}, v);
}

/// Byte i of the result is byte kSourceOf(kFirstByte + i) of the kSourceBytes at `from`.
template <class V, auto kSourceOf, int kFirstByte, int kSourceBytes>
KESTRINE_INLINE V GatherBytes(const uint8_t* from)
{
    static constexpr const SGatherPlan& low = kGatherPlan<kSourceOf, kFirstByte, kSourceBytes>;
    static constexpr const SGatherPlan& high =
        kGatherPlan<kSourceOf, kFirstByte + int{sizeof(V)} - 16, kSourceBytes>;
    Vec<uint8_t, sizeof(V)> gathered{};
    Unrolled<(low.terms > high.terms ? low.terms : high.terms)>([&]<int t> {
        const auto bytes = Load<U8x16>(from + low.offset[t]);
        const auto lanes = Load<U8x16>(low.lanes[t]);
        if constexpr (sizeof(V) == 32)
            gathered |= PickBytes(Join(bytes, Load<U8x16>(from + high.offset[t])),
                                  Join(lanes, Load<U8x16>(high.lanes[t])));
        else if constexpr (kHasSse41)
            gathered |= PickBytes(bytes, lanes);
        else
            gathered |= ShiftBytes<low.shift[t]>(bytes) & lanes;
    });
    return BitCast<V>(gathered);
}

} // namespace Kestrine::KESTRINE_SIMD_BUILD
