// The counting stream's pictures that are held from before the range or past it, lifted to its
// start, or that share their times.
#include "platform/client/server/FrameReader.h"
#include "platform/client/server/MovieDescription.h"
#include "platform/client/server/TrimPictureTimes.h"

#include <algorithm>
#include <limits>

namespace LobrinServer {

// The answer is true only when the file's own times replaced the demuxer's in pts and isShown. A
// false answer can still leave changes behind: edit and beginsWithTheTrack are set once the match
// has been tried, and a picture track's durations may have been replaced.
bool TakeTrackTimes(const AVFormatContext& input, const std::string& source, int index,
                    const std::vector<int64_t>& positions, std::vector<PacketTimes>& packets,
                    std::optional<std::pair<int64_t, int64_t>>& edit, bool& beginsWithTheTrack,
                    bool& hasOwnDurations)
{
    hasOwnDurations = false;
    const AVStream& stream = *input.streams[index];
    // Positions and packets are paired by index below, so lists of different lengths cannot be
    // matched. Returning here leaves edit and beginsWithTheTrack as the caller had them.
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
    // The demuxer may time a picture decoded out of order a unit long, or a unit short of its
    // sample, and a copy's last sample would state that. Sound keeps the demuxer's durations,
    // by which its copy is cut to the sample frame.
    hasOwnDurations = false;
    if (own && own->durations.size() == packets.size() &&
        stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        for (size_t at = 0; at < packets.size(); ++at) {
            // One differing duration is enough to set the flag, and it is compared before the next
            // line overwrites the demuxer's value.
            hasOwnDurations |= packets[at].duration != own->durations[at];
            packets[at].duration = own->durations[at];
        }
    }
    if (!own || !own->isFromFile) {
        return false;
    }
    // Only pts and the shown state are taken; dts stays the demuxer's.
    for (size_t at = 0; at < packets.size(); ++at) {
        packets[at].pts = own->pts[at];
        packets[at].isShown = !own->isHidden[at];
    }
    return true;
}

// Only ever shortens. With the last shown picture at 90 lasting 20, an edit end of 100 leaves it
// 10, while an end of 120 changes nothing. An end at or before 90 is ignored too, so no duration
// becomes zero or negative.
void EndWithTheEdit(std::vector<PacketTimes>& packets, int64_t editEnd)
{
    PacketTimes* last = nullptr;
    for (PacketTimes& packet : packets) {
        // Packets come in decode order, so the greatest pts has to be searched for; among equal
        // ones the later packet wins.
        if (packet.isShown && (!last || packet.pts >= last->pts)) {
            last = &packet;
        }
    }
    if (last && editEnd > last->pts && last->duration > editEnd - last->pts) {
        last->duration = editEnd - last->pts;
    }
}

// Makes the same test as EndWithTheEdit without changing anything, but one packet whose pts and
// dts differ makes it false, and so does any packet, even a hidden one, that begins after the last
// shown picture.
bool IsLastPictureCutByTheEdit(const std::vector<PacketTimes>& packets, int64_t editEnd)
{
    const PacketTimes* last = nullptr;
    for (const PacketTimes& packet : packets) {
        if (packet.pts != packet.dts) {
            return false;
        }
        if (packet.isShown && (!last || packet.pts >= last->pts)) {
            last = &packet;
        }
    }
    return last && editEnd > last->pts && last->duration > editEnd - last->pts &&
           std::ranges::none_of(packets,
                                [&](const PacketTimes& packet) { return packet.pts > last->pts; });
}

// True when the plan's shown pictures run out before the range does. Pictures at 0 and 10 lasting
// 10 each end at 20, short of a range end of 35; were the second to last 25, the answer would be
// false. Without a timed picture it is false as well.
bool IsHeldPast(const std::vector<PacketTimes>& packets, const StreamPlan& plan, TimeSpan span)
{
    int64_t end = std::numeric_limits<int64_t>::min();
    for (size_t at = plan.firstPacket; at < plan.endPacket; ++at) {
        const PacketTimes& packet = packets[at];
        // The duration is known to be positive before it is subtracted from the maximum, so
        // neither that subtraction nor the sum below can overflow.
        if (packet.isShown && packet.pts < span.end && packet.duration > 0 &&
            packet.pts <= std::numeric_limits<int64_t>::max() - packet.duration) {
            end = std::max(end, packet.pts + packet.duration);
        }
    }
    return end > std::numeric_limits<int64_t>::min() && end < span.end;
}

// Gives the index of the plan's latest picture shown at or before the start, provided it begins
// strictly before it and is decoded before it is shown; otherwise SIZE_MAX. For a start of 100 and
// pictures at 80 and 95, the one at 95 is taken if its dts is below 95. A picture at exactly 100
// would be found instead, and nothing lifted.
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
                                        // This looks through all packets, not just the plan's.
                                        return packet.isShown && packet.pts > packets[found].pts &&
                                               packet.pts <= span.start;
                                    })
               ? found
               : SIZE_MAX;
}

// Covers the case that FindLiftableShown rejects, a first picture with equal dts and pts. The next
// packet must be decoded after the start: for a start of 100 and a first picture at 90, a next dts
// of 110 passes and 100 does not. A plan of one packet needs no such check.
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

// Tests only that no shown picture starts at exactly this time, so it also holds for an empty
// list.
bool BeginsBefore(const std::vector<PacketTimes>& packets, int64_t time)
{
    return std::none_of(packets.begin(), packets.end(), [&](const PacketTimes& packet) {
        return packet.isShown && packet.pts == time;
    });
}

bool HoldsOneFrameEach(const AVFormatContext& input, const AVStream& stream,
                       const std::vector<PacketTimes>& packets, FrameRate rate, uint32_t count,
                       TimeSpan span)
{
    // A rate given by the caller wins; a zero in either half falls back to the stream's own. If
    // that is unusable too, there are no frames to count against and the answer is true.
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

bool RepeatsPackets(std::vector<int64_t> positions)
{
    // FFmpeg gives -1 for a position it does not know, and two unknown ones are no repeat: 40, -1,
    // 10, -1 repeats nothing, while 40, 10, 40 does.
    std::erase(positions, -1);
    std::sort(positions.begin(), positions.end());
    return std::adjacent_find(positions.begin(), positions.end()) != positions.end();
}

bool AreTimesSharedByTheWriter(const std::vector<PacketTimes>& packets)
{
    // The demuxer gives a picture moved back onto another's time that decode time too, where
    // its own sample does not last nothing: each sample still lasts, as the writer stamped it,
    // the last of them not alone until the next decode time. Samples that last nothing share
    // their decode time with the next, which lasts until the one after by itself, whatever
    // durations the demuxer guesses for those before it.
    for (size_t from = 0; from < packets.size();) {
        size_t to = from + 1;
        for (; to < packets.size() && packets[to].dts == packets[from].dts; ++to) {
            if (packets[to - 1].duration <= 0) {
                return false;
            }
        }
        // The last sample of a shared time must end before the next decode time. Two samples at 10
        // followed by one at 30 pass if the second lasts 5, and fail if it lasts 20. Decode times
        // that run backwards fail for any group.
        if (to < packets.size() &&
            (packets[to].dts < packets[from].dts ||
             (to - from > 1 && packets[to - 1].duration >= packets[to].dts - packets[from].dts))) {
            return false;
        }
        from = to;
    }
    return !packets.empty() &&
           !IsTimeScaleCoarse(packets.front().dts, packets.back().dts, packets.size());
}

// Compares in packet order and skips hidden pictures: 0, 20, 10 is reordered, while 0, 10, 10 is
// not, since equal times do not count.
bool IsReorderedAmongShown(const std::vector<PacketTimes>& packets)
{
    int64_t latest = std::numeric_limits<int64_t>::min();
    for (const PacketTimes& packet : packets) {
        if (packet.isShown) {
            if (packet.pts < latest) {
                return true;
            }
            latest = packet.pts;
        }
    }
    return false;
}

// A negative frame accepts a shared time anywhere. Otherwise it must lie less than a frame outside
// the range: for 100 to 200 and a frame of 10, times from 91 to 209 count.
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
        // Widened to 128 bits, since a frame taken from or added to a bound near the 64-bit limits
        // would overflow.
        if (times[at] == times[at - 1] &&
            (frame < 0 || (__int128{times[at]} > __int128{span.start} - frame &&
                           __int128{times[at]} < __int128{span.end} + frame))) {
            return true;
        }
    }
    return false;
}

} // namespace LobrinServer
