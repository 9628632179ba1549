// The server's trim: the samples that a range of frames needs, copied into a new movie.
#pragma once

#include <cstdint>
#include <string>

namespace LobrinServer {

/// Frames count in display order in the first video track, or else in the first sound track's
/// packets. A range that runs past the end is cut there. A frame that depends on earlier ones
/// brings the samples back to its key frame, which the new movie's edit hides.
int TrimMovie(uint32_t startFrame, uint32_t frameCount, const std::string& source,
              const std::string& destination);

} // namespace LobrinServer
