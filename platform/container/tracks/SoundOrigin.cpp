#include "platform/container/tracks/SoundOrigin.h"

#include <algorithm>

namespace QT {
namespace {

/// `time` in units of `num` / `den` seconds, rounded to the nearest, a half away from 0.
int64_t RescaleNearest(const UnitTime& time, int64_t num, int64_t den)
{
    const auto numerator = __int128(time.time) * time.unitNum * den;
    const auto denominator = __int128(time.unitDen) * num;
    const __int128 half = denominator / 2;
    const __int128 scaled =
        numerator >= 0 ? (numerator + half) / denominator : (numerator - half) / denominator;
    return int64_t(std::clamp<__int128>(scaled, INT64_MIN, INT64_MAX));
}

} // namespace

uint64_t FindSoundOrigin(std::optional<UnitTime> picturesStart, int64_t unitNum, int64_t unitDen)
{
    if (!picturesStart || picturesStart->unitNum <= 0 || picturesStart->unitDen <= 0 ||
        unitNum <= 0 || unitDen <= 0)
        return 0;
    return uint64_t(std::max<int64_t>(RescaleNearest(*picturesStart, unitNum, unitDen), 0));
}

} // namespace QT
