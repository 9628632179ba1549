// The trim's plan where the copy shows its range by one edit: the counting stream's span found
// among its pictures, held or re-timed onto the host's rate where they do not sit on its frames.
#include "platform/client/Trim.h"
#include "platform/client/server/FrameReader.h"
#include "platform/client/server/MovieDescription.h"
#include "platform/client/server/TrimMovieInternal.h"
#include "platform/mediatypes/TrackRate.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

namespace LobrinServer {

namespace {

/// Where the demuxer's times of display of the track's pictures are not those that its sample
/// table states (it drops composition offsets of about 2^28 units and more), gives the pictures
/// the track's own times and hides those that its edit hides, as the movie server reads them.
/// True where it did. `edit` is where the track's one edit begins and ends in the times given;
/// `beginsWithTheTrack` whether the first packet is the track's first sample.
bool TakeTrackTimes(const AVFormatContext& input, const std::string& source, int index,
                    const std::vector<int64_t>& positions, std::vector<PacketTimes>& packets,
                    std::optional<std::pair<int64_t, int64_t>>& edit, bool& beginsWithTheTrack)
{
    const AVStream& stream = *input.streams[index];
    if (!HasSampleTable(input) || stream.id <= 0 || positions.size() != packets.size()) {
        return false;
    }
    DemuxedTimes demuxed;
    demuxed.positions = positions;
    for (const PacketTimes& packet : packets) {
        demuxed.dts.push_back(packet.dts);
        demuxed.pts.push_back(packet.pts);
    }
    const std::optional<OwnTimes> own = MatchTrackTimes(source, uint32_t(stream.id), demuxed);
    edit = own ? own->edit : std::nullopt;
    beginsWithTheTrack = own && own->beginsWithTheTrack;
    if (!own || !own->isFromFile) {
        return false;
    }
    for (size_t at = 0; at < packets.size(); ++at) {
        packets[at].pts = own->pts[at];
        packets[at].isShown = !own->isHidden[at];
    }
    return true;
}

/// The edit ends showing the last picture, however long its packet says that it lasts, as the
/// movie server counts it: a jittered last picture may last past the edit's end by most of a
/// frame.
void EndWithTheEdit(std::vector<PacketTimes>& packets, int64_t editEnd)
{
    PacketTimes* last = nullptr;
    for (PacketTimes& packet : packets) {
        if (packet.isShown && (!last || packet.pts >= last->pts)) {
            last = &packet;
        }
    }
    if (last && editEnd > last->pts && last->duration > editEnd - last->pts) {
        last->duration = editEnd - last->pts;
    }
}

/// Whether the span's end lies past the end of every copied picture shown in it.
bool IsHeldPast(const std::vector<PacketTimes>& packets, const StreamPlan& plan, TimeSpan span)
{
    int64_t end = std::numeric_limits<int64_t>::min();
    for (size_t at = plan.firstPacket; at < plan.endPacket; ++at) {
        const PacketTimes& packet = packets[at];
        if (packet.isShown && packet.pts < span.end && packet.duration > 0 &&
            packet.pts <= std::numeric_limits<int64_t>::max() - packet.duration) {
            end = std::max(end, packet.pts + packet.duration);
        }
    }
    return end > std::numeric_limits<int64_t>::min() && end < span.end;
}

/// The copied picture decoded out of order that is shown at the span's start though it began
/// before: shown at the start instead, it is decoded as before. SIZE_MAX for none.
size_t FindLiftableShown(const std::vector<PacketTimes>& packets, const StreamPlan& plan,
                         TimeSpan span)
{
    size_t found = SIZE_MAX;
    for (size_t at = plan.firstPacket; at < plan.endPacket; ++at) {
        const PacketTimes& packet = packets[at];
        if (packet.isShown && packet.pts <= span.start &&
            (found == SIZE_MAX || packet.pts > packets[found].pts)) {
            found = at;
        }
    }
    const bool isBefore = found != SIZE_MAX && packets[found].pts < span.start &&
                          packets[found].dts < packets[found].pts;
    // No picture outside the copy may be shown between.
    return isBefore && std::none_of(packets.begin(), packets.end(),
                                    [&](const PacketTimes& packet) {
                                        return packet.isShown && packet.pts > packets[found].pts &&
                                               packet.pts <= span.start;
                                    })
               ? found
               : SIZE_MAX;
}

/// What the copy must show of the counting stream: each frame of a spread span, or else every
/// picture that begins in the span and the one lifted to its start.
std::vector<std::pair<int64_t, uint64_t>> PlanShownPictures(const std::vector<PacketTimes>& packets,
                                                            const std::vector<uint64_t>& digests,
                                                            const Trim& trim,
                                                            const StreamPlan& plan, TimeSpan span)
{
    std::vector<std::pair<int64_t, uint64_t>> pictures;
    const FrameSamples& frames = trim.frames;
    const int64_t origin = trim.IsRetimed() ? 0 : span.start;
    for (size_t frame = 0; frame < frames.starts.size(); ++frame) {
        pictures.emplace_back(frames.starts[frame] - origin, digests[frames.packets[frame]]);
    }
    if (!pictures.empty()) {
        return pictures;
    }
    if (trim.IsRetimed()) {
        for (size_t at = plan.firstPacket; at < plan.endPacket; ++at) {
            const int64_t time = trim.retimed.pts[at - plan.firstPacket];
            if (packets[at].isShown && time >= 0 && time < trim.retimedEnd) {
                pictures.emplace_back(time, digests[at]);
            }
        }
        std::sort(pictures.begin(), pictures.end());
        return pictures;
    }
    if (trim.liftsFirst) {
        pictures.emplace_back(0, digests[plan.firstPacket]);
    }
    if (trim.liftedShown != SIZE_MAX) {
        pictures.emplace_back(0, digests[trim.liftedShown]);
    }
    for (size_t at = 0; at < packets.size(); ++at) {
        if (packets[at].isShown && packets[at].pts >= span.start && packets[at].pts < span.end) {
            pictures.emplace_back(packets[at].pts - span.start, digests[at]);
        }
    }
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

/// Whether the first picture to copy is the one shown at the span's start, though it began
/// before, and can begin at the start instead: decoded before the next one anyway, it leaves
/// the order of decoding as it was.
bool CanLiftFirst(const std::vector<PacketTimes>& packets, const StreamPlan& plan, TimeSpan span)
{
    if (plan.IsEmpty()) {
        return false;
    }
    const PacketTimes& first = packets[plan.firstPacket];
    const bool isShownAtStart =
        first.isShown && first.pts < span.start &&
        std::none_of(packets.begin(), packets.end(), [&](const PacketTimes& packet) {
            return packet.isShown && packet.pts > first.pts && packet.pts <= span.start;
        });
    return isShownAtStart && first.dts == first.pts &&
           (plan.firstPacket + 1 == plan.endPacket ||
            packets[plan.firstPacket + 1].dts > span.start);
}

/// Whether the picture shown at `time` began before it.
bool BeginsBefore(const std::vector<PacketTimes>& packets, int64_t time)
{
    return std::none_of(packets.begin(), packets.end(), [&](const PacketTimes& packet) {
        return packet.isShown && packet.pts == time;
    });
}

/// Where frames count the pictures, whether the span's pictures are its frames at the host's rate,
/// or the source's where the host gives none: any other copy would be described as more frames
/// than it was asked for, or at another rate. A source without a rate is taken as it is.
bool HoldsOneFrameEach(const AVFormatContext& input, const AVStream& stream,
                       const std::vector<PacketTimes>& packets, FrameRate rate, uint32_t count,
                       TimeSpan span)
{
    if (rate.timeScale == 0 || rate.sampleDuration == 0) {
        const AVRational own = ChooseFrameRate(input, stream);
        if (own.num <= 0 || own.den <= 0) {
            return true;
        }
        rate = {uint32_t(own.num), uint32_t(own.den)};
    }
    return ShowsOnePictureAFrame(packets, {stream.time_base.num, stream.time_base.den}, rate, span,
                                 count);
}

/// Re-times the copy of pictures that do not sit on the frames of the host's rate onto those
/// frames, at the source's time scale where a frame is a whole number of its units, else in the
/// rate's own terms (24000/1001 at 90000 as 1001 units of 1/24000), ten times finer where a
/// frame of so few units leaves a picture that no frame shows no time between the others; in its
/// lowest terms always where `inRatesTerms`, as where a time scale of a billion units a second
/// would give composition offsets that readers drop. False where no copy of the samples can show
/// each picture at its own frames so.
bool RetimeOntoTheRate(const std::vector<PacketTimes>& packets, TimeBase base,
                       const AVStream& stream, FrameRate rate, uint32_t start, uint32_t count,
                       int64_t end, const StreamPlan& plan, Trim& trim, bool inRatesTerms = false)
{
    const zelmediatypes::TrackRate frameRate{rate.timeScale, rate.sampleDuration};
    const uint32_t common = std::max(std::gcd(rate.timeScale, rate.sampleDuration), 1u);
    const zelmediatypes::TrackRate stated =
        inRatesTerms
            ? zelmediatypes::TrackRate{rate.timeScale / common, rate.sampleDuration / common}
        : stream.time_base.num == 1 && stream.time_base.den > 0
            ? zelmediatypes::detail::StatedAt(uint32_t(stream.time_base.den), frameRate)
            : zelmediatypes::detail::StatedAt(rate.timeScale, frameRate);
    if (stated.timeScale == 0 || stated.timeScale > uint32_t(INT_MAX) ||
        stated.sampleDuration == 0) {
        return false;
    }
    trim.retimedBase = {1, int(stated.timeScale)};
    trim.retimedFrame = stated.sampleDuration;
    trim.retimedEnd = int64_t{count} * trim.retimedFrame;
    if (!trim.frames.packets.empty()) {
        for (size_t at = 0; at < trim.frames.starts.size(); ++at) {
            trim.frames.starts[at] = int64_t(trim.frames.frames[at]) * trim.retimedFrame;
        }
        return true;
    }
    std::optional<RetimedPackets> retimed =
        RetimeOntoFrames(packets, base, rate, start, count, end, plan, trim.retimedFrame);
    // Frames of a unit or a few leave a picture that no frame shows no time of its own before
    // the next picture: a finer time scale gives it one.
    constexpr uint32_t kFinerUnits = 10;
    if (!retimed && !inRatesTerms && stated.sampleDuration < kFinerUnits &&
        stated.timeScale <= uint32_t(INT_MAX) / kFinerUnits) {
        trim.retimedBase = {1, int(stated.timeScale * kFinerUnits)};
        trim.retimedFrame = int64_t{stated.sampleDuration} * kFinerUnits;
        trim.retimedEnd = int64_t{count} * trim.retimedFrame;
        retimed = RetimeOntoFrames(packets, base, rate, start, count, end, plan, trim.retimedFrame);
    }
    if (!retimed) {
        return false;
    }
    trim.retimed = std::move(*retimed);
    return true;
}

/// The packets timed by their places in display order, by decode index, one unit to a frame;
/// empty where a packet has none.
std::vector<PacketTimes> TimedAtPlaces(const std::vector<PacketTimes>& packets,
                                       const std::vector<int64_t>& places)
{
    if (places.size() != packets.size()) {
        return {};
    }
    std::vector<PacketTimes> timed = packets;
    for (size_t at = 0; at < timed.size(); ++at) {
        timed[at].pts = places[at];
        timed[at].dts = int64_t(at);
        timed[at].duration = 1;
    }
    return timed;
}

/// The packets of pictures that share their times, timed by their places in the decoder's
/// order, one unit to a frame, those that the source's edits hide among them; empty where the
/// decoder does not place each.
std::vector<PacketTimes> TimedByDecoderOrder(const std::vector<PacketTimes>& packets,
                                             const std::string& source, int index)
{
    return TimedAtPlaces(packets, PlacesInDecoderOrder(source, index));
}

/// The packets of pictures of distinct times, timed by their places in display order, one unit to
/// a frame: by their times where every one is shown, else (those that the edits hide take the
/// times of the edit that they lead) by the decoder's order.
std::vector<PacketTimes> TimedByPlace(const std::vector<PacketTimes>& packets,
                                      const std::string& source, int index)
{
    if (std::any_of(packets.begin(), packets.end(),
                    [](const PacketTimes& packet) { return !packet.isShown; })) {
        return TimedByDecoderOrder(packets, source, index);
    }
    std::vector<size_t> byTime(packets.size());
    std::iota(byTime.begin(), byTime.end(), size_t{0});
    std::sort(byTime.begin(), byTime.end(),
              [&](size_t a, size_t b) { return packets[a].pts < packets[b].pts; });
    std::vector<int64_t> places(packets.size());
    for (size_t place = 0; place < byTime.size(); ++place) {
        places[byTime[place]] = int64_t(place);
    }
    return TimedAtPlaces(packets, places);
}

/// The time over which the source shows the pictures of `span`, a span of `ordered`, which are
/// `packets` timed otherwise: from the first one's time to the next one's, or to the last one's
/// end, and at least a unit.
TimeSpan SourceSpanOf(const std::vector<PacketTimes>& packets,
                      const std::vector<PacketTimes>& ordered, TimeSpan span)
{
    int64_t start = 0;
    int64_t end = std::numeric_limits<int64_t>::min();
    bool isAfter = false;
    for (size_t at = 0; at < ordered.size(); ++at) {
        if (ordered[at].pts == span.start) {
            start = packets[at].pts;
        }
        if (ordered[at].pts == span.end) {
            end = packets[at].pts;
            isAfter = true;
        }
    }
    if (!isAfter) {
        for (const PacketTimes& packet : packets) {
            end = std::max(end, packet.pts + std::max<int64_t>(packet.duration, 1));
        }
    }
    return {start, std::max(end, start + 1)};
}

/// Whether the demuxer gives some packet twice, as it leads an edit after the first with the
/// pictures from the key frame before its first: their decode times then step back, and the key
/// frames of the list no longer divide it.
bool RepeatsPackets(std::vector<int64_t> positions)
{
    std::erase(positions, -1);
    std::sort(positions.begin(), positions.end());
    return std::adjacent_find(positions.begin(), positions.end()) != positions.end();
}

/// Moves the plan's end on by `pictures` packets, each shown after the span, which the copy's
/// edit then hides, and gives by how much they are to be moved back to begin at the span's end;
/// false where the stream has fewer, one is empty, or one is shown otherwise than it is decoded
/// (a reader's order of such pictures would no longer be the source's).
bool EndLater(const std::vector<PacketTimes>& packets, uint32_t pictures, TimeSpan span,
              StreamPlan& plan, int64_t& shift)
{
    const size_t end = plan.endPacket + pictures;
    if (end > packets.size() || plan.IsEmpty() ||
        std::any_of(packets.begin() + long(plan.firstPacket), packets.begin() + long(end),
                    [&](const PacketTimes& packet) {
                        return packet.isEmpty || !packet.isShown || packet.pts != packet.dts;
                    }) ||
        packets[end - 1].pts < span.end || packets[plan.endPacket - 1].dts >= span.end) {
        return false;
    }
    shift = packets[plan.endPacket].pts - span.end;
    plan.endPacket = end;
    return shift >= 0;
}

/// Sets the re-timed copy's pictures after its range (Trim::laterPictures), which EndLater found
/// shown as they are decoded, a frame apart from the range's end, each lasting a frame, so that
/// their durations state the host's rate and the range's last picture ends with the range; false
/// where the range's pictures do not all begin before its end.
bool SpaceLaterPictures(const StreamPlan& plan, Trim& trim)
{
    RetimedPackets& retimed = trim.retimed;
    const size_t count = plan.endPacket - plan.firstPacket;
    if (retimed.pts.size() != count || retimed.dts.size() != count ||
        retimed.durations.size() != count || count <= trim.laterPictures) {
        return false;
    }
    const size_t from = count - trim.laterPictures;
    for (size_t at = from; at < count; ++at) {
        retimed.pts[at] = trim.retimedEnd + int64_t(at - from) * trim.retimedFrame;
        retimed.dts[at] = retimed.pts[at];
        retimed.durations[at] = trim.retimedFrame;
    }
    retimed.durations[from - 1] = retimed.dts[from] - retimed.dts[from - 1];
    return std::all_of(retimed.pts.begin(), retimed.pts.begin() + long(from),
                       [&](int64_t time) { return time < trim.retimedEnd; }) &&
           retimed.durations[from - 1] > 0;
}

/// Whether a writer put shown pictures together in a time scale fine enough for the rate, as the
/// movie server then counts the frames by those times: the last picture at such a time is the
/// frame's and the others none, so that the range is timed as any other, and a copy that shows
/// another picture is refused when it is read back.
bool AreTimesSharedByTheWriter(const std::vector<PacketTimes>& packets)
{
    const bool isRising = std::adjacent_find(packets.begin(), packets.end(),
                                             [](const PacketTimes& a, const PacketTimes& b) {
                                                 return b.dts <= a.dts;
                                             }) == packets.end();
    return isRising && !packets.empty() &&
           !IsTimeScaleCoarse(packets.front().dts, packets.back().dts, packets.size());
}

/// Whether two shown pictures share a time within a frame of the span (`frame` units; -1 for
/// anywhere): the frames there show the last of them, which a copy's plan, finding each frame's
/// picture by the times, does not tell from the others.
bool ShowsASharedTime(const std::vector<PacketTimes>& packets, TimeSpan span, int64_t frame)
{
    std::vector<int64_t> times;
    for (const PacketTimes& packet : packets) {
        if (packet.isShown) {
            times.push_back(packet.pts);
        }
    }
    std::ranges::sort(times);
    for (size_t at = 1; at < times.size(); ++at) {
        if (times[at] == times[at - 1] &&
            (frame < 0 || (__int128{times[at]} > __int128{span.start} - frame &&
                           __int128{times[at]} < __int128{span.end} + frame))) {
            return true;
        }
    }
    return false;
}

/// Whether the movie server counts the range's frames in the movie: a range that it counts but
/// that the plan cannot find is refused as one that no copy shows, not as one that the movie lacks.
/// Where the server refuses the pictures beside sound, the host counts the sound's sample frames.
bool IsWithinTheMovie(const std::string& source, uint32_t startFrame, uint32_t frameCount)
{
    LobrinProtocol::MovieFacts facts;
    const std::unique_ptr<FrameReader> reader = FrameReader::Open(source, {}, facts);
    const int64_t frames = facts.videoRefused ? facts.audioFrames
                           : facts.hasVideo   ? facts.frameCount
                                              : 0;
    return frameCount > 0 && reader &&
           uint64_t{startFrame} + frameCount <= uint64_t(std::max<int64_t>(frames, 0));
}

/// When the host's frame `frame` begins, in units of `base` to the nearest: `frame` frames of
/// `rate` after the first picture, which begins at `firstShown` in units of `countingBase`.
int64_t HostFrameTime(int64_t firstShown, AVRational countingBase, FrameRate rate, uint64_t frame,
                      AVRational base)
{
    // In seconds: firstShown * countingBase + frame * sampleDuration / timeScale.
    const __int128 numerator = (__int128{firstShown} * countingBase.num * rate.timeScale +
                                __int128(frame) * rate.sampleDuration * countingBase.den) *
                               base.den;
    const __int128 denominator = __int128{countingBase.den} * rate.timeScale * base.num;
    const __int128 twice = 2 * numerator + denominator;
    const __int128 rounded = twice / (2 * denominator) - (twice % (2 * denominator) < 0 ? 1 : 0);
    return int64_t(std::clamp<__int128>(rounded, INT64_MIN, INT64_MAX));
}

} // namespace

int PlanWithinOneEdit(AVFormatContext& input, const std::string& source, uint32_t startFrame,
                      uint32_t frameCount, FrameRate rate,
                      std::vector<std::vector<PacketTimes>>& packets,
                      const std::vector<uint64_t>& digests, const std::vector<int64_t>& positions,
                      const std::vector<bool>& hasStatedDurations, Trim& trim)
{
    // The copy's own times could be lost so again: it is written at the frames of the rate.
    std::optional<std::pair<int64_t, int64_t>> edit;
    bool beginsWithTheTrack = false;
    const bool hasOwnTimes =
        TakeTrackTimes(input, source, trim.counting, positions, packets[size_t(trim.counting)],
                       edit, beginsWithTheTrack);
    if (edit) {
        EndWithTheEdit(packets[size_t(trim.counting)], edit->second);
    }
    int64_t soundShift = std::numeric_limits<int64_t>::max();
    // Where the source's first frame begins: at the edit's start, where it begins inside the
    // picture that the frame shows.
    std::optional<int64_t> firstFrameStart;
    if (edit && beginsWithTheTrack &&
        input.streams[trim.counting]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        std::vector<PacketTimes>& pictures = packets[size_t(trim.counting)];
        // As the movie server reads it, a picture that the edit begins inside is shown.
        const std::optional<size_t> inside = FindPictureAtEditStart(
            pictures.size(), [&](size_t at) { return pictures[at].pts; },
            [&](size_t at) { return pictures[at].dts; },
            [&](size_t at) { return pictures[at].isShown; },
            [&](size_t at) { return !pictures[at].isShown && !pictures[at].isEmpty; }, edit->first);
        if (inside) {
            // The demuxer's times count from the first picture that it shows, and so does the
            // sound's origin beside them, where the movie server shows this one first.
            for (const PacketTimes& picture : pictures) {
                if (picture.isShown) {
                    soundShift = std::min(soundShift, picture.pts - pictures[*inside].pts);
                }
            }
            pictures[*inside].isShown = true;
            firstFrameStart = edit->first;
            // Where a clock's jitter put the picture further before the edit, the sound beside
            // its frames lies off the pictures' times by as much: refused rather than moved.
            constexpr int kEighths = 8;
            const bool hasSoundBeside = std::any_of(
                input.streams, input.streams + input.nb_streams, [](const AVStream* stream) {
                    return stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
                });
            if (hasSoundBeside &&
                __int128{kEighths} * (edit->first - pictures[*inside].pts) > __int128{soundShift}) {
                return TrimExit::kBadSource;
            }
        }
    }
    const AVStream& countingStream = *input.streams[trim.counting];
    const std::vector<PacketTimes>& counted = packets[size_t(trim.counting)];
    const bool isVideo = countingStream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    // Pictures that share their times are counted one by one, in decode order: only a copy
    // re-timed onto the host's rate shows them so, and only where each stands alone.
    // Where they rely on others, the decoder's order of pictures places them, a frame apart.
    std::optional<SharedTimesRange> shared;
    std::vector<PacketTimes> ordered;
    std::optional<TimeSpan> orderedSpan;
    const bool hasRate = isVideo && rate.timeScale > 0 && rate.sampleDuration > 0;
    const TimeBase clockBase = {countingStream.time_base.num, countingStream.time_base.den};
    // Several edits count their pictures one by one, and where those jitter about the frames, a
    // copy at their times would be read at another rate: the decoder's order places them too, as
    // it does where the demuxer repeats the pictures that lead to an edit's first.
    const bool countsPictures = hasRate && !CountsFramesAtRate(input, countingStream, source);
    if (countsPictures && HasDistinctTimes(counted) &&
        (IsOffTheFrames(counted, clockBase, rate) || RepeatsPackets(positions))) {
        ordered = TimedByPlace(counted, source, trim.counting);
        orderedSpan = FindFrameSpan(ordered, startFrame, frameCount);
        if (!orderedSpan) {
            return IsWithinTheMovie(source, startFrame, frameCount) ? TrimExit::kBadSource
                                                                    : TrimExit::kOutOfRange;
        }
        shared = SharedTimesRange{.span = SourceSpanOf(counted, ordered, *orderedSpan)};
    } else if (!HasDistinctTimes(counted) && !(isVideo && AreTimesSharedByTheWriter(counted))) {
        if (hasRate) {
            shared = SpreadSharedTimes(counted, startFrame, frameCount);
        }
        if (hasRate && !shared) {
            ordered = TimedByDecoderOrder(counted, source, trim.counting);
            orderedSpan = FindFrameSpan(ordered, startFrame, frameCount);
        }
        if (!shared && orderedSpan) {
            shared = SharedTimesRange{.span = SourceSpanOf(counted, ordered, *orderedSpan)};
        }
        if (!shared) {
            return IsWithinTheMovie(source, startFrame, frameCount) ? TrimExit::kBadSource
                                                                    : TrimExit::kOutOfRange;
        }
    }
    // Frames of video count at the host's rate, as the host asks for them and both roads read
    // them: a picture held for several frames is several frames.
    const bool isTimed = isVideo && !shared && rate.timeScale > 0 &&
                         CountsFramesAtRate(input, countingStream, source);
    // As the movie server shows it: a last picture decoded out of order is held to the track's end.
    const bool isReordered =
        std::any_of(counted.begin(), counted.end(),
                    [](const PacketTimes& packet) { return packet.pts != packet.dts; });
    // The track's end counts from where the edit begins, which may lie inside a picture that the
    // demuxer hides, and the demuxer's times from the first picture shown.
    int64_t heldUntil = HeldPictureEnd(countingStream, isReordered);
    if (heldUntil != AV_NOPTS_VALUE && edit && edit->first <= 0 &&
        heldUntil >= std::numeric_limits<int64_t>::min() - edit->first) {
        heldUntil += edit->first;
    }
    const std::optional<TimeSpan> span =
        shared ? std::optional<TimeSpan>(shared->span)
        : isTimed
            ? FindTimedSpan(counted, {countingStream.time_base.num, countingStream.time_base.den},
                            rate, startFrame, frameCount,
                            heldUntil != AV_NOPTS_VALUE ? heldUntil : INT64_MIN)
        : isVideo ? FindFrameSpan(counted, startFrame, frameCount)
                  : FindSampleSpan(counted, clockBase, countingStream.codecpar->sample_rate,
                                   startFrame, frameCount);
    if (!span) {
        return IsWithinTheMovie(source, startFrame, frameCount) ? TrimExit::kBadSource
                                                                : TrimExit::kOutOfRange;
    }
    if (isVideo && AreTimesSharedByTheWriter(counted) &&
        ShowsASharedTime(counted, *span,
                         hasRate
                             ? av_rescale_q(rate.sampleDuration,
                                            {1, int(std::min<uint32_t>(rate.timeScale, INT_MAX))},
                                            countingStream.time_base)
                             : -1)) {
        return TrimExit::kBadSource;
    }
    trim.span = *span;
    trim.picturesCounted = shared.has_value();
    // Where the last shown picture ends, as the span's search took it.
    const int64_t shownEnd = std::max(
        FindFrameSpan(
            counted, 0,
            uint32_t(std::count_if(counted.begin(), counted.end(),
                                   [](const PacketTimes& packet) { return packet.isShown; })))
            .value_or(*span)
            .end,
        heldUntil != AV_NOPTS_VALUE ? heldUntil : INT64_MIN);
    if (!isTimed && !shared && isVideo &&
        !HoldsOneFrameEach(input, countingStream, packets[size_t(trim.counting)], rate, frameCount,
                           *span)) {
        return TrimExit::kBadSource;
    }
    trim.firstShown = FindFrameSpan(packets[size_t(trim.counting)], 0, 1).value_or(*span).start;
    if (firstFrameStart) {
        trim.firstShown = std::max(trim.firstShown, *firstFrameStart);
    }
    // Pictures counted one by one are re-timed onto the rate; beside them, the other streams'
    // range begins where the source's edits show its first frame, where the demuxer gives a
    // later edit's pictures late, by the whole pictures that lead to its first (a pyramid of B
    // frames), or early, by the leading pictures of an open GOP that an edit begins after, so
    // that two edits' pictures share times. Otherwise its times are the movie's as ffmpeg reads
    // them: within half a frame, the edits' lengths, each rounded to the track's units, tell them
    // less closely, and where pictures jitter about their frames the edits may take a picture for
    // its neighbour's.
    TimeSpan alongside = *span;
    if (shared && hasRate) {
        const AVRational frameUnit = {1, int(std::min<uint32_t>(rate.timeScale, INT_MAX))};
        const int64_t halfFrame =
            av_rescale_q(rate.sampleDuration, frameUnit, countingStream.time_base) / 2;
        std::optional<int64_t> shown =
            FindShownTime(source, countingStream, counted, positions, span->start);
        if (shown && span->start - *shown <= halfFrame) {
            shown.reset();
        }
        // Where the demuxer gives two edits' pictures the same times, those say nothing of the
        // edits; over several edits the host shows frame n a frame after frame n - 1.
        if (!shown && countsPictures && !HasDistinctTimes(counted)) {
            shown = trim.firstShown + av_rescale_q(int64_t{startFrame} * rate.sampleDuration,
                                                   frameUnit, countingStream.time_base);
            if (std::abs(span->start - *shown) <= halfFrame) {
                shown.reset();
            }
        }
        if (shown) {
            alongside = {*shown, *shown + span->end - span->start};
        }
    }
    // Each frame goes with the sound that the movie server reads beside it.
    const bool hasSound =
        std::any_of(input.streams, input.streams + input.nb_streams, [](const AVStream* stream) {
            return stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        });
    if (soundShift != std::numeric_limits<int64_t>::max() && hasSound) {
        alongside = {alongside.start + soundShift, alongside.end + soundShift};
    }
    const AVRational countingBase = input.streams[trim.counting]->time_base;
    // The counting stream is planned first, for where its copy is re-timed onto the rate the
    // sound beside it lasts as long as its frames do.
    struct CountingPlan
    {
        StreamPlan plan;
        int64_t firstDts = 0;
        bool cuts = false;
        TimeSpan own;
        std::vector<int64_t> durations;
    };
    CountingPlan counting;
    {
        const unsigned at = unsigned(trim.counting);
        const AVStream& stream = *input.streams[at];
        const TimeSpan own = {av_rescale_q(span->start, countingBase, stream.time_base),
                              av_rescale_q(span->end, countingBase, stream.time_base)};
        StreamPlan plan = PlanCopied(stream, packets[at], own);
        if (orderedSpan) {
            plan = PlanPictures(ordered, *orderedSpan);
        } else if (shared) {
            // Each picture stands alone, and those that share a time are told apart by their
            // places in decode order alone.
            plan.firstPacket = startFrame;
            plan.endPacket = size_t{startFrame} + frameCount;
        }
        if (plan.IsEmpty()) {
            return TrimExit::kBadSource;
        }
        // A sound that an empty edit delays shows silence up to its first sample frame.
        plan.shownStart = isVideo ? own.start : std::max(own.start, plan.shownStart);
        plan.shownEnd = own.end;
        const TimeBase base = {stream.time_base.num, stream.time_base.den};
        if (orderedSpan) {
            trim.rate = rate;
            // One unit to a frame, each picture at its place, which the hidden ones hold too:
            // they come before or after the range's, for the copy's one edit to hide them.
            std::vector<PacketTimes> placed = ordered;
            for (PacketTimes& packet : placed) {
                packet.isShown = true;
            }
            if (orderedSpan->end - orderedSpan->start != int64_t{frameCount} ||
                !RetimeOntoTheRate(placed, {int64_t{rate.sampleDuration}, int64_t{rate.timeScale}},
                                   stream, rate, uint32_t(orderedSpan->start), frameCount,
                                   int64_t(placed.size()), plan, trim)) {
                return TrimExit::kBadSource;
            }
        } else if (shared) {
            trim.rate = rate;
            trim.frames = shared->samples;
            if (!RetimeOntoTheRate(packets[at], base, stream, rate, startFrame, frameCount,
                                   shownEnd, plan, trim)) {
                return TrimExit::kBadSource;
            }
        } else if (isTimed) {
            trim.rate = rate;
            trim.frames = SpreadOverFrames(packets[at], base, rate, startFrame, frameCount, own);
        }
        if (isTimed && trim.frames.packets.empty() && trim.laterPictures > 0 &&
            !EndLater(packets[at], trim.laterPictures, own, plan, trim.laterShift)) {
            return TrimExit::kBadSource;
        }
        // Re-timed, the pictures keep their place while the sound beside them moves.
        if (isTimed && (hasOwnTimes || trim.retimesAlways || alongside.start != span->start ||
                        CannotStateTheRate(packets[at], base, rate, startFrame))) {
            if (!RetimeOntoTheRate(packets[at], base, stream, rate, startFrame, frameCount,
                                   shownEnd, plan, trim, hasOwnTimes)) {
                return TrimExit::kBadSource;
            }
        } else if (isTimed) {
            trim.liftsFirst = trim.frames.packets.empty() && CanLiftFirst(packets[at], plan, own);
            // An edit that begins within a picture hides it from readers that drop a
            // picture begun before the edit, such as the movie client's: it is refused.
            if (trim.frames.packets.empty() && !trim.liftsFirst) {
                trim.liftedShown = FindLiftableShown(packets[at], plan, own);
            }
            // A picture held from before the range is shown from its start where the copy is
            // re-timed onto the frames.
            if (trim.frames.packets.empty() && !trim.liftsFirst && trim.liftedShown == SIZE_MAX &&
                BeginsBefore(packets[at], own.start) &&
                (!IsHeldInto(packets[at], base, rate, startFrame, shownEnd) ||
                 !RetimeOntoTheRate(packets[at], base, stream, rate, startFrame, frameCount,
                                    shownEnd, plan, trim))) {
                return TrimExit::kBadSource;
            }
        }
        // A copy at the source's times would lose their order to readers again; and re-timed,
        // the pictures after the range would keep their holds, and the range's last picture
        // would last until they begin, unless they are set a frame apart from its end.
        if ((hasOwnTimes && !trim.IsRetimed()) ||
            (trim.laterPictures > 0 && trim.IsRetimed() && !SpaceLaterPictures(plan, trim))) {
            return TrimExit::kBadSource;
        }
        // Pictures counted one by one end where the next begins, as held ones do.
        if (trim.frames.packets.empty() && !trim.IsRetimed()) {
            trim.isHeldPast = IsHeldPast(packets[at], plan, own);
        }
        if (isTimed && trim.frames.packets.empty() && !trim.IsRetimed() && !trim.liftsFirst &&
            trim.liftedShown == SIZE_MAX) {
            const int64_t frame = av_rescale_q(
                rate.sampleDuration, {1, int(std::min<uint32_t>(rate.timeScale, INT_MAX))},
                stream.time_base);
            trim.leaderTimes = ShortenHiddenLeaders(packets[at], plan, own, frame);
        }
        trim.shownPictures =
            PlanShownPictures(orderedSpan ? ordered : packets[at], digests, trim, plan, own);
        if (trim.drainPackets > 0) {
            if (trim.IsRetimed() || !trim.frames.packets.empty() || trim.laterPictures > 0 ||
                plan.endPacket + trim.drainPackets > packets[at].size()) {
                return TrimExit::kBadSource;
            }
            plan.endPacket += trim.drainPackets;
        }
        const bool cuts = IsCutToSamples(stream);
        int64_t firstDts = plan.IsEmpty() ? 0 : packets[at][plan.firstPacket].dts;
        if (trim.IsRetimed()) {
            // In the copy's time base, as its edit counts.
            firstDts = trim.retimed.dts.empty() ? 0 : trim.retimed.dts.front();
        } else if (cuts || trim.liftsFirst || !trim.frames.packets.empty()) {
            firstDts = std::max(firstDts, own.start);
        } else if (!trim.leaderTimes.empty()) {
            firstDts = trim.leaderTimes.front();
        }
        counting = {plan, firstDts, cuts, own,
                    StatedDurations(packets[at], plan, hasStatedDurations[at])};
    }
    for (unsigned at = 0; at < input.nb_streams; ++at) {
        const AVStream& stream = *input.streams[at];
        if (int(at) == trim.counting) {
            AddPlan(counting.plan, counting.firstDts, {}, counting.cuts, counting.own, trim,
                    std::move(counting.durations));
            continue;
        }
        TimeSpan beside = {av_rescale_q(alongside.start, countingBase, stream.time_base),
                           av_rescale_q(alongside.end, countingBase, stream.time_base)};
        // Where the source's times round off the rate's frames (20 units and now and then 21
        // for 29.97 at 600), or jitter about them, the sound beside the range begins when the
        // host's first frame of it does and lasts as long as its frames, to its nearest unit,
        // as the host plays the source's sound beside those frames: not where the rounded times
        // of its pictures lie. A range that the edits move by more than half a frame begins
        // where they show it.
        if (hasRate && stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            const auto frameTime = [&](uint64_t frame, AVRational base) {
                return HostFrameTime(trim.firstShown, countingBase, rate, frame, base);
            };
            const int64_t halfFrame = (frameTime(1, countingBase) - frameTime(0, countingBase)) / 2;
            const bool isOnItsFrame =
                std::abs(alongside.start - frameTime(startFrame, countingBase)) <= halfFrame;
            if (isOnItsFrame) {
                beside.start = frameTime(startFrame, stream.time_base);
                trim.frameStarts.resize(input.nb_streams);
                trim.frameStarts[at] = beside.start;
            }
            if (isOnItsFrame || trim.IsRetimed()) {
                beside.end = beside.start +
                             av_rescale_q(int64_t{frameCount} * rate.sampleDuration,
                                          {1, int(std::min<uint32_t>(rate.timeScale, INT_MAX))},
                                          stream.time_base);
            }
        }
        if (!PlanAlongside(source, stream, packets[at], beside, hasStatedDurations[at], trim)) {
            return TrimExit::kBadSource;
        }
    }
    // The other streams' packets are moved by where their range begins; the pictures, re-timed,
    // by none.
    if (alongside.start != span->start) {
        if (!trim.IsRetimed()) {
            return TrimExit::kBadSource;
        }
        trim.span = alongside;
    }
    return TrimExit::kOk;
}

} // namespace LobrinServer
