#include "platform/client/server/ShownStreams.h"

#include <string_view>

namespace LobrinServer {

bool IsMovie(const AVFormatContext& input)
{
    return input.iformat && std::string_view(input.iformat->name).starts_with("mov,");
}

bool IsShown(const AVFormatContext& input, const AVStream& stream)
{
    return !IsMovie(input) || (stream.disposition & AV_DISPOSITION_DEFAULT) != 0;
}

int FindShownStream(AVFormatContext& input, AVMediaType type, const AVCodec** decoder)
{
    // Of a movie's picture tracks that play, the first is its video, as its description tells
    // it: the demuxer would rank a larger or busier one first.
    const bool isFirstPlayed = type == AVMEDIA_TYPE_VIDEO && IsMovie(input);
    const int best = isFirstPlayed ? AVERROR_STREAM_NOT_FOUND
                                   : av_find_best_stream(&input, type, -1, -1, decoder, 0);
    if (!isFirstPlayed && (best < 0 || IsShown(input, *input.streams[best]))) {
        return best;
    }
    // The demuxer ranks a stream of the default disposition first, so none that plays is as good
    // as this one; yet one may be of a kind that the demuxer puts last (for the hearing or the
    // visually impaired), or have no decoder. Pictures are taken in the movie's order.
    int found = AVERROR_STREAM_NOT_FOUND;
    for (unsigned at = 0; at < input.nb_streams; ++at) {
        if (input.streams[at]->codecpar->codec_type != type || !IsShown(input, *input.streams[at]))
            continue;
        const int asked = av_find_best_stream(&input, type, int(at), -1, decoder, 0);
        if (asked >= 0)
            return asked;
        found = asked;
    }
    if (decoder)
        *decoder = nullptr;
    return found;
}

} // namespace LobrinServer
