#include "platform/client/server/TrimPlan.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <tuple>

namespace LobrinServer {
namespace {

bool IsIn(const PacketTimes& packet, TimeSpan span)
{
    return packet.isShown && packet.pts >= span.start && packet.pts < span.end;
}

/// Back from `index` to a key frame none of whose leading pictures (decoded after it, shown before
/// it) is in the span. Those of an open GOP need the GOP before; a closed GOP's could do without,
/// but times alone cannot tell the two apart.
size_t FindStartKey(const std::vector<PacketTimes>& packets, size_t index, size_t last,
                    TimeSpan span)
{
    for (;;) {
        while (index > 0 && !packets[index].isKey) {
            --index;
        }
        bool leadsOne = false;
        for (size_t at = index + 1; at <= last && !leadsOne; ++at) {
            leadsOne = IsIn(packets[at], span) && packets[at].pts < packets[index].pts;
        }
        if (index == 0) {
            return index;
        }
        if (!leadsOne) {
            break;
        }
        --index;
    }
    // Pictures after an open key frame may refer to the GOP before, whose pictures only refer to
    // its own key frame's and later ones as far as the encoders seen so far go.
    if (packets[index].isOpenKey) {
        do {
            --index;
        } while (index > 0 && !packets[index].isKey);
    }
    return index;
}

/// The packets that a predicate picks: the first and last by decode index, and the time from
/// the earliest start to the latest end; `first` is the packet count when none is picked.
struct Extent
{
    size_t first = 0;
    size_t last = 0;
    int64_t earliest = std::numeric_limits<int64_t>::max();
    int64_t latest = std::numeric_limits<int64_t>::min();
};

template <class Picks>
Extent FindExtent(const std::vector<PacketTimes>& packets, Picks picks)
{
    Extent extent{.first = packets.size()};
    for (size_t at = 0; at < packets.size(); ++at) {
        if (picks(packets[at])) {
            extent.first = std::min(extent.first, at);
            extent.last = at;
            extent.earliest = std::min(extent.earliest, packets[at].pts);
            extent.latest = std::max(extent.latest, EndOf(packets[at]));
        }
    }
    return extent;
}

/// Whether each key frame is shown after every picture decoded before it, as every standard asks:
/// a reader may then start at a key frame without missing a picture, as readers of edits do.
bool KeyFramesDivideTheStream(const std::vector<PacketTimes>& packets)
{
    int64_t latest = std::numeric_limits<int64_t>::min();
    for (size_t at = 0; at < packets.size(); ++at) {
        // A key frame at the time of the picture decoded just before it, as a writer stamps one
        // that replaces another, is shown after it all the same.
        const bool isTwin = at > 0 && packets[at - 1].pts == packets[at].pts;
        if (at > 0 && packets[at].isKey &&
            (latest > packets[at].pts || (latest == packets[at].pts && !isTwin))) {
            return false;
        }
        latest = std::max(latest, packets[at].pts);
    }
    return true;
}

/// When the picture shown at `time` began: the latest shown start at or before it, or `time`
/// itself when no picture is shown yet.
int64_t ShownAt(const std::vector<PacketTimes>& packets, int64_t time)
{
    int64_t latest = time;
    bool found = false;
    for (const PacketTimes& packet : packets) {
        if (packet.isShown && packet.pts <= time && (!found || packet.pts > latest)) {
            latest = packet.pts;
            found = true;
        }
    }
    return found ? latest : time;
}

} // namespace

std::optional<TimeSpan> FindSampleSpan(const std::vector<PacketTimes>& packets, TimeBase base,
                                       int sampleRate, uint32_t start, uint32_t count)
{
    const auto first = std::find_if(packets.begin(), packets.end(),
                                    [](const PacketTimes& packet) { return packet.isShown; });
    if (count == 0 || sampleRate <= 0 || base.numerator <= 0 || base.denominator <= 0 ||
        first == packets.end()) {
        return std::nullopt;
    }
    const int64_t end = ShownEnd(packets, first->pts);
    // Sample frame n in units of the time base, rounded down where it does not count samples.
    const auto timeOf = [&](uint64_t frame) {
        return int64_t(__int128(frame) * base.denominator /
                       (__int128(sampleRate) * base.numerator));
    };
    // Sample frames count from the movie's start, as the importer counts them: a sound that an
    // empty edit delays begins with that much silence.
    const TimeSpan span = {timeOf(start), timeOf(uint64_t{start} + count)};
    return span.end <= end && span.end > span.start ? std::optional(span) : std::nullopt;
}

std::optional<TimeSpan> FindFrameSpan(const std::vector<PacketTimes>& packets, uint32_t start,
                                      uint32_t count)
{
    std::vector<const PacketTimes*> shown;
    for (const PacketTimes& packet : packets) {
        if (packet.isShown) {
            shown.push_back(&packet);
        }
    }
    std::sort(shown.begin(), shown.end(),
              [](const PacketTimes* a, const PacketTimes* b) { return a->pts < b->pts; });
    if (count == 0 || start >= shown.size() || count > shown.size() - start) {
        return std::nullopt;
    }
    const size_t end = size_t{start} + count;
    if (end < shown.size()) {
        return TimeSpan{shown[start]->pts, shown[end]->pts};
    }
    // The last frame lasts as its packet says, or else as long as the one before it.
    const PacketTimes& last = *shown.back();
    int64_t duration = last.duration;
    if (duration <= 0) {
        const uint64_t step =
            shown.size() > 1 ? uint64_t(last.pts) - uint64_t(shown[shown.size() - 2]->pts) : 1;
        duration = int64_t(std::min<uint64_t>(step, std::numeric_limits<int64_t>::max()));
    }
    if (last.pts > std::numeric_limits<int64_t>::max() - duration) {
        return std::nullopt;
    }
    return TimeSpan{shown[start]->pts, last.pts + duration};
}

bool HasDistinctTimes(const std::vector<PacketTimes>& packets)
{
    std::vector<int64_t> times;
    for (const PacketTimes& packet : packets) {
        if (packet.isShown) {
            times.push_back(packet.pts);
        }
    }
    std::sort(times.begin(), times.end());
    return std::adjacent_find(times.begin(), times.end()) == times.end();
}

bool HasDistinctTimesInEachEdit(const std::vector<PacketTimes>& packets)
{
    std::vector<std::pair<size_t, int64_t>> times;
    for (size_t at = 0, edit = 0; at < packets.size(); ++at) {
        edit += at > 0 && packets[at].dts < packets[at - 1].dts;
        if (packets[at].isShown) {
            times.emplace_back(edit, packets[at].pts);
        }
    }
    std::sort(times.begin(), times.end());
    return std::adjacent_find(times.begin(), times.end()) == times.end();
}

StreamPlan PlanPictures(const std::vector<PacketTimes>& packets, TimeSpan shown)
{
    StreamPlan plan;
    const TimeSpan span = {ShownAt(packets, shown.start), shown.end};
    const Extent extent =
        FindExtent(packets, [&](const PacketTimes& packet) { return IsIn(packet, span); });
    const size_t first = extent.first;
    const size_t last = extent.last;
    if (first == packets.size() || !KeyFramesDivideTheStream(packets)) {
        return plan;
    }
    plan.firstPacket = FindStartKey(packets, first, last, span);
    // Without a key frame before them the pictures cannot be decoded, nor copied exactly.
    if (!packets[plan.firstPacket].isKey) {
        return {};
    }
    // The pictures decoded after the last one of the span that are shown after its start and
    // before an anchor already copied: without them the copy would have a hole in display order,
    // where a decoder or a reader of the edits could find a frame missing. Those shown before the
    // start may be leading pictures whose references were left out.
    int64_t latestAnchor = std::numeric_limits<int64_t>::min();
    for (size_t at = plan.firstPacket; at <= last; ++at) {
        latestAnchor = std::max(latestAnchor, packets[at].pts);
    }
    plan.endPacket = last + 1;
    while (plan.endPacket < packets.size() && packets[plan.endPacket].pts < latestAnchor &&
           packets[plan.endPacket].pts >= packets[plan.firstPacket].pts) {
        ++plan.endPacket;
    }
    if (std::any_of(packets.begin() + long(plan.firstPacket),
                    packets.begin() + long(plan.endPacket),
                    [](const PacketTimes& packet) { return packet.isEmpty; })) {
        return {};
    }
    plan.shownStart = std::max(shown.start, extent.earliest);
    plan.shownEnd = std::min(shown.end, extent.latest);
    return plan;
}

StreamPlan PlanSamples(const std::vector<PacketTimes>& packets, TimeSpan span, int64_t preroll)
{
    StreamPlan plan;
    const Extent extent = FindExtent(packets, [&](const PacketTimes& packet) {
        return packet.isShown && packet.pts < span.end && EndOf(packet) > span.start;
    });
    if (extent.first == packets.size()) {
        return plan;
    }
    plan.firstPacket = extent.first;
    // Shown or not, such as the source's own priming: the decoder needs them all the same.
    while (plan.firstPacket > 0 && preroll > 0 &&
           packets[plan.firstPacket - 1].pts >= span.start - preroll &&
           !packets[plan.firstPacket - 1].isEmpty) {
        --plan.firstPacket;
    }
    plan.endPacket = extent.last + 1;
    // Sound that goes on after the span, but whose packets end before it does, leaves a gap there
    // (ffmpeg's fragments let the first packet last until the pictures begin, an ALAC packet may
    // reach into the range, and uncompressed packets may be placed apart), which is the range's
    // silence, as the source is read.
    const bool endsInAGap = plan.endPacket < packets.size() && !packets[plan.endPacket].isEmpty &&
                            extent.latest < span.end;
    // A reader of edits (ffmpeg's) takes a track's last packet to last as long as its edit, and
    // drops it where the edit begins that far or further into it: where the range lies within one
    // packet of compressed sound, the next comes along, hidden by the edit. So it does after a
    // gap, so that the last packet shown lasts until the next begins, as in the source. Where the
    // range lies within the source's last packet (a trim of the last frame or two beside blocks of
    // ADPCM that last longer), a copy of that packet comes along instead.
    const bool liesWithinOne = packets[extent.last].pts < span.start;
    if (preroll > 0 && plan.endPacket < packets.size() && (liesWithinOne || endsInAGap) &&
        !packets[plan.endPacket].isEmpty) {
        ++plan.endPacket;
    } else if (preroll > 0 && plan.endPacket == packets.size() && liesWithinOne) {
        plan.repeatsLast = true;
    }
    plan.shownStart = std::max(span.start, extent.earliest);
    plan.shownEnd = endsInAGap ? span.end : std::min(span.end, extent.latest);
    return plan;
}

std::vector<int64_t> CloseHiddenGaps(const std::vector<PacketTimes>& packets, StreamPlan& plan,
                                     TimeSpan span, int64_t packetLength)
{
    if (plan.IsEmpty() || packetLength <= 0) {
        return {};
    }
    std::vector<int64_t> times;
    for (size_t at = plan.firstPacket; at < plan.endPacket; ++at) {
        if (packets[at].pts == std::numeric_limits<int64_t>::min()) {
            return {};
        }
        times.push_back(packets[at].pts);
    }
    // The first packet whose samples reach into the span; those before it are hidden.
    size_t shown = 0;
    while (shown < times.size() && times[shown] <= span.start - packetLength) {
        ++shown;
    }
    if (shown == 0 || shown == times.size()) {
        return {};
    }
    bool isMoved = false;
    int64_t end = times[shown];
    for (size_t at = shown; at-- > 0;) {
        // A unit apart, as a time scale other than the sample rate rounds them, they are whole.
        const int64_t moved = end - packetLength > times[at] + 1 ? end - packetLength : times[at];
        isMoved = isMoved || moved != times[at];
        times[at] = moved;
        end = moved;
    }
    if (!isMoved) {
        return {};
    }
    // What the gap left of the span before its first samples is an empty edit's silence.
    plan.shownStart = std::max(plan.shownStart, times[shown]);
    return times;
}

std::vector<int64_t> ShortenHiddenLeaders(const std::vector<PacketTimes>& packets,
                                          const StreamPlan& plan, TimeSpan span, int64_t frame)
{
    if (plan.IsEmpty() || frame <= 0) {
        return {};
    }
    // A picture decoded before it is shown moves with its composition offset, so long as it
    // keeps its place among the copied pictures in display order.
    const auto leaders = [&](bool withReordered) {
        std::vector<int64_t> times;
        size_t at = plan.firstPacket;
        for (; at < plan.endPacket; ++at) {
            const PacketTimes& packet = packets[at];
            if ((!withReordered && packet.pts != packet.dts) || packet.pts < packet.dts ||
                packet.duration <= 0 || packet.pts > span.start - packet.duration) {
                break;
            }
            times.push_back(packet.dts);
        }
        if (times.empty() || at == plan.endPacket) {
            return std::vector<int64_t>{};
        }
        bool isMoved = false;
        int64_t end = std::min(packets[at].dts, span.start);
        for (size_t leader = times.size(); leader-- > 0;) {
            const int64_t moved = std::max(times[leader], end - frame);
            isMoved = isMoved || moved != times[leader];
            times[leader] = moved;
            end = moved;
        }
        if (!isMoved) {
            return std::vector<int64_t>{};
        }
        // Each moved picture is still shown before the copied pictures shown after it, and
        // after those shown before it.
        for (size_t leader = 0; withReordered && leader < times.size(); ++leader) {
            const PacketTimes& packet = packets[plan.firstPacket + leader];
            const int64_t shown = packet.pts + (times[leader] - packet.dts);
            for (size_t other = plan.firstPacket; other < plan.endPacket; ++other) {
                const PacketTimes& next = packets[other];
                const size_t place = other - plan.firstPacket;
                const int64_t nextShown =
                    place < times.size() ? next.pts + (times[place] - next.dts) : next.pts;
                if (other != plan.firstPacket + leader &&
                    (next.pts > packet.pts) != (nextShown > shown)) {
                    return std::vector<int64_t>{};
                }
            }
        }
        return times;
    };
    std::vector<int64_t> times = leaders(true);
    return times.empty() ? leaders(false) : times;
}

} // namespace LobrinServer
