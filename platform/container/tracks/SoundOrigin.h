// Where the host's time 0 lies for a sound track: one rule for both roads, whichever reads the
// tracks' starts.
#pragma once

#include <cstdint>
#include <optional>

namespace QT {

/// A time in units of `unitNum` / `unitDen` seconds.
struct UnitTime
{
    int64_t time = 0;
    int64_t unitNum = 1;
    int64_t unitDen = 1;
};

/// The host's time 0 for a sound whose units are `unitNum` / `unitDen` seconds. Beside pictures,
/// which count from the first one shown, it is where that picture is shown, `picturesStart`, so
/// that each frame goes with the sound that the movie places beside it: rounded to the nearest
/// unit, a half away from 0, as libavformat rounds, and never before the movie's time 0. Sound
/// that begins earlier is not heard, and sound that begins later keeps the silence between. Sound
/// alone (no pictures' start) counts from the movie's time 0, and so do pictures whose start is
/// unknown (a unit that is not positive).
uint64_t FindSoundOrigin(std::optional<UnitTime> picturesStart, int64_t unitNum, int64_t unitDen);

} // namespace QT
