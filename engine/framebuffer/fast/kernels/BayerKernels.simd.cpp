#include "engine/framebuffer/fast/kernels/BayerKernels.h"

#include "engine/framebuffer/fast/kernels/KernelLoops.h"

namespace Kestrine::KESTRINE_SIMD_BUILD {
namespace {

/// Two samples of T side by side form one lane of twice the width: the low half holds the even
/// sample. The results are packed back with saturation, which is exact: the means do not exceed
/// the samples, and 16-bit samples have a bit to spare for the signed packing.
template <class T>
[[gnu::flatten]] void DebayerHalf(void* destinations, const void* sources, uint32_t count,
                                  const void*)
{
    using Pair = Native<std::conditional_t<sizeof(T) == 1, uint16_t, uint32_t>>;
    using SignedLane = std::conditional_t<sizeof(T) == 1, int16_t, int32_t>;
    using Packed = std::conditional_t<sizeof(T) == 1, uint8_t, int16_t>;
    constexpr int kBits = 8 * sizeof(T);
    constexpr Lane<Pair> kLow = (Lane<Pair>{1} << kBits) - 1;

    const auto to = Load<SRows<3>>(destinations);
    const auto from = Load<SRows<2>>(sources);
    for (size_t at = 0; at < BytesIn(count); at += 2 * sizeof(Pair)) {
        Pair first[2], diagonal[2], last[2];
        Unrolled<2>([&]<int i> {
            const auto top = Load<Pair>(from.row[0] + at + i * sizeof(Pair));
            const auto bottom = Load<Pair>(from.row[1] + at + i * sizeof(Pair));
            first[i] = top & kLow;
            diagonal[i] = ((top >> kBits) + (bottom & kLow) + 1) >> 1;
            last[i] = bottom >> kBits;
        });
        const auto pack = [](const Pair(&v)[2]) {
            return Pack<Packed>(As<SignedLane>(v[0]), As<SignedLane>(v[1]));
        };
        Store(to.row[0] + at / 2, pack(first));
        Store(to.row[1] + at / 2, pack(diagonal));
        Store(to.row[2] + at / 2, pack(last));
    }
}

void InterleaveLanes(void* destination, const void* sources, uint32_t count, const void* constants)
{
    const auto from = Load<SRows<2>>(sources);
    const auto masks = Load<SPatternConstants>(constants);
    const auto even = LoadRepeated<Bytes>(masks.first), odd = LoadRepeated<Bytes>(masks.second);
    for (size_t at = 0; at < BytesIn(count); at += sizeof(Bytes))
        Store(At(destination, at),
              (Load<Bytes>(from.row[0] + at) & even) | (Load<Bytes>(from.row[1] + at) & odd));
}

} // namespace

const SBayerKernels kBayerKernels = {
    .build = kThisBuild,
    .DebayerHalf8 = DebayerHalf<uint8_t>,
    .DebayerHalf16 = DebayerHalf<uint16_t>,
    .InterleaveLanes = InterleaveLanes,
};

} // namespace Kestrine::KESTRINE_SIMD_BUILD
