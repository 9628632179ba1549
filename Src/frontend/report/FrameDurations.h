// The statistic of frame durations that opens the video section of the file report: how many
// frames last how long, with small variations folded into the most frequent duration, and a
// warning when more than one duration remains.
#pragma once

#include "Src/frontend/report/ReportText.h"
#include "platform/container/IQTMovie.h"

#include <array>
#include <utility>
#include <vector>

namespace Report {

/// (duration in the movie's time scale, number of frames), the durations distinct.
using DurationHistogram = std::vector<std::pair<int32_t, int32_t>>;

/// The durations of the samples in the movie's time scale, folded and sorted.
DurationHistogram CountFrameDurations(const QT::SampleTable& samples, uint32_t trackScale,
                                      uint32_t movieScale);

/// The texts that fill "/1///2/3/4" for n units of 1/s second: "1", "/", "30", "th".
std::array<std::string, 4> DurationTexts(int64_t n, int64_t s);

/// One line for each duration, after the warning when there are several. An empty handle, and a
/// frame count of 0, when the track's samples cannot be read or give no duration.
MemoryHandle BuildFrameDurationText(const Context& context, const QT::IQTMovieRef& movie,
                                    uint32_t trackIndex, uint32_t& frameCount);

} // namespace Report
