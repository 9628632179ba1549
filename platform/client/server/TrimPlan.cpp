#include "platform/client/server/TrimPlan.h"

#include <algorithm>
#include <limits>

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

/// When the packet stops being shown; it lasts at least one unit, and never wraps around.
int64_t EndOf(const PacketTimes& packet)
{
    const int64_t duration = std::max<int64_t>(packet.duration, 1);
    return packet.pts > std::numeric_limits<int64_t>::max() - duration
               ? std::numeric_limits<int64_t>::max()
               : packet.pts + duration;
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
        if (at > 0 && packets[at].isKey && latest >= packets[at].pts) {
            return false;
        }
        latest = std::max(latest, packets[at].pts);
    }
    return true;
}

} // namespace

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

StreamPlan PlanPictures(const std::vector<PacketTimes>& packets, TimeSpan span)
{
    StreamPlan plan;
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
    plan.shownStart = std::max(span.start, extent.earliest);
    plan.shownEnd = std::min(span.end, extent.latest);
    return plan;
}

StreamPlan PlanSamples(const std::vector<PacketTimes>& packets, TimeSpan span)
{
    StreamPlan plan;
    const Extent extent = FindExtent(packets, [&](const PacketTimes& packet) {
        return packet.isShown && packet.pts < span.end && EndOf(packet) > span.start;
    });
    if (extent.first == packets.size()) {
        return plan;
    }
    plan.firstPacket = extent.first;
    plan.endPacket = extent.last + 1;
    plan.shownStart = std::max(span.start, extent.earliest);
    plan.shownEnd = std::min(span.end, extent.latest);
    return plan;
}

} // namespace LobrinServer
