// The server's trim: the samples that a range of frames needs, copied into a new movie.
#pragma once

#include "platform/client/server/TrimPlan.h"

#include <cstdint>
#include <functional>
#include <string>

namespace LobrinServer {

/// Frames count in the first video track at the host's `rate`, a picture held for several frames
/// counted as several (in display order where no rate is given), or else in the first sound
/// track's sample frames, from the movie's start; a range that is empty or not wholly in the
/// movie is refused. The new movie
/// holds the samples that the range needs as they were stored, and its edits show only the range:
/// pictures back to a key frame and on to the anchors they rely on, whole packets of sound and
/// captions. The timecode track starts at the first kept frame's. Where the copy cannot hold a
/// track's codec, `refusedTrack` (where given) names it as the host names its streams ("its
/// sound", "stream 1's sound"), or is empty for a track that the host does not see; where no copy
/// shows the range for the sound beside its pictures, it tells that cause. `madeFile`, where given,
/// is called with the descriptor of the file that the copy is written into, once it exists.
int TrimMovie(uint32_t startFrame, uint32_t frameCount, FrameRate rate, const std::string& source,
              const std::string& destination, std::string* refusedTrack = nullptr,
              const std::function<void(int descriptor)>& madeFile = {});

/// Removes the temporary name that a trim has where the file system has no files without one, and
/// lets the trim make none after it. Safe while the trim runs on another thread, though not in a
/// signal handler: a server that ends before its trim does calls it, since nothing else then
/// removes the file.
void RemoveTrimTemporary() noexcept;

} // namespace LobrinServer
