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
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
}

namespace LobrinServer {

std::optional<std::pair<int64_t, int64_t>>
FrameReader::TakeTrackTimes(std::vector<PacketFacts>& facts)
{
    const AVStream& stream = *mInput->streams[mStream];
    if (!HasSampleTable(*mInput) || facts.empty() || stream.id <= 0) {
        return std::nullopt;
    }
    const std::optional<TrackTimes> track = ReadTrackTimes(mPath, uint32_t(stream.id));
    if (!track || track->edits > 1 || (track->edits == 1 && !track->edit)) {
        return std::nullopt;
    }
    // Each packet is a sample of the track, known by where it lies; the demuxer's decode times are
    // the track's, shifted by one amount for all, or the demuxer has rearranged them (as for
    // several edits) and the track's times say nothing of its own.
    std::vector<int64_t> offsets;
    std::optional<int64_t> shift;
    std::optional<int64_t> lost;
    bool agrees = true;
    for (size_t at = 0; at < facts.size(); ++at) {
        const auto sample = track->samples.find(uint64_t(mPackets[at].position));
        if (mPackets[at].position < 0 || sample == track->samples.end() ||
            mPackets[at].dts == AV_NOPTS_VALUE) {
            return std::nullopt;
        }
        const int64_t own = sample->second.decodeTime - mPackets[at].dts;
        if (shift && *shift != own) {
            return std::nullopt;
        }
        shift = own;
        offsets.push_back(sample->second.compositionOffset);
        // The demuxer's offsets may all differ from the track's by one amount, which it puts
        // before negative offsets.
        const int64_t difference = facts[at].pts - mPackets[at].dts - offsets.back();
        agrees = agrees && (!lost || *lost == difference);
        lost = difference;
    }
    // The edit's media time is a time of display: where the demuxer's offsets are kept, in its
    // times of display, which differ from its decode times and offsets by that one amount.
    const bool hasEdit = track->edit.has_value();
    const int64_t editStart = hasEdit ? track->edit->first - *shift + (agrees ? *lost : 0) : 0;
    const int64_t editEnd = hasEdit && editStart <= INT64_MAX - track->edit->second
                                ? editStart + track->edit->second
                                : INT64_MAX;
    const auto edit = hasEdit ? std::optional(std::pair(editStart, editEnd)) : std::nullopt;
    if (agrees) {
        return edit;
    }
    // The pictures are shown at their decode times and offsets, and the edit hides those that
    // begin outside it.
    mTimesFromFile = true;
    for (size_t at = 0; at < facts.size(); ++at) {
        const int64_t time = mPackets[at].dts + offsets[at];
        facts[at].pts = time;
        facts[at].isHidden = hasEdit && (time < editStart || time >= editEnd);
        mPackets[at].pts = time;
    }
    return edit;
}

} // namespace LobrinServer
