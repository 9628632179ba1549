// Which streams of a movie play. A QuickTime or MP4 movie says so in each track's header, and a
// track that it does not enable is no picture or sound of the movie, as on the native road; every
// stream of another file plays.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

namespace LobrinServer {

/// Whether the input is read by the QuickTime and MP4 demuxer.
bool IsMovie(const AVFormatContext& input);

/// Whether the stream plays. The demuxer tells a track header's enabled flag as the default
/// disposition.
bool IsShown(const AVFormatContext& input, const AVStream& stream);

/// As av_find_best_stream (no stream wanted, none related), among the streams that play: the
/// demuxer's best of those, and of a movie's pictures the first that plays and decodes.
/// AVERROR_STREAM_NOT_FOUND where none of the type plays, and, with `decoder`,
/// AVERROR_DECODER_NOT_FOUND where none of those that play decodes.
int FindShownStream(AVFormatContext& input, AVMediaType type, const AVCodec** decoder = nullptr);

} // namespace LobrinServer
