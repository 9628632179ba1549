// The copy's edits and its movie's time scale, in which they state each track's span.
#include "platform/client/server/TrimMovieWrite.h"

#include <algorithm>
#include <climits>
#include <numeric>
#include <vector>

namespace LobrinServer {
namespace {

/// The gap `shown`, in units of `track`, in the movie's `units`: the least whose reading in the
/// track's units, which every reader rounds to the nearest, is not earlier, whichever way it
/// rounds a tie, so that each one starts the track where its source shows it, or as soon after
/// as the units can tell.
int64_t StateGap(int64_t shown, AVRational track, AVRational units)
{
    if (shown <= 0) {
        return 0;
    }
    // The first that reaches half a unit before it, which the steps after set right where
    // rounding differs.
    int64_t gap = av_rescale_rnd(2 * shown - 1, int64_t{track.num} * units.den,
                                 2 * int64_t{track.den} * units.num, AV_ROUND_UP);
    const auto read = [&](int64_t time) { return av_rescale_q(time, units, track); };
    while (read(gap) < shown) {
        ++gap;
    }
    while (gap > 0 && read(gap - 1) >= shown) {
        --gap;
    }
    // Exactly half a unit before it, readers that round a tie down or to even would start a unit
    // early: a movie time scale fine enough to hold that half (one that states the start itself)
    // is given the next of its units.
    const __int128 twice = __int128{gap} * units.num * track.den * 2;
    if (twice == __int128{2 * shown - 1} * track.num * units.den) {
        ++gap;
    }
    return gap;
}

/// The length `shown`, in units of `track`, in the movie's `units`: the most whose reading in the
/// track's units, which every reader rounds to the nearest, is no longer, so that no reader finds
/// the track to hold more than it shows.
int64_t StateLength(int64_t shown, AVRational track, AVRational units)
{
    int64_t length = std::max<int64_t>(av_rescale_q_rnd(shown, track, units, AV_ROUND_UP), 0);
    while (length > 0 && av_rescale_q(length, units, track) > shown) {
        --length;
    }
    return length;
}

} // namespace

std::vector<TrackEdit> MakeEdits(const AVFormatContext& input, const AVFormatContext& output,
                                 const std::vector<int>& map, const Trim& trim, AVRational movie)
{
    const AVRational countingBase = input.streams[trim.counting]->time_base;
    const int64_t spanInMovie = av_rescale_q(trim.span.end - trim.span.start, countingBase, movie);
    std::vector<TrackEdit> edits(output.nb_streams);
    for (unsigned at = 0; at < input.nb_streams; ++at) {
        if (map[at] < 0) {
            continue;
        }
        if (int(at) == trim.counting && trim.HasSeams()) {
            edits[size_t(map[at])] = trim.seams.front();
            continue;
        }
        const bool isRetimed = int(at) == trim.counting && trim.IsRetimed();
        const AVRational base = isRetimed ? trim.retimedBase : input.streams[at]->time_base;
        const AVRational outputBase = output.streams[map[at]]->time_base;
        const int64_t shift = isRetimed ? 0 : trim.StartOf(at, countingBase, base);
        const auto moved = [&](int64_t time) {
            return av_rescale_q(time - shift, base, outputBase);
        };
        const StreamPlan& plan = trim.plans[at];
        const int64_t shownStart = isRetimed ? 0 : moved(plan.shownStart);
        const int64_t shownEnd = isRetimed ? moved(trim.retimedEnd) : moved(plan.shownEnd);
        const int64_t shownAfter = std::max<int64_t>(shownStart, 0);
        const int64_t gap = StateGap(shownAfter, outputBase, movie);
        // Where the gap cannot be stated to the unit, the media starts as much later, so that
        // what it shows keeps its time.
        const int64_t late = av_rescale_q(gap, movie, outputBase) - shownAfter;
        // A track that shows the span to its end ends with the pictures where they keep the
        // source's times: read with its gap, each rounded to the track's units, it holds no more
        // than the pictures' length does, and as much as the movie's units can state. Its own
        // rounding of the span's ends would make it longer or shorter (19130 samples at 44100
        // beside 13013 units of 1/30000, which hold 19129.1, would be 13014 units, read as 19131
        // samples). One that ends sooner states no more than it holds, unless it holds less than
        // one of the movie's units, which an edit cannot be without, where it is rounded.
        const bool endsWithTheHostsSound =
            at < trim.endsWithTheHostsSound.size() && trim.endsWithTheHostsSound[at];
        const bool endsWithThePictures = !isRetimed && !trim.IsRetimed() && !trim.HasSeams() &&
                                         !endsWithTheHostsSound &&
                                         plan.shownEnd >= trim.spans[at].end && spanInMovie > gap;
        // Other pictures, beside a counting track re-timed into units as coarse as its frames,
        // end as their times round them, as the source shows them.
        const bool isSound = input.streams[at]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        const int64_t shown = shownEnd - shownStart - late;
        int64_t lasts = endsWithThePictures
                            ? std::min(spanInMovie - gap,
                                       StateLength(av_rescale_q(spanInMovie, movie, outputBase) -
                                                       av_rescale_q(gap, movie, outputBase),
                                                   outputBase, movie))
                        : isSound ? StateLength(shown, outputBase, movie)
                                  : av_rescale_q(shown, outputBase, movie);
        if (lasts == 0) {
            lasts = av_rescale_q(shown, outputBase, movie);
        }
        edits[size_t(map[at])] = {.gap = gap,
                                  .duration = lasts,
                                  .mediaTime = shownStart + late - moved(trim.firstDts[at]),
                                  .mediaScale = uint32_t(outputBase.den)};
    }
    return edits;
}

int ChooseMovieScale(const AVFormatContext& input, const std::vector<int>& map, const Trim& trim,
                     AVRational counting)
{
    // The edits across seams are counted in those units already.
    if (trim.HasSeams()) {
        return counting.den;
    }
    const AVRational countingBase = input.streams[trim.counting]->time_base;
    int64_t scale = counting.den;
    // Widens the scale to state `units` of `base` exactly, where it can.
    const auto state = [&](int64_t units, AVRational base) {
        AVRational time = {0, 1};
        if (units <= 0 || units > INT_MAX / base.num ||
            !av_reduce(&time.num, &time.den, units * base.num, base.den, INT_MAX)) {
            return;
        }
        const int64_t wider = std::lcm(scale, int64_t{time.den});
        if (wider <= INT_MAX) {
            scale = wider;
        }
    };
    for (unsigned at = 0; at < input.nb_streams; ++at) {
        const AVRational base = input.streams[at]->time_base;
        if (map[at] < 0 || int(at) == trim.counting || base.num <= 0 || base.den <= 0 ||
            input.streams[at]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        const StreamPlan& plan = trim.plans[at];
        // As the edits count it: from the range's start, in the stream's own units.
        state(plan.shownStart - trim.StartOf(at, countingBase, base), base);
        // A sound that reaches the range's end ends with the pictures, in the counting units.
        const bool endsWithTheHostsSound =
            at < trim.endsWithTheHostsSound.size() && trim.endsWithTheHostsSound[at];
        if (!plan.IsEmpty() && (plan.shownEnd < trim.spans[at].end || endsWithTheHostsSound)) {
            state(plan.shownEnd - plan.shownStart, base);
        }
    }
    return int(scale);
}

} // namespace LobrinServer
