// The rates that cameras and encoders record at and the NTSC rates 1000/1001 below them, and the
// exact fractions that the track-rate rules compare durations with. A rate read from a track's
// durations is one of these where the times are roundings of its frames (RateFits.h).
#pragma once

#include "platform/mediatypes/FrameUnits.h"

#include <cstdint>
#include <numeric>
#include <span>

namespace zelmediatypes {

/// The rates that cameras and encoders record at, and the NTSC ones 1000/1001 below those of film
/// and television and their multiples. Only so few are told apart in a track of a few frames.
constexpr uint32_t kRecordedRates[] = {8,  10, 12, 15, 16, 18,  20,  24,  25,  30,  48,  50,
                                       60, 72, 75, 90, 96, 100, 120, 144, 150, 180, 200, 240};
constexpr uint32_t kNtscRates[] = {12, 15, 24, 30, 48, 60, 120, 240};
constexpr uint32_t kHighestRecordedRate = 240;
constexpr uint32_t kNtscNumerator = 1000;
constexpr uint32_t kNtscDenominator = 1001;

/// Whether one rate is the other times 1000/1001, either way.
constexpr bool AreNtscTwins(TrackRate a, TrackRate b)
{
    const auto isBelow = [](TrackRate low, TrackRate high) {
        return uint64_t{high.timeScale} * low.sampleDuration * kNtscNumerator ==
               uint64_t{low.timeScale} * high.sampleDuration * kNtscDenominator;
    };
    return isBelow(a, b) || isBelow(b, a);
}

namespace detail {

/// A fraction a / b with b > 0, compared without rounding.
struct Fraction
{
    __int128 numerator = 0;
    __int128 denominator = 1;
};

constexpr bool IsBelow(Fraction a, Fraction b)
{
    return a.numerator * b.denominator < b.numerator * a.denominator;
}

/// The fraction of the smallest denominator from `low` to `high`, both positive, low <= high.
constexpr Fraction SimplestBetween(Fraction low, Fraction high)
{
    const __int128 whole = low.numerator / low.denominator;
    if (whole * low.denominator == low.numerator) {
        return {whole, 1};
    }
    if ((whole + 1) * high.denominator <= high.numerator) {
        return {whole + 1, 1};
    }
    // Both lie between whole and whole + 1: the fraction is whole + 1 / x, for the simplest x
    // from 1 / (high - whole) to 1 / (low - whole).
    const Fraction rest =
        SimplestBetween({high.denominator, high.numerator - whole * high.denominator},
                        {low.denominator, low.numerator - whole * low.denominator});
    return {whole * rest.numerator + rest.denominator, rest.numerator};
}

/// `rate` stated at the track's time scale where it can be, and otherwise in lowest terms.
constexpr TrackRate StatedAt(uint32_t timeScale, TrackRate rate)
{
    const uint64_t units = uint64_t{timeScale} * rate.sampleDuration;
    if (units % rate.timeScale == 0) {
        return {timeScale, uint32_t(units / rate.timeScale)};
    }
    const uint32_t common = std::gcd(rate.timeScale, rate.sampleDuration);
    return {rate.timeScale / common, rate.sampleDuration / common};
}

/// Calls `visit` with each rate that cameras list (kRecordedRates, then kNtscRates at 1000/1001).
template <typename Visit>
constexpr void ForEachListedRate(Visit&& visit)
{
    for (const uint32_t denominator : {1u, kNtscDenominator}) {
        for (const uint32_t whole : denominator == 1 ? std::span<const uint32_t>(kRecordedRates)
                                                     : std::span<const uint32_t>(kNtscRates)) {
            visit(TrackRate{denominator == 1 ? whole : whole * kNtscNumerator, denominator});
        }
    }
}

/// Whether cameras list `rate` (ForEachListedRate), stated at any time scale.
constexpr bool IsListedRate(TrackRate rate)
{
    bool isListed = false;
    ForEachListedRate([&](TrackRate listed) {
        isListed = isListed || uint64_t{listed.timeScale} * rate.sampleDuration ==
                                   uint64_t{rate.timeScale} * listed.sampleDuration;
    });
    return isListed;
}

} // namespace detail
} // namespace zelmediatypes
