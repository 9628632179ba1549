// Writes a trimmed copy of a movie through the movie server: the samples of a range of frames,
// copied as they are stored, never re-encoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace LobrinServer {

struct TrimMovieParams
{
    uint32_t startFrame = 0;
    uint32_t frameCount = 0;
    /// The frame rate that the host counts in: frame n is the picture shown n * sampleDuration /
    /// timeScale seconds after the first. Without one, frames count the pictures.
    uint32_t timeScale = 0;
    uint32_t sampleDuration = 0;
    std::u16string sourcePath;
    std::u16string destinationPath;
};

/// The server's trim is given the reading end of a pipe as this descriptor. The host holds the
/// writing end until the trim is over; however the host ends, its end closes, and the trim stops.
constexpr int kHostDescriptor = 3;
/// Where the host gives the writing end of a second pipe as this descriptor, a trim that refuses
/// a track's codec writes there how the host names that track ("stream 1's sound"), and one that
/// no copy of the sound beside the pictures serves writes that cause; at most kMostRefusal bytes.
constexpr int kRefusalDescriptor = 4;
constexpr size_t kMostRefusal = 256;
/// Where the host gives the writing end of a third pipe as this descriptor, the server writes there
/// which file it writes the copy into (a CopyIdentity) as soon as the file exists. The copy takes
/// its name only once it is whole, so a destination that is that file is the whole copy, however
/// the server then ends: killed between naming the copy and exiting, it still made it.
constexpr int kCopyDescriptor = 5;

struct CopyIdentity
{
    uint64_t device = 0;
    uint64_t inode = 0;
};

/// The start of the temporary name that the trim server `server` writes into where the file system
/// has no files without a name, in the destination's folder. Should the server be killed, its host
/// removes what has that start.
inline std::string TrimTemporaryPrefix(int server)
{
    return ".trim-" + std::to_string(server) + "-";
}

/// What the server's trim command exits with; each is also the host's result code.
namespace TrimExit {
constexpr int kOk = 0;
constexpr int kBadSource = 2;   ///< not a movie that the server may open
constexpr int kOutOfRange = 3;  ///< no frame of the range exists
constexpr int kWriteFailed = 5; ///< nothing was left at the destination
/// A track's codec is one that a QuickTime movie does not hold as the source stores it (Opus or
/// FLAC of an MP4 file), and a trim never re-encodes.
constexpr int kCodecRefused = 9;
constexpr int kBadHeader = 30;        ///< the movie's compressed header does not inflate whole
constexpr int kDestinationTaken = 14; ///< the destination exists, or is the source
} // namespace TrimExit

} // namespace LobrinServer

namespace LobrinClient {

/// The server's answer; 3 while the server is unavailable, 5 when it could not finish in time. The
/// destination appears whole or not at all, and an existing file is never replaced. Where the
/// server refuses a track's codec (9), `refusedTrack` (where given) receives its name as the host
/// names its streams, or nothing for a track that the host does not see; where it refuses the
/// source (2) for the sound beside the pictures, or a range of sound that a file cut short lacks
/// (3), it receives that cause.
int32_t TrimFile(const LobrinServer::TrimMovieParams& params, std::string* refusedTrack = nullptr);

} // namespace LobrinClient
