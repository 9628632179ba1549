#include "platform/pixels/RowKernels.h"

namespace Pixwell {
namespace {

using Samples = uint16_t __attribute__((vector_size(16)));
using Bytes = uint8_t __attribute__((vector_size(16)));

constexpr size_t kGroupSamples = 12;

/// The codes below and above these are kept for timing signals.
constexpr uint16_t kLowestCode = 4;
constexpr uint16_t kHighestCode = 1019;

template <class Sample>
__attribute__((always_inline)) inline Sample Legal(Sample sample)
{
    const Sample raised = sample < kLowestCode ? kLowestCode : sample;
    return raised > kHighestCode ? kHighestCode : raised;
}

/// The plane of the n-th sample of a row in the order U Y V Y, and its index there.
constexpr int PlaneOf(size_t n)
{
    return n % 2 ? 0 : 1 + static_cast<int>(n / 2 % 2);
}
constexpr size_t IndexOf(size_t n)
{
    return n % 2 ? n / 2 : n / 4;
}
constexpr bool IsInside(size_t n, size_t width)
{
    return IndexOf(n) < (n % 2 ? width : (width + 1) / 2);
}

/// Packs whole groups for as long as a load of eight samples stays within the chroma rows, and
/// gives their number.
__attribute__((target("sse4.1"))) size_t PackGroups(PlaneRows planes, uint8_t* row, size_t width)
{
    size_t group = 0;
    for (; 3 * group + 8 <= width / 2; ++group) {
        const auto y = Legal(Load<Samples>(planes[0] + 12 * group, 0));
        const auto u = Load<Samples>(planes[1] + 6 * group, 0);
        const auto v = Load<Samples>(planes[2] + 6 * group, 0);
        const Samples uv = Legal(__builtin_shufflevector(u, v, 0, 8, 1, 9, 2, 10, 3, 11));
        // Each sample is shifted within its two bytes to where it begins in a byte of its word, and
        // those bytes are then put in their places. Byte 15 has become 0, and fills the gaps.
        const auto luma = Bytes(y * Samples{4, 1, 16, 4, 1, 16, 0, 0});
        const auto chroma = Bytes(uv * Samples{1, 16, 4, 1, 16, 4, 0, 0});
        Store(row, group,
              __builtin_shufflevector(luma, luma, 15, 0, 1, 15, 2, 3, 4, 5, 15, 6, 7, 15, 8, 9, 10,
                                      11) |
                  __builtin_shufflevector(chroma, chroma, 0, 1, 2, 3, 15, 4, 5, 15, 6, 7, 8, 9, 15,
                                          10, 11, 15));
    }
    return group;
}

using Words = uint32_t __attribute__((vector_size(16)));
using WideWords = uint32_t __attribute__((vector_size(32)));

/// Unpacks whole groups for as long as a store of eight samples stays within the chroma rows,
/// and gives their number. The words of a group hold, from their lowest bits up:
///   U0 Y0 V0 | Y1 U1 Y2 | V1 Y3 U2 | Y4 V2 Y5
__attribute__((target("sse4.1"))) size_t UnpackGroups(const uint8_t* row, PlaneRows planes,
                                                      size_t width)
{
    size_t group = 0;
    for (; 3 * group + 8 <= width / 2; ++group) {
        const auto words = Load<Words>(row, group);
        const Words low = words & kTenBits;
        const Words middle = words >> 10 & kTenBits;
        const Words high = words >> 20 & kTenBits;
        // In a shuffle of two vectors, lanes 0 to 3 are the first one's and 4 to 7 the second's;
        // the lanes beyond the samples of a group are spare.
        const WideWords luma = __builtin_shufflevector(
            __builtin_shufflevector(low, middle, 4, 1, 6, 3), high, 0, 1, 5, 2, 3, 7, 0, 0);
        const WideWords u = __builtin_shufflevector(
            __builtin_shufflevector(low, middle, 0, 5, 2, 3), high, 0, 1, 6, 0, 0, 0, 0, 0);
        const WideWords v = __builtin_shufflevector(__builtin_shufflevector(high, low, 0, 6, 2, 3),
                                                    middle, 0, 1, 7, 0, 0, 0, 0, 0);
        Store(planes[0] + 12 * group, 0, __builtin_convertvector(luma, Samples));
        Store(planes[1] + 6 * group, 0, __builtin_convertvector(u, Samples));
        Store(planes[2] + 6 * group, 0, __builtin_convertvector(v, Samples));
    }
    return group;
}

} // namespace

void V210Row::Pack(PlaneRows planes, uint8_t* row, size_t width)
{
    const size_t done = MayUse(InstructionSet::kSse41) ? PackGroups(planes, row, width) : 0;
    const size_t end = (width + kGroupPixels - 1) / kGroupPixels * kGroupSamples;
    const auto sample = [&](size_t n) {
        return IsInside(n, width) ? Legal(Load<uint16_t>(planes[PlaneOf(n)], IndexOf(n))) : 0;
    };
    for (size_t n = done * kGroupSamples; n < end; n += 3)
        Store<uint32_t>(row, n / 3, sample(n) | sample(n + 1) << 10 | sample(n + 2) << 20);
}

void V210Row::Unpack(const uint8_t* row, PlaneRows planes, size_t width)
{
    const size_t done = MayUse(InstructionSet::kSse41) ? UnpackGroups(row, planes, width) : 0;
    for (size_t n = done * kGroupSamples; n < (width + 1) / 2 * 4; ++n) {
        if (IsInside(n, width)) {
            const uint32_t word = Load<uint32_t>(row, n / 3);
            Store<uint16_t>(planes[PlaneOf(n)], IndexOf(n), word >> (n % 3 * 10) & kTenBits);
        }
    }
}

} // namespace Pixwell
