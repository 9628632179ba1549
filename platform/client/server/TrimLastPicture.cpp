// How long readers show the last picture of a copy. The edit says where the copy ends, but a
// reader that plays a movie ends it once its last picture is over, and a picture lasts as long
// as the demuxer says its packet does: for samples with composition offsets, as reordered
// pictures have, the demuxer gives no duration of the sample's own, only a frame of the stream's
// rate. A copy that ends inside a picture held for several frames then ends early for them.
#include "platform/client/server/LocalInput.h"
#include "platform/client/server/TrimMovieInternal.h"

#include <algorithm>

namespace LobrinServer {
namespace {

/// How many frames at `rate` a player shows of stream `index` of `file`: from the first picture
/// that its edits show to the end of the last. None where it shows no picture.
std::optional<int64_t> FramesToTheLastPicturesEnd(const std::string& file, int index,
                                                  AVRational rate)
{
    const InputPtr input = OpenLocalInput(file);
    if (!input || index < 0 || unsigned(index) >= input->nb_streams || rate.num <= 0 ||
        rate.den <= 0) {
        return std::nullopt;
    }
    const AVRational base = input->streams[index]->time_base;
    const Packet packet(av_packet_alloc());
    if (!packet || base.num <= 0 || base.den <= 0) {
        return std::nullopt;
    }
    std::optional<int64_t> first;
    std::optional<int64_t> last;
    int64_t end = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const bool isShown = packet->stream_index == index && packet->pts != AV_NOPTS_VALUE &&
                             (packet->flags & AV_PKT_FLAG_DISCARD) == 0;
        if (isShown) {
            first = std::min(first.value_or(packet->pts), packet->pts);
            if (!last || packet->pts >= *last) {
                last = packet->pts;
                end = packet->pts + std::max<int64_t>(packet->duration, 0);
            }
        }
        av_packet_unref(packet.get());
    }
    if (!first) {
        return std::nullopt;
    }
    // As a player's filter that makes frames at the rate counts them: from the first picture's
    // frame to the nearest frame at the end of the last.
    const AVRational frame = av_inv_q(rate);
    const auto nearest = [&](int64_t time) {
        return av_rescale_q_rnd(time, base, frame, AV_ROUND_NEAR_INF);
    };
    return nearest(end) - nearest(*first);
}

} // namespace

int64_t FramesCutFromTheEnd(const std::string& source, int sourceIndex, const std::string& written,
                            int writtenIndex, AVRational rate, uint32_t start, uint32_t count)
{
    const std::optional<int64_t> shown = FramesToTheLastPicturesEnd(written, writtenIndex, rate);
    if (!shown || *shown >= int64_t{count}) {
        return 0;
    }
    // Where the range reaches past the end of the source's own last picture, the player shows
    // no more of the source than of the copy.
    const std::optional<int64_t> ofSource = FramesToTheLastPicturesEnd(source, sourceIndex, rate);
    const int64_t wanted =
        ofSource ? std::clamp<int64_t>(*ofSource - start, 1, count) : int64_t{count};
    return std::max<int64_t>(wanted - *shown, 0);
}

} // namespace LobrinServer
