#include "platform/container/tracks/SoundOrigin.h"

#include <algorithm>
#include <optional>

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

uint64_t FindSoundOrigin(bool besidePictures, std::span<const UnitTime> starts, int64_t unitNum,
                         int64_t unitDen)
{
    if (!besidePictures || unitNum <= 0 || unitDen <= 0)
        return 0;
    std::optional<int64_t> earliest;
    for (const UnitTime& start : starts) {
        if (start.unitNum > 0 && start.unitDen > 0)
            earliest =
                std::min(earliest.value_or(INT64_MAX), RescaleNearest(start, unitNum, unitDen));
    }
    return uint64_t(std::max<int64_t>(earliest.value_or(0), 0));
}

} // namespace QT
