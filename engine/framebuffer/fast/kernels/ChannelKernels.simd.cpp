/*
 * Moves samples between interleaved four-channel pixels and planes, reorders channels, reverses
 * sample bytes, and copies or exchanges rows. Kernels that touch planes step through AlongPlane by
 * plane offset and reach the pixels at four times that offset, while the in-pixel ones run over
 * whole cache lines with MapRow. Lengths come in 16-byte vectors whatever the native width is. The
 * table at the end gathers the kernels of one SIMD build, and state reaches them only through
 * their arguments.
 */
#include "engine/framebuffer/fast/kernels/ChannelKernels.h"

#include "engine/framebuffer/fast/kernels/KernelLoops.h"

namespace Kestrine::KESTRINE_SIMD_BUILD {
namespace {

/// Calls body.operator()<V>(offset) along a plane's row, which may end in half a native vector.
template <class T, class Body>
KESTRINE_INLINE void AlongPlane(size_t bytes, Body body)
{
    // With 32-byte vectors, a plane row of 48 bytes takes one full vector at 0 and one 16-byte
    // vector at 32. A full vector there would run 16 bytes past the row.
    size_t at = 0;
    for (; at + sizeof(Native<T>) <= bytes; at += sizeof(Native<T>))
        body.template operator()<Native<T>>(at);
    if (sizeof(Native<T>) > kVectorBytes && at < bytes)
        body.template operator()<Vec<T, kVectorBytes / sizeof(T)>>(at);
}

// Two rounds of even and odd picks sort four vectors of pixels into planes. With four lanes, the
// first round turns r0 g0 b0 a0 and r1 g1 b1 a1 into r0 b0 r1 b1 and g0 a0 g1 a1; the second
// separates r from b and g from a. That is why plane 2 comes from the even half and plane 1 from
// the odd one.
template <class V>
KESTRINE_INLINE void SplitPixels(const uint8_t* from, V (&planes)[4])
{
    const auto pixels = [=](int i) { return Load<V>(from + i * sizeof(V)); };
    const V even[] = {EvenLanes(pixels(0), pixels(1)), EvenLanes(pixels(2), pixels(3))};
    const V odd[] = {OddLanes(pixels(0), pixels(1)), OddLanes(pixels(2), pixels(3))};
    planes[0] = EvenLanes(even[0], even[1]);
    planes[1] = EvenLanes(odd[0], odd[1]);
    planes[2] = OddLanes(even[0], even[1]);
    planes[3] = OddLanes(odd[0], odd[1]);
}

template <class T, int kPlanes>
[[gnu::flatten]] void DeinterleaveRow(void* destinations, const void* source, uint32_t count,
                                      const void*)
{
    const auto to = Load<SRows<kPlanes>>(destinations);
    // The count is in vectors of pixels, and a plane holds a quarter of those bytes.
    AlongPlane<T>(BytesIn(count) / 4, [=]<class V>(size_t at) {
        V planes[4];
        SplitPixels(At(source, 4 * at), planes);
        Unrolled<kPlanes>([&]<int i> { Store(to.row[i] + at, planes[i]); });
    });
}

template <class T>
[[gnu::flatten]] void ExtractChannel(void* destination, const void* source, uint32_t count,
                                     const void* constants)
{
    const auto lane = Load<uint32_t>(constants);
    AlongPlane<T>(BytesIn(count) / 4, [=]<class V>(size_t at) {
        V planes[4];
        SplitPixels(At(source, 4 * at), planes);
        // The lane indexes an array of four, so it must be below 4; BuildExtractChannel refuses
        // others.
        Store(At(destination, at), planes[lane]);
    });
}

template <class T>
[[gnu::flatten]] void InterleavePlanes(void* destination, const void* sources, uint32_t count,
                                       const void* constants)
{
    const auto from = Load<SRows<4>>(sources);
    const bool constantFourth = Load<bool>(constants);
    // Here the count is in vectors of one plane, so the destination receives four times as many
    // bytes.
    AlongPlane<T>(BytesIn(count), [=]<class V>(size_t at) {
        const V a = Load<V>(from.row[0] + at), b = Load<V>(from.row[1] + at);
        const V c = Load<V>(from.row[2] + at);
        // A constant fourth plane has just 16 readable bytes, so it is loaded without the offset.
        const V d = constantFourth ? LoadRepeated<V>(from.row[3]) : Load<V>(from.row[3] + at);
        // Pairing a with c and b with d first gives a0 c0 a1 c1 and b0 d0 b1 d1; interleaving
        // those two yields a0 b0 c0 d0. Pairing a with b first would leave the channels out of
        // order.
        const V even[] = {InterleaveLow(a, c), InterleaveHigh(a, c)};
        const V odd[] = {InterleaveLow(b, d), InterleaveHigh(b, d)};
        Unrolled<2>([&]<int i> {
            uint8_t* to = At(destination, 4 * at + 2 * i * sizeof(V));
            Store(to, InterleaveLow(even[i], odd[i]));
            Store(to + sizeof(V), InterleaveHigh(even[i], odd[i]));
        });
    });
}

template <class T>
[[gnu::flatten]] void ReorderChannels(void* destination, const void* source, uint32_t count,
                                      const void* constants)
{
    const auto order = Load<SReorderConstants>(constants);
    if constexpr (kHasSse41) {
        constexpr size_t kPixel = 4 * sizeof(T);
        // Each entry adds the start of the pixel, the source lane and the byte within the sample.
        // For 16-bit samples with source lanes 2, 1, 0, 3, byte 9 comes from 8 + 2 * 2 + 1 = 13. A
        // pixel has at most 16 bytes, so one map serves each block.
        uint8_t block[kVectorBytes];
        for (size_t i = 0; i < kVectorBytes; ++i)
            block[i] =
                i - i % kPixel + order.sourceLanes[i / sizeof(T) % 4] * sizeof(T) + i % sizeof(T);
        const auto map = LoadRepeated<Bytes>(block);
        MapRow<Bytes>(destination, source, count, [=](Bytes v) { return PickBytes(v, map); });
    } else if constexpr (sizeof(T) == 4) {
        // Without a byte shuffle, each source lane in turn is spread over its pixel and kept where
        // the order asks for it.
        const auto lanes = Generate<Words>([&](int i) { return order.sourceLanes[i % 4]; });
        MapRow<Words>(destination, source, count, [=](Words v) {
            Words pixel{};
            Unrolled<4>([&]<int k> { pixel |= BroadcastInQuads<k>(v) & As<uint32_t>(lanes == k); });
            return pixel;
        });
    } else {
        using V = Native<std::conditional_t<sizeof(T) == 1, uint32_t, uint64_t>>;
        constexpr int kBits = 8 * sizeof(T);
        // The whole pixel is one integer: with 8-bit samples and source lane 2 for lane 0, bits 16
        // to 23 move to bits 0 to 7.
        MapRow<V>(destination, source, count, [=](V v) {
            V pixels{};
            Unrolled<4>(
                [&]<int k> { pixels |= (v >> order.sourceLanes[k] * kBits & T(-1)) << k * kBits; });
            return pixels;
        });
    }
}

constexpr int OtherOfPair(int i)
{
    return i ^ 1;
}

template <size_t kUnitBytes>
void SwapSampleBytes(void* destination, const void* source, uint32_t count, const void*)
{
    using V = std::conditional_t<kUnitBytes == 2, Shorts, Words>;
    // Eight-byte samples need two moves: exchanging the 32-bit halves turns bytes 0 to 7 into 4 5
    // 6 7 0 1 2 3, and reversing each half then gives 7 6 5 4 3 2 1 0.
    MapRow<V>(destination, source, count, [](V v) {
        return SwapLaneBytes(kUnitBytes == 8 ? Permute<kLanes<V>, OtherOfPair>(v, v) : v);
    });
}

void DuplicateRow(void* destinations, const void* source, uint32_t count, const void*)
{
    const auto to = Load<SRows<2>>(destinations);
    for (size_t at = 0; at < BytesIn(count); at += sizeof(Bytes)) {
        const auto v = Load<Bytes>(At(source, at));
        Store(to.row[0] + at, v);
        Store(to.row[1] + at, v);
    }
}

void ExchangeRows(void* first, const void* second, uint32_t count, const void*)
{
    for (size_t at = 0; at < BytesIn(count); at += sizeof(Bytes)) {
        // The first row's bytes are held in v before they are overwritten. The second row is
        // written too, despite its const pointer, so it must be writable memory.
        const auto v = Load<Bytes>(At(first, at));
        Store(At(first, at), Load<Bytes>(At(second, at)));
        Store(At(const_cast<void*>(second), at), v);
    }
}

} // namespace

const SChannelKernels kChannelKernels = {
    .build = kThisBuild,
    .DeinterleaveRow = {DeinterleaveRow<uint8_t, 4>, DeinterleaveRow<uint16_t, 4>,
                        DeinterleaveRow<float, 4>},
    .DeinterleaveRowToThree = {DeinterleaveRow<uint8_t, 3>, DeinterleaveRow<uint16_t, 3>,
                               DeinterleaveRow<float, 3>},
    .InterleavePlanes = {InterleavePlanes<uint8_t>, InterleavePlanes<uint16_t>,
                         InterleavePlanes<float>},
    .ExtractChannel = {ExtractChannel<uint8_t>, ExtractChannel<uint16_t>, ExtractChannel<float>},
    .ReorderChannels = {ReorderChannels<uint8_t>, ReorderChannels<uint16_t>,
                        ReorderChannels<uint32_t>},
    .SwapSampleBytes16 = SwapSampleBytes<2>,
    .SwapSampleBytes32 = SwapSampleBytes<4>,
    .SwapSampleBytes64 = SwapSampleBytes<8>,
    .DuplicateRow = DuplicateRow,
    .ExchangeRows = ExchangeRows,
};

} // namespace Kestrine::KESTRINE_SIMD_BUILD
