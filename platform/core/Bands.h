// Work over the rows of one picture, split into bands that run at once: on the calling thread and
// on the band threads of the process. A frame's conversion then takes a few cores for a short
// while instead of one core for long, without more frames in flight.
#pragma once

#include <cstdint>
#include <functional>

namespace vodurav::threads {

/// Calls `work(first, end)` once for each band of `bandSize` items (the last may be shorter) that
/// together cover [0, count), in no particular order and on up to four threads, and returns when
/// all have run. The calling thread takes bands too and never waits for a band thread to become
/// free, so a band may itself call this. The first exception that a band throws is thrown here,
/// once the bands that had begun have ended; the bands not yet begun are then skipped.
void ForEachBand(int32_t count, int32_t bandSize,
                 const std::function<void(int32_t first, int32_t end)>& work);

} // namespace vodurav::threads
