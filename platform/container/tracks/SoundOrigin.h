// Where the host's time 0 lies for a sound track: one rule for both roads, whichever reads the
// tracks' starts.
#pragma once

#include <cstdint>
#include <span>

namespace QT {

/// A time in units of `unitNum` / `unitDen` seconds.
struct UnitTime
{
    int64_t time = 0;
    int64_t unitNum = 1;
    int64_t unitDen = 1;
};

/// Beside pictures, which count from the first one shown, the host's time 0 for a sound whose
/// units are `unitNum` / `unitDen` seconds: the earliest of `starts`, those of the pictures and of
/// every sound served with them, rounded to the nearest unit, a half away from 0, as libavformat
/// rounds, and never before the movie's time 0. Sound alone counts from the movie's time 0, and
/// so does a movie whose starts are all unknown (none given, or a unit that is not positive).
uint64_t FindSoundOrigin(bool besidePictures, std::span<const UnitTime> starts, int64_t unitNum,
                         int64_t unitDen);

} // namespace QT
