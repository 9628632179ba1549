// How long a movie's compressed sound plays before its pictures where no edit hides the encoder's
// priming: a writer that cannot start the pictures after it, as ffmpeg's muxer writes fragments or
// a movie without edits, moves the first picture to the track's start and lengthens it by as much.
#pragma once

#include "platform/mediatypes/FrameTiming.h"

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace LobrinServer {

/// The priming of the first AAC stream, whether the movie plays it or not, in its time base: what
/// its edit hides before the sound that it shows (the demuxer's first packet then begins before 0),
/// or else a packet of it, with which its 'sgpd' roll says that a decoder primes (1024 samples);
/// unknown without such sound, or where neither tells of priming. Where the sound's edit hides its
/// priming and the `pictures`' track in the movie at `path` has an edit of its own, the writer
/// placed the pictures by that edit and moved none: unknown too, so that a first picture held for a
/// frame beside it stays held.
zelmediatypes::SoundPriming FindSoundPriming(const AVFormatContext& input, const AVStream& pictures,
                                             const std::string& path);

} // namespace LobrinServer
