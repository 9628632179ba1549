// The times of a QuickTime track's pictures as the track itself states them, where the demuxer's
// differ: the demuxer drops composition offsets that it takes for too large, as at time scales of
// a billion units a second and more, and shows every picture at its decode time, out of order and
// the wrong ones hidden by the edit; and it shifts its times so that the first picture shown
// begins at 0, whatever the edit says of where showing begins.
#include "platform/client/server/FrameReader.h"

#include "platform/client/server/MovieAtoms.h"
#include "platform/client/server/MovieDescription.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
}

namespace LobrinServer {

std::optional<OwnTimes> MatchTrackTimes(const std::string& path, uint32_t trackId,
                                        const DemuxedTimes& packets)
{
    ParsedHeaderOnce header(path);
    return MatchTrackTimes(header.Get(), trackId, packets);
}

std::optional<OwnTimes> MatchTrackTimes(const ParsedHeader* header, uint32_t trackId,
                                        const DemuxedTimes& packets)
{
    const size_t count = packets.positions.size();
    if (count == 0 || packets.dts.size() != count || packets.pts.size() != count) {
        return std::nullopt;
    }
    // Several edits rearrange the demuxer's times: the samples need not be listed.
    const QT::TrackData* own = header ? header->FindTrack(trackId) : nullptr;
    if (own && own->edits.size() > 1) {
        return std::nullopt;
    }
    const std::optional<TrackTimes> track = ReadTrackTimes(header, trackId);
    if (!track || track->edits > 1 || (track->edits == 1 && !track->edit)) {
        return std::nullopt;
    }
    // Each packet is a sample of the track, known by where it lies; the demuxer's decode times are
    // the track's, shifted by one amount for all, or the demuxer has rearranged them (as for
    // several edits) and the track's times say nothing of its own.
    std::vector<int64_t> offsets;
    std::vector<int64_t> durations;
    std::optional<int64_t> shift;
    std::optional<int64_t> lost;
    bool agrees = true;
    bool beginsWithTheTrack = false;
    int64_t firstDecodeTime = INT64_MAX;
    for (const auto& [position, sample] : track->samples) {
        firstDecodeTime = std::min(firstDecodeTime, sample.decodeTime);
    }
    for (size_t at = 0; at < count; ++at) {
        const auto sample = track->samples.find(uint64_t(packets.positions[at]));
        if (packets.positions[at] < 0 || sample == track->samples.end() ||
            packets.dts[at] == AV_NOPTS_VALUE) {
            return std::nullopt;
        }
        const int64_t own = sample->second.decodeTime - packets.dts[at];
        if (at == 0 && sample->second.decodeTime == firstDecodeTime) {
            beginsWithTheTrack = true;
        }
        if (shift && *shift != own) {
            return std::nullopt;
        }
        shift = own;
        offsets.push_back(sample->second.compositionOffset);
        durations.push_back(sample->second.duration);
        // The demuxer's offsets may all differ from the track's by one amount, which it puts
        // before negative offsets.
        const int64_t difference = packets.pts[at] - packets.dts[at] - offsets.back();
        agrees = agrees && (!lost || *lost == difference);
        lost = difference;
    }
    // The edit's media time is a time of display: where the demuxer's offsets are kept, in its
    // times of display, which differ from its decode times and offsets by that one amount.
    OwnTimes times{.beginsWithTheTrack = beginsWithTheTrack, .durations = std::move(durations)};
    const bool hasEdit = track->edit.has_value();
    const int64_t editStart = hasEdit ? track->edit->first - *shift + (agrees ? *lost : 0) : 0;
    const int64_t editEnd = hasEdit && editStart <= INT64_MAX - track->edit->second
                                ? editStart + track->edit->second
                                : INT64_MAX;
    if (hasEdit) {
        times.edit = std::pair(editStart, editEnd);
    }
    if (own && own->descriptions.size() > 1 && track->samples.size() > count) {
        const std::unordered_set<int64_t> given(packets.positions.begin(), packets.positions.end());
        for (const auto& [position, sample] : track->samples) {
            const int64_t time =
                sample.decodeTime - *shift + sample.compositionOffset + (agrees ? *lost : 0);
            if (!given.contains(int64_t(position)) &&
                (!hasEdit || (time >= editStart && time < editEnd))) {
                times.undelivered.push_back(time);
            }
        }
        std::ranges::sort(times.undelivered);
    }
    if (agrees) {
        return times;
    }
    // The pictures are shown at their decode times and offsets, and the edit hides those that
    // begin outside it.
    times.isFromFile = true;
    for (size_t at = 0; at < count; ++at) {
        const int64_t time = packets.dts[at] + offsets[at];
        times.pts.push_back(time);
        times.isHidden.push_back(hasEdit && (time < editStart || time >= editEnd));
    }
    return times;
}

std::optional<std::pair<int64_t, int64_t>>
FrameReader::TakeTrackTimes(std::vector<PacketFacts>& facts, ParsedHeaderOnce& header)
{
    const AVStream& stream = *mInput->streams[mStream];
    if (!HasSampleTable(*mInput) || facts.empty() || stream.id <= 0) {
        return std::nullopt;
    }
    DemuxedTimes demuxed;
    for (size_t at = 0; at < facts.size(); ++at) {
        demuxed.positions.push_back(mPackets[at].position);
        demuxed.dts.push_back(mPackets[at].dts);
        demuxed.pts.push_back(facts[at].pts);
    }
    const std::optional<OwnTimes> own = MatchTrackTimes(header.Get(), uint32_t(stream.id), demuxed);
    if (!own) {
        return std::nullopt;
    }
    mOwnDurations = own->durations;
    mUndelivered = own->undelivered;
    mBeginsWithTheTrack = own->beginsWithTheTrack;
    if (own->isFromFile) {
        mTimesFromFile = true;
        for (size_t at = 0; at < facts.size(); ++at) {
            facts[at].pts = own->pts[at];
            facts[at].isHidden = own->isHidden[at];
            mPackets[at].pts = own->pts[at];
        }
    }
    return own->edit;
}

} // namespace LobrinServer
