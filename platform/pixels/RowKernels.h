// Each kernel moves one row between libav's planes and one of our packed formats, without changing
// a value other than by a scale. `Pack` writes the packed row and `Unpack` reads it. Packed rows
// may lie at any address.
#pragma once

#include "platform/pixels/InstructionSets.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace Pixwell {

/// One row of each plane: Y, U, V, A or G, B, R, A. Alpha is null when there is none.
using PlaneRows = std::array<uint8_t*, 4>;

template <class Value>
Value Load(const uint8_t* row, size_t index)
{
    Value value;
    std::memcpy(&value, row + index * sizeof value, sizeof value);
    return value;
}

template <class Value>
void Store(uint8_t* row, size_t index, Value value)
{
    std::memcpy(row + index * sizeof value, &value, sizeof value);
}

/// Four bytes that libav has in the same order; `kForcedBits` are set in every pixel.
template <uint32_t kForcedBits>
struct WordRow
{
    static void Copy(const uint8_t* __restrict from, uint8_t* __restrict to, size_t width)
    {
        for (size_t x = 0; x < width; ++x)
            Store(to, x, Load<uint32_t>(from, x) | kForcedBits);
    }
    static void Pack(PlaneRows planes, uint8_t* row, size_t width) { Copy(planes[0], row, width); }
    static void Unpack(const uint8_t* row, PlaneRows planes, size_t width)
    {
        Copy(row, planes[0], width);
    }
};

template <bool kHasAlpha>
struct VuyaRow
{
    static void Pack(PlaneRows planes, uint8_t* __restrict row, size_t width)
    {
        for (size_t x = 0; x < width; ++x) {
            row[4 * x] = planes[2][x];
            row[4 * x + 1] = planes[1][x];
            row[4 * x + 2] = planes[0][x];
            row[4 * x + 3] = kHasAlpha ? planes[3][x] : UINT8_MAX;
        }
    }
    static void Unpack(const uint8_t* __restrict row, PlaneRows planes, size_t width)
    {
        for (size_t x = 0; x < width; ++x) {
            planes[2][x] = row[4 * x];
            planes[1][x] = row[4 * x + 1];
            planes[0][x] = row[4 * x + 2];
            if constexpr (kHasAlpha)
                planes[3][x] = row[4 * x + 3];
        }
    }
};

/// Pairs of pixels in four bytes: YUYV when luma begins at byte 0, UYVY at byte 1.
template <size_t kLuma>
struct PairRow
{
    static constexpr size_t kChroma = 1 - kLuma;

    static void Pack(PlaneRows planes, uint8_t* __restrict row, size_t width)
    {
        const auto packPair = [&](size_t pair, size_t second) {
            row[4 * pair + kLuma] = planes[0][2 * pair];
            row[4 * pair + kChroma] = planes[1][pair];
            row[4 * pair + kLuma + 2] = planes[0][second];
            row[4 * pair + kChroma + 2] = planes[2][pair];
        };
        for (size_t pair = 0; pair < width / 2; ++pair)
            packPair(pair, 2 * pair + 1);
        if (width % 2)
            packPair(width / 2, width - 1);
    }
    static void Unpack(const uint8_t* __restrict row, PlaneRows planes, size_t width)
    {
        for (size_t x = 0; x < width; ++x)
            planes[0][x] = row[2 * x + kLuma];
        for (size_t pair = 0; pair < (width + 1) / 2; ++pair) {
            planes[1][pair] = row[4 * pair + kChroma];
            planes[2][pair] = row[4 * pair + kChroma + 2];
        }
    }
};

inline constexpr uint32_t kTenBits = 0x3FF;

struct Rgb10Row
{
    static void Pack(PlaneRows planes, uint8_t* __restrict row, size_t width)
    {
        for (size_t x = 0; x < width; ++x) {
            const auto sample = [&](int plane) {
                return Load<uint16_t>(planes[plane], x) & kTenBits;
            };
            Store<uint32_t>(row, x, sample(2) << 22 | sample(0) << 12 | sample(1) << 2);
        }
    }
    static void Unpack(const uint8_t* __restrict row, PlaneRows planes, size_t width)
    {
        for (size_t x = 0; x < width; ++x) {
            const auto word = Load<uint32_t>(row, x);
            Store<uint16_t>(planes[2], x, word >> 22);
            Store<uint16_t>(planes[0], x, word >> 12 & kTenBits);
            Store<uint16_t>(planes[1], x, word >> 2 & kTenBits);
        }
    }
};

/// Six pixels in four words, three samples to a word in the order U Y V Y.
struct V210Row
{
    static constexpr size_t kGroupPixels = 6;
    static constexpr size_t kGroupBytes = 16;

    static void Pack(PlaneRows planes, uint8_t* row, size_t width);
    static void Unpack(const uint8_t* row, PlaneRows planes, size_t width);
};

/// Vectors of as many floats and 16-bit samples.
template <size_t kLanes>
struct Lanes;
template <>
struct Lanes<4>
{
    using Floats = float __attribute__((vector_size(16)));
    using Samples = uint16_t __attribute__((vector_size(8)));
};
template <>
struct Lanes<8>
{
    using Floats = float __attribute__((vector_size(32)));
    using Samples = uint16_t __attribute__((vector_size(16)));
};

/// V, U, Y, A or B, G, R, A as floats, from samples of `kBits` bits; R, G, B, A with `kRedFirst`.
template <bool kIsYuv, int kBits, bool kHasAlpha, bool kRedFirst = false>
struct FloatRow
{
    struct Channel
    {
        int plane;
        float zero;  ///< the sample that stands for 0
        float range; ///< the samples from 0 to 1
    };

    static constexpr float kStep = 1 << (kBits - 8);
    static constexpr float kMost = (1 << kBits) - 1;
    static constexpr Channel kYuv[] = {{2, 128 * kStep, 224 * kStep},
                                       {1, 128 * kStep, 224 * kStep},
                                       {0, 16 * kStep, 219 * kStep},
                                       {3, 0, kMost}};
    static constexpr Channel kRgb[] = {{1, 0, kMost}, {0, 0, kMost}, {2, 0, kMost}, {3, 0, kMost}};
    static constexpr Channel kRedFirstRgb[] = {
        {2, 0, kMost}, {0, 0, kMost}, {1, 0, kMost}, {3, 0, kMost}};
    static constexpr const Channel* kChannels = kIsYuv ? kYuv : kRedFirst ? kRedFirstRgb : kRgb;

    /// `kLanes` pixels at a time, each sample by the same formula as one at a time, then placed
    /// pixel by pixel; gives the pixels done.
    template <size_t kLanes>
    __attribute__((always_inline)) static size_t PackLanes(PlaneRows planes,
                                                           uint8_t* __restrict row, size_t width)
    {
        using V = typename Lanes<kLanes>::Floats;
        size_t x = 0;
        for (; x + kLanes <= width; x += kLanes) {
            const auto value = [&](const Channel& channel) {
                const auto samples = __builtin_convertvector(
                    Load<typename Lanes<kLanes>::Samples>(planes[channel.plane], x / kLanes), V);
                return (samples - channel.zero) / channel.range;
            };
            const V first = value(kChannels[0]), second = value(kChannels[1]),
                    third = value(kChannels[2]);
            const V fourth = kHasAlpha ? value(kChannels[3]) : V{} + 1.0f;
            if constexpr (kLanes == 4) {
                const V frontLow = __builtin_shufflevector(first, second, 0, 4, 1, 5);
                const V backLow = __builtin_shufflevector(third, fourth, 0, 4, 1, 5);
                const V frontHigh = __builtin_shufflevector(first, second, 2, 6, 3, 7);
                const V backHigh = __builtin_shufflevector(third, fourth, 2, 6, 3, 7);
                Store(row, x, __builtin_shufflevector(frontLow, backLow, 0, 1, 4, 5));
                Store(row, x + 1, __builtin_shufflevector(frontLow, backLow, 2, 3, 6, 7));
                Store(row, x + 2, __builtin_shufflevector(frontHigh, backHigh, 0, 1, 4, 5));
                Store(row, x + 3, __builtin_shufflevector(frontHigh, backHigh, 2, 3, 6, 7));
            } else {
                static_assert(kLanes == 8);
                const V frontLow = __builtin_shufflevector(first, second, 0, 8, 1, 9, 2, 10, 3, 11);
                const V backLow = __builtin_shufflevector(third, fourth, 0, 8, 1, 9, 2, 10, 3, 11);
                const V frontHigh =
                    __builtin_shufflevector(first, second, 4, 12, 5, 13, 6, 14, 7, 15);
                const V backHigh =
                    __builtin_shufflevector(third, fourth, 4, 12, 5, 13, 6, 14, 7, 15);
                // Two pixels to a vector.
                Store(row, x / 2,
                      __builtin_shufflevector(frontLow, backLow, 0, 1, 8, 9, 2, 3, 10, 11));
                Store(row, x / 2 + 1,
                      __builtin_shufflevector(frontLow, backLow, 4, 5, 12, 13, 6, 7, 14, 15));
                Store(row, x / 2 + 2,
                      __builtin_shufflevector(frontHigh, backHigh, 0, 1, 8, 9, 2, 3, 10, 11));
                Store(row, x / 2 + 3,
                      __builtin_shufflevector(frontHigh, backHigh, 4, 5, 12, 13, 6, 7, 14, 15));
            }
        }
        return x;
    }

    /// Its divisions take most of the time: twice as many at once where the processor has them.
    __attribute__((target("avx2"))) static size_t PackEights(PlaneRows planes, uint8_t* row,
                                                             size_t width)
    {
        return PackLanes<8>(planes, row, width);
    }

    static size_t PackFours(PlaneRows planes, uint8_t* row, size_t width)
    {
        return MayUse(InstructionSet::kAvx2) ? PackEights(planes, row, width)
                                             : PackLanes<4>(planes, row, width);
    }

    static void Pack(PlaneRows planes, uint8_t* __restrict row, size_t width)
    {
        for (size_t x = PackFours(planes, row, width); x < width; ++x) {
            const auto value = [&](const Channel& channel) {
                return (Load<uint16_t>(planes[channel.plane], x) - channel.zero) / channel.range;
            };
            Store(row, 4 * x, value(kChannels[0]));
            Store(row, 4 * x + 1, value(kChannels[1]));
            Store(row, 4 * x + 2, value(kChannels[2]));
            Store(row, 4 * x + 3, kHasAlpha ? value(kChannels[3]) : 1.0f);
        }
    }
    static void Unpack(const uint8_t* __restrict row, PlaneRows planes, size_t width)
    {
        for (size_t index = 0; index < (kHasAlpha ? 4 : 3); ++index) {
            const Channel& channel = kChannels[index];
            for (size_t x = 0; x < width; ++x) {
                const float sample = Load<float>(row, 4 * x + index) * channel.range + channel.zero;
                // In this order a NaN becomes 0.
                const float limited = std::min(kMost, std::max(0.0f, sample));
                Store(planes[channel.plane], x, static_cast<uint16_t>(limited + 0.5f));
            }
        }
    }
};

} // namespace Pixwell
