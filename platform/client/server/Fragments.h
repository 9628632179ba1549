// The samples of a movie in fragments, as the headers of its fragments ('moof') place them: the
// movie's own header lists none of them, and the demuxer tells no packet's sample description.
#pragma once

#include "platform/container/reading/MovieData.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace LobrinServer {

struct FragmentSample
{
    uint64_t offset = 0;      ///< where it lies in the file
    uint32_t description = 0; ///< which of the track's sample descriptions it takes, from 0
    uint32_t duration = 0;    ///< in the track's time scale, as its run, fragment or track says
};

/// Each sample of the track `trackId` in the fragments of the file that `movie` (fragmented)
/// describes, in the file's order: where the fragment's 'tfhd' names no description, that of its
/// 'trex' in the movie's header counts, and so for its duration. Nothing where the file or a
/// fragment of the track cannot be read so.
std::optional<std::vector<FragmentSample>> ListFragmentSamples(const QT::MovieData& movie,
                                                               uint32_t trackId);

} // namespace LobrinServer
