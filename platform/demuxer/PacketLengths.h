// How many samples each packet of a track decodes to, which is what an exact seek needs. The quick
// open reads them off the tables, the full parse counts them, and index files keep the counts.
#pragma once

#include "platform/demuxer/SoundTrack.h"

namespace Demuxer {

using PacketLengths = std::vector<uint32_t>;

/// Throws Refusal unless the tables count in samples, evenly, and the first packets bear them out.
PacketLengths ReadPacketLengths(const MediaSource& source, const SoundTrack& track);

/// Decodes every packet. Throws Refusal when most of them are damaged.
PacketLengths CountPacketLengths(const MediaSource& source, const SoundTrack& track);

/// `lengths` has an entry for each of the movie's sound tracks, or none for the video index: the
/// pictures are not served here, so that one only names its media.
bool WriteIndexFile(const char16_t* path, const MovieContents& movie,
                    std::span<const PacketLengths> lengths);

/// Throws Refusal for a file that is damaged or was written for other media.
std::vector<PacketLengths> ReadIndexFile(const char16_t* path, const MovieContents& movie);

} // namespace Demuxer
