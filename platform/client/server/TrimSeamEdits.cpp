// How a track's edits show its pictures: what each edit shows of the media, and which edit shows
// each of the frames that the importer counts.
#include "platform/client/server/DisplayOrder.h"
#include "platform/client/server/TrimSeams.h"

#include <algorithm>
#include <climits>
#include <ranges>
#include <unordered_map>

namespace LobrinServer {

// Gives one span for each edit in the same order, so an index into the spans is also an index into
// the edits. An edit list that the spans cannot express gives nothing.
std::optional<std::vector<EditSpan>> SpansOf(const EditedTrack& track)
{
    std::vector<EditSpan> spans;
    bool isMediaBefore = false;
    bool isGapAfterMedia = false;
    for (const QT::Edit& edit : track.edits) {
        if (edit.rate != QT::kFixedOne || edit.duration > uint64_t(INT64_MAX) ||
            (isGapAfterMedia && edit.mediaTime >= 0 && edit.duration > 0)) {
            return std::nullopt;
        }
        // Set after the test above, so a gap following media passes and only media after that gap
        // is refused. Gap, media, gap is accepted; media, gap, media is not.
        isGapAfterMedia |= isMediaBefore && edit.mediaTime < 0 && edit.duration > 0;
        // As the demuxer reads the edit: its length rounded to the nearest of the track's units.
        const int64_t length =
            av_rescale(int64_t(edit.duration), track.trackScale, track.movieScale);
        const bool isEmpty = edit.mediaTime < 0;
        const int64_t start = isEmpty ? -1 : edit.mediaTime;
        // Only empty edits before the first media count as gaps, while `isEmpty` marks empty edits
        // wherever they stand.
        spans.push_back({.start = start,
                         .end = start + length,
                         .length = length,
                         .isGap = isEmpty && !isMediaBefore,
                         .isEmpty = isEmpty});
        isMediaBefore |= !isEmpty;
    }
    return spans;
}

// Matches each shown picture to its sample by file offset, then walks the edits forward to find
// the one that shows it. A picture without a sample or an edit makes the whole result empty, as do
// counts that disagree at the end.
std::optional<std::vector<EditFrame>> FramesOfEdits(const EditedTrack& track,
                                                    const std::vector<EditSpan>& spans,
                                                    const std::vector<PacketTimes>& counted,
                                                    const std::vector<int64_t>& positions)
{
    std::unordered_map<uint64_t, size_t> byOffset;
    for (size_t at = 0; at < track.samples.size(); ++at) {
        // Where samples share an offset, emplace keeps the first.
        byOffset.emplace(track.samples[at].offset, at);
    }
    // In the importer's order: each edit's pictures after the last edit's, whatever their times.
    std::vector<PacketFacts> facts;
    for (const PacketTimes& packet : counted) {
        facts.push_back({.pts = packet.pts,
                         .dts = packet.dts,
                         .isKey = packet.isKey,
                         .isHidden = !packet.isShown});
    }
    const DisplayOrder order(facts);
    std::vector<size_t> shown;
    for (const int32_t place : order.GetShown()) {
        shown.push_back(size_t(order.GetPacket(place)));
    }
    // Spans are half open, so a picture at an edit's end belongs to a following edit, and a
    // leading gap holds no picture.
    const auto contains = [&](size_t edit, int64_t time) {
        return !spans[edit].isGap && time >= spans[edit].start && time < spans[edit].end;
    };
    std::vector<EditFrame> frames;
    size_t edit = 0;
    bool isEditBegun = false;
    for (const size_t packet : shown) {
        // A negative position is not looked up, as the cast would turn it into a huge offset; it
        // counts as not found.
        const auto found =
            positions[packet] >= 0 ? byOffset.find(uint64_t(positions[packet])) : byOffset.end();
        if (found == byOffset.end()) {
            return std::nullopt;
        }
        const int64_t time = track.samples[found->second].compositionTime;
        // A time that does not advance means that a later edit shows the media again. With two
        // edits over 0 to 300, times 0, 100, 200, 0 put the fourth picture in the second edit. The
        // first test also keeps `frames.back()` from being read while there are no frames.
        if (!isEditBegun || !contains(edit, time) || time <= frames.back().time) {
            edit = isEditBegun ? edit + 1 : 0;
            // Passes over gaps and edits that do not hold this time. The walk never goes back to
            // an earlier edit.
            while (edit < spans.size() && !contains(edit, time)) {
                ++edit;
            }
            if (edit == spans.size()) {
                return std::nullopt;
            }
        }
        isEditBegun = true;
        frames.push_back({found->second, time, edit, packet});
    }
    // Each edit shows every picture of its span once.
    for (size_t at = 0; at < spans.size(); ++at) {
        const auto inEdit =
            std::ranges::count_if(frames, [&](const EditFrame& frame) { return frame.edit == at; });
        const auto inSpan = std::ranges::count_if(track.samples, [&](const QT::Sample& sample) {
            return contains(at, sample.compositionTime);
        });
        // Catches what the walk cannot: an edit passed over although samples lie in its span, or a
        // sample in a span that no counted picture matched.
        if (inEdit != inSpan) {
            return std::nullopt;
        }
    }
    return frames;
}

// Reads the track's edits only where its samples can be compared with the packets: the stream's
// time base must be one over the track's scale, and there must be a position for each packet.
// Fewer than two edits are refused unless `takesOne` is set.
std::optional<EditedTrack> ReadSeveralEdits(const std::string& source, const AVStream& stream,
                                            const std::vector<PacketTimes>& counted,
                                            const std::vector<int64_t>& positions, bool takesOne)
{
    std::optional<EditedTrack> track =
        stream.id > 0 ? ReadEditedTrack(source, uint32_t(stream.id)) : std::nullopt;
    if (!track || (track->edits.size() < 2 && !takesOne) || positions.size() != counted.size() ||
        stream.time_base.num != 1 || stream.time_base.den != int(track->trackScale) ||
        track->samples.empty() || track->movieScale == 0) {
        return std::nullopt;
    }
    // Reached only with `takesOne`. One edit over all the samples stands in for the absent list,
    // so callers can treat both cases alike; samples were checked above, so both limits get set.
    if (track->edits.empty()) {
        int64_t first = INT64_MAX;
        int64_t end = INT64_MIN;
        for (const QT::Sample& sample : track->samples) {
            first = std::min(first, sample.compositionTime);
            end = std::max(end, sample.compositionTime + std::max<int64_t>(sample.duration, 1));
        }
        // In the movie's units, rounded up so that the edit reaches the last picture's end.
        const int64_t length =
            (int64_t((__int128{end - first} * track->movieScale + track->trackScale - 1) /
                     track->trackScale));
        // At a track scale of 30000 and a movie scale of 1000, 1001 units are 33.4 movie units and
        // become 34.
        track->edits.push_back({.duration = uint64_t(length), .mediaTime = first});
    }
    return track;
}

// Gives a frame's time as if the edits played one after another, counted from the first frame's
// pts. With edits of 300 units from 1000 and 5000, a picture at 5100 shows 300 + 100 = 400 units
// after one at 1000. `frames` must not be empty.
int64_t ShownInEdits(const std::vector<PacketTimes>& counted, const std::vector<EditSpan>& spans,
                     const std::vector<EditFrame>& frames, size_t frame)
{
    const auto shownAtInEdits = [&](const EditFrame& shown) {
        int64_t time = shown.time - spans[shown.edit].start;
        // Leading gaps add their length too, but to both times that are subtracted below, so they
        // cancel out.
        for (size_t edit = 0; edit < shown.edit; ++edit) {
            time += spans[edit].length;
        }
        return time;
    };
    return counted[frames.front().packet].pts + shownAtInEdits(frames[frame]) -
           shownAtInEdits(frames.front());
}

// Finds the picture whose pts is `time` and gives its time along the edits. Each step runs only if
// the one before gave a result, so any refusal ends in nothing.
std::optional<int64_t> FindShownTime(const std::string& source, const AVStream& stream,
                                     const std::vector<PacketTimes>& counted,
                                     const std::vector<int64_t>& positions, int64_t time)
{
    // Pictures that share their times are shown in an order of the demuxer's choosing.
    const std::optional<EditedTrack> track =
        HasDistinctTimes(counted) ? ReadSeveralEdits(source, stream, counted, positions)
                                  : std::nullopt;
    const std::optional<std::vector<EditSpan>> spans =
        track ? SpansOf(*track) : std::optional<std::vector<EditSpan>>();
    const std::optional<std::vector<EditFrame>> frames =
        spans ? FramesOfEdits(*track, *spans, counted, positions) : std::nullopt;
    if (!frames) {
        return std::nullopt;
    }
    // The times are distinct here, so at most one frame matches; a time that no frame has gives
    // nothing.
    const auto shown = std::ranges::find_if(
        *frames, [&](const EditFrame& frame) { return counted[frame.packet].pts == time; });
    return shown != frames->end() ? std::optional(ShownInEdits(counted, *spans, *frames,
                                                               size_t(shown - frames->begin())))
                                  : std::nullopt;
}

} // namespace LobrinServer
