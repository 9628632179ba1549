// How long a sound stream lasts as the host reads it, where the stream's duration alone does not
// tell: edits that start empty, linear PCM laid out by its edits, fragments whose last packets
// must be read, and pictures that end before the sound.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct AVFormatContext;
struct AVStream;

namespace LobrinServer {

/// Where the last packet of stream `index` ends, in the stream's time base; nothing when no packet
/// tells. The packets are read from the last key packet at or before `seekTo`, or from the start
/// where the demuxer cannot seek there. Where the packets do not tell how long they last (a
/// fragment's samples without durations), the sound ends where their decoded samples do.
std::optional<int64_t> FindSoundEnd(const std::string& path, bool followReferences, int index,
                                    int64_t seekTo);

/// Where the host cuts sound that outlasts the movie's pictures, in sample frames at `rate` from
/// the host's time 0; nothing where it does not cut it.
std::optional<int64_t> FindPicturesEndInSamples(const AVFormatContext& input, int rate);

/// How many sample frames at `rate` the stream gives from the host's time 0, the movie's at
/// `path`; a fragmented movie's last packets are read in an input of its own.
int64_t FindSoundLength(const AVFormatContext& input, const AVStream& stream,
                        const std::string& path, bool followReferences, int rate);

} // namespace LobrinServer
