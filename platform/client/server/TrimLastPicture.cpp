// How long readers show the last picture of a copy. The edit says where the copy ends, but a
// reader that plays a movie ends it once its last picture is over, and a picture lasts as long
// as the demuxer says its packet does: for samples with composition offsets, as reordered
// pictures have, the demuxer gives no duration of the sample's own, only a frame of the stream's
// rate, or none where the stream states no frame it takes. A copy that ends inside a picture held
// for several frames then ends early for them.
#include "platform/client/server/LocalInput.h"
#include "platform/client/server/TrimMovieInternal.h"

#include <algorithm>

namespace LobrinServer {
namespace {

/// Where a player ends stream `index` of `file`, and where its edits do, in the stream's time base
/// from where they begin.
struct Ends
{
    int64_t ofLastPicture = 0; ///< the latest that its edits show, lasting as the demuxer times it
    int64_t ofEdits = 0;
    /// The demuxer gives the last picture a duration. It gives none where the stream states no
    /// frame that it takes (x264 stamps pictures that jitter with a clock of its own): ffmpeg then
    /// ends the movie as the last picture begins, and shows it in its own frame alone.
    bool isLastTimed = false;
    AVRational base = {0, 1};
};

/// `fromTheLastKeyFrame` reads only the last group of pictures, where the last shown one lies,
/// rather than a whole long movie.
std::optional<Ends> FindEnds(const std::string& file, int index, bool fromTheLastKeyFrame)
{
    const InputPtr input = OpenLocalInput(file);
    if (!input || index < 0 || unsigned(index) >= input->nb_streams) {
        return std::nullopt;
    }
    const AVStream& stream = *input->streams[index];
    const Packet packet(av_packet_alloc());
    if (!packet || stream.time_base.num <= 0 || stream.time_base.den <= 0 ||
        stream.duration == AV_NOPTS_VALUE) {
        return std::nullopt;
    }
    std::optional<int64_t> last;
    Ends ends{.ofEdits = stream.duration, .base = stream.time_base};
    if (fromTheLastKeyFrame &&
        av_seek_frame(input.get(), index,
                      stream.start_time == AV_NOPTS_VALUE ? stream.duration
                                                          : stream.start_time + stream.duration,
                      AVSEEK_FLAG_BACKWARD) < 0) {
        av_seek_frame(input.get(), index, INT64_MIN, AVSEEK_FLAG_BACKWARD);
    }
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const bool isShown = packet->stream_index == index && packet->pts != AV_NOPTS_VALUE &&
                             (packet->flags & AV_PKT_FLAG_DISCARD) == 0;
        if (isShown && (!last || packet->pts >= *last)) {
            last = packet->pts;
            ends.ofLastPicture = packet->pts + std::max<int64_t>(packet->duration, 0);
            ends.isLastTimed = packet->duration > 0;
        }
        av_packet_unref(packet.get());
    }
    return last ? std::optional(ends) : std::nullopt;
}

/// The frames at `rate` in `time`, rounded as `rounding` says.
int64_t FramesIn(int64_t time, AVRational base, AVRational rate, AVRounding rounding)
{
    return av_rescale_q_rnd(time, base, av_inv_q(rate), rounding);
}

/// The frames at `rate` from where the edits begin that a player shows up to `ends`'s last
/// picture's end: any part of a frame counts, and a picture without a duration shows in the frame
/// nearest its start, as a picture that a clock moved by a part of a frame is still that frame's.
int64_t FramesShown(const Ends& ends, AVRational rate)
{
    return ends.isLastTimed ? FramesIn(ends.ofLastPicture, ends.base, rate, AV_ROUND_UP)
                            : FramesIn(ends.ofLastPicture, ends.base, rate, AV_ROUND_NEAR_INF) + 1;
}

} // namespace

int64_t FramesCutFromTheEnd(const std::string& source, int sourceIndex, const std::string& written,
                            int writtenIndex, AVRational rate, uint32_t start, uint32_t count)
{
    if (rate.num <= 0 || rate.den <= 0) {
        return 0;
    }
    const std::optional<Ends> copy = FindEnds(written, writtenIndex, false);
    // A picture whose end a clock moved by a part of a frame is no concern here: only one that
    // the player ends a whole frame or more before the edit does.
    const int64_t cut =
        !copy ? 0
        : copy->isLastTimed
            ? FramesIn(copy->ofEdits - copy->ofLastPicture, copy->base, rate, AV_ROUND_DOWN)
            : FramesIn(copy->ofEdits, copy->base, rate, AV_ROUND_NEAR_INF) -
                  FramesShown(*copy, rate);
    if (cut <= 0) {
        return 0;
    }
    // The player ends the source early too, where its last picture is held: the frames of the
    // range that lie past that end are not the copy's to show.
    const std::optional<Ends> ofSource = FindEnds(source, sourceIndex, true);
    const int64_t sourceEnd = ofSource ? FramesShown(*ofSource, rate) : INT64_MAX;
    const int64_t pastTheSource = std::clamp<int64_t>(int64_t{start} + count - sourceEnd, 0, cut);
    return cut - pastTheSource;
}

int64_t FramesShownPastTheEnd(const std::string& written, int writtenIndex, AVRational rate,
                              bool countsPartFrames)
{
    if (rate.num <= 0 || rate.den <= 0) {
        return 0;
    }
    const std::optional<Ends> copy = FindEnds(written, writtenIndex, false);
    if (!copy || !copy->isLastTimed) {
        return 0;
    }
    const int64_t past =
        copy->ofLastPicture > copy->ofEdits
            ? FramesIn(copy->ofLastPicture - copy->ofEdits, copy->base, rate, AV_ROUND_DOWN)
            : 0;
    const int64_t partFrame = FramesIn(copy->ofLastPicture, copy->base, rate, AV_ROUND_UP) -
                              FramesIn(copy->ofEdits, copy->base, rate, AV_ROUND_NEAR_INF);
    return countsPartFrames ? std::max(past, partFrame) : past;
}

} // namespace LobrinServer
