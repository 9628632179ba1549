// The counting stream's pictures re-timed: onto the frames of the host's rate, by their places in
// display or decode order, and those after the range set a frame apart.
#include "platform/client/server/TrimPictureTimes.h"
#include "platform/mediatypes/TrackRate.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <numeric>

namespace LobrinServer {

namespace {

/// The packets timed by their places in display order, by decode index, one unit to a frame;
/// empty where a packet has none.
std::vector<PacketTimes> TimedAtPlaces(const std::vector<PacketTimes>& packets,
                                       const std::vector<int64_t>& places)
{
    // Places must cover the packets one for one, so an order of another length gives an empty
    // result instead of packets timed in part.
    if (places.size() != packets.size()) {
        return {};
    }
    std::vector<PacketTimes> timed = packets;
    for (size_t at = 0; at < timed.size(); ++at) {
        // Only the times change here, while the copied packets keep their flags. Places 0, 2, 1
        // give pts 0, 2, 1 beside dts 0, 1, 2, so a pts may lie below its dts.
        timed[at].pts = places[at];
        timed[at].dts = int64_t(at);
        timed[at].duration = 1;
    }
    return timed;
}

/// Whether two of the plan's shown pictures share a time.
bool SharesAShownTime(const std::vector<PacketTimes>& packets, const StreamPlan& plan)
{
    std::vector<int64_t> times;
    // Walks the plan's packets in decode order, stopping at the end of the list if the plan
    // reaches beyond it.
    for (size_t at = plan.firstPacket; at < plan.endPacket && at < packets.size(); ++at) {
        if (packets[at].isShown) {
            times.push_back(packets[at].pts);
        }
    }
    // Decode order can part two equal times, and adjacent_find sees only neighbours, so the times
    // are sorted first.
    std::ranges::sort(times);
    return std::adjacent_find(times.begin(), times.end()) != times.end();
}

} // namespace

// Picks a time scale and frame length, then either rescales the frames that the trim already holds
// or has RetimeOntoFrames time the plan's packets. The base, frame and end are written to `trim`
// before the outcome is known, so they count only when this returns true.
bool RetimeOntoTheRate(const std::vector<PacketTimes>& packets, TimeBase base,
                       const AVStream& stream, FrameRate rate, uint32_t start, uint32_t count,
                       int64_t end, const StreamPlan& plan, Trim& trim, bool inRatesTerms)
{
    const zelmediatypes::TrackRate frameRate{rate.timeScale, rate.sampleDuration};
    // The greatest common divisor of two zeros is zero, so it is held to at least 1 for the
    // divisions below. A rate of 25000/1000 reduces to 25/1.
    const uint32_t common = std::max(std::gcd(rate.timeScale, rate.sampleDuration), 1u);
    const zelmediatypes::TrackRate stated =
        inRatesTerms
            ? zelmediatypes::TrackRate{rate.timeScale / common, rate.sampleDuration / common}
        : stream.time_base.num == 1 && stream.time_base.den > 0
            ? zelmediatypes::detail::StatedAt(uint32_t(stream.time_base.den), frameRate)
            : zelmediatypes::detail::StatedAt(rate.timeScale, frameRate);
    // The time scale becomes the int denominator of the base, so it must fit one. A frame of no
    // length would put all frames at the same time.
    if (stated.timeScale == 0 || stated.timeScale > uint32_t(INT_MAX) ||
        stated.sampleDuration == 0) {
        return false;
    }
    trim.retimedBase = {1, int(stated.timeScale)};
    trim.retimedFrame = stated.sampleDuration;
    // The count is widened before it is multiplied, so a long range cannot overflow 32 bits. 48
    // frames of 1001 units end at 48048.
    trim.retimedEnd = int64_t{count} * trim.retimedFrame;
    // Frames already chosen need no packet timing: their starts follow from their frame numbers
    // alone, frame 3 at 1001 units starting at 3003.
    if (!trim.frames.packets.empty()) {
        for (size_t at = 0; at < trim.frames.starts.size(); ++at) {
            trim.frames.starts[at] = int64_t(trim.frames.frames[at]) * trim.retimedFrame;
        }
        return true;
    }
    // Frames of a unit or a few leave a picture that no frame shows, as one of pictures that
    // share a time, no time of its own before the next picture: a finer time scale gives it one.
    constexpr uint32_t kFinerUnits = 10;
    // In the rate's own terms the finer scale below is not open, so shared times are not looked
    // for.
    const bool isShared = !inRatesTerms && SharesAShownTime(packets, plan);
    std::optional<RetimedPackets> retimed;
    // With shared times and frames under ten units this attempt is skipped, and the finer scale is
    // tried at once.
    if (!isShared || stated.sampleDuration >= kFinerUnits) {
        retimed = RetimeOntoFrames(packets, base, rate, start, count, end, plan, trim.retimedFrame);
    }
    // Base, frame and end are scaled together to keep the same durations: one unit at 1/25 becomes
    // ten at 1/250. The division tests beforehand that the larger time scale still fits an int.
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

std::vector<PacketTimes> TimedByDecoderOrder(const std::vector<PacketTimes>& packets,
                                             const std::string& source, int index)
{
    return TimedAtPlaces(packets, PlacesInDecoderOrder(source, index));
}

TimedNearARange TimedByDecoderOrderNear(const std::vector<PacketTimes>& packets,
                                        const std::string& source, int index, uint32_t start,
                                        uint32_t count)
{
    PlacesNearARange near = PlacesAroundFrames(source, index, packets, start, count);
    return {TimedAtPlaces(packets, near.places), near.first, near.end};
}

// Ranking by pts gives display places only if all the packets are shown, since a hidden one would
// take a place and push later pictures back. With a hidden packet the order comes from the decoder
// instead.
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
    // Turns the sorted list inside out, from the packet at each place to the place of each packet.
    // Times 0, 300, 100, 200 sort as packets 0, 2, 3, 1 and give places 0, 3, 1, 2.
    std::vector<int64_t> places(packets.size());
    for (size_t place = 0; place < byTime.size(); ++place) {
        places[byTime[place]] = int64_t(place);
    }
    return TimedAtPlaces(packets, places);
}

TimedNearARange TimedByPlaceNear(const std::vector<PacketTimes>& packets, const std::string& source,
                                 int index, uint32_t start, uint32_t count)
{
    if (std::any_of(packets.begin(), packets.end(),
                    [](const PacketTimes& packet) { return !packet.isShown; })) {
        return TimedByDecoderOrderNear(packets, source, index, start, count);
    }
    std::vector<PacketTimes> timed = TimedByPlace(packets, source, index);
    // The size is read before the vector is moved from. Ranking times covers the whole list, so
    // the range returned is all of it.
    const size_t end = timed.size();
    return {std::move(timed), 0, end};
}

// Carries a span in the times of `ordered` back to the times of `packets`. The two lists describe
// the same packets index by index, so a match in one gives the time in the other.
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
    // A span that ends after the last picture matches no picture's start, so it ends where the
    // last of the packets does, each counted as at least one unit long.
    if (!isAfter) {
        for (const PacketTimes& packet : packets) {
            end = std::max(end, packet.pts + std::max<int64_t>(packet.duration, 1));
        }
    }
    // The span is at least one unit long, even where the end found is not after the start.
    return {start, std::max(end, start + 1)};
}

// Lengthens the plan by `pictures` packets and gives in `shift` how far the first of them lies
// after the span's end. The plan and shift are already changed when the last test returns false
// for a negative shift.
bool EndLater(const std::vector<PacketTimes>& packets, uint32_t pictures, TimeSpan span,
              StreamPlan& plan, int64_t& shift, bool dropsOffsets)
{
    const size_t end = plan.endPacket + pictures;
    // The order of these tests matters: the bounds and the empty plan are ruled out before packets
    // are indexed. The plan's last packet must then lie before the span's end and the last added
    // one at or after it.
    if (end > packets.size() || plan.IsEmpty() ||
        std::any_of(packets.begin() + long(plan.firstPacket), packets.begin() + long(end),
                    [&](const PacketTimes& packet) {
                        return packet.isEmpty || !packet.isShown ||
                               (!dropsOffsets && packet.pts != packet.dts);
                    }) ||
        packets[end - 1].pts < span.end ||
        (dropsOffsets ? packets[plan.endPacket - 1].pts : packets[plan.endPacket - 1].dts) >=
            span.end) {
        return false;
    }
    // Zero `pictures` cannot get here, as one packet would have to lie both before and after the
    // span's end, so this index is within the list.
    shift = packets[plan.endPacket].pts - span.end;
    plan.endPacket = end;
    return shift >= 0;
}

// Overwrites the times of the last `laterPictures` entries so that they follow the range's end a
// frame apart. With five packets, two of them later, an end of 3000 and frames of 1000, the last
// two get 3000 and 4000.
bool SpaceLaterPictures(const StreamPlan& plan, Trim& trim)
{
    RetimedPackets& retimed = trim.retimed;
    const size_t count = plan.endPacket - plan.firstPacket;
    // At least one picture must come before the later ones, since its duration is set below.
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
    // The last picture before the later ones now lasts until the first of them in decode time,
    // which leaves no gap or overlap where the two parts meet.
    retimed.durations[from - 1] = retimed.dts[from] - retimed.dts[from - 1];
    // Fails if a picture of the range would show at or after its end, or if decode time would not
    // advance into the later pictures.
    return std::all_of(retimed.pts.begin(), retimed.pts.begin() + long(from),
                       [&](int64_t time) { return time < trim.retimedEnd; }) &&
           retimed.durations[from - 1] > 0;
}

} // namespace LobrinServer
