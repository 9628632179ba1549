#include "platform/pixels/RowKernels.h"

namespace Pixwell {
namespace {

using Samples = uint16_t __attribute__((vector_size(16)));
using Words = uint32_t __attribute__((vector_size(16)));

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
        // Indexes from 8 on are U0 V0 U1 V1 U2 V2. The upper half of each word is masked off.
        const auto low = Words(__builtin_shufflevector(y, uv, 8, 0, 1, 0, 11, 0, 4, 0));
        const auto middle = Words(__builtin_shufflevector(y, uv, 0, 0, 10, 0, 3, 0, 13, 0));
        const auto high = Words(__builtin_shufflevector(y, uv, 9, 0, 2, 0, 12, 0, 5, 0));
        Store(row, group, (low & kTenBits) | (middle & kTenBits) << 10 | (high & kTenBits) << 20);
    }
    return group;
}

} // namespace

void V210Row::Pack(PlaneRows planes, uint8_t* row, size_t width)
{
    const size_t done = __builtin_cpu_supports("sse4.1") ? PackGroups(planes, row, width) : 0;
    const size_t end = (width + kGroupPixels - 1) / kGroupPixels * kGroupSamples;
    const auto sample = [&](size_t n) {
        return IsInside(n, width) ? Legal(Load<uint16_t>(planes[PlaneOf(n)], IndexOf(n))) : 0;
    };
    for (size_t n = done * kGroupSamples; n < end; n += 3)
        Store<uint32_t>(row, n / 3, sample(n) | sample(n + 1) << 10 | sample(n + 2) << 20);
}

void V210Row::Unpack(const uint8_t* row, PlaneRows planes, size_t width)
{
    for (size_t n = 0; n < (width + 1) / 2 * 4; ++n) {
        if (IsInside(n, width)) {
            const uint32_t word = Load<uint32_t>(row, n / 3);
            Store<uint16_t>(planes[PlaneOf(n)], IndexOf(n), word >> (n % 3 * 10) & kTenBits);
        }
    }
}

} // namespace Pixwell
