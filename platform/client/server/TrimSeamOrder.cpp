// The order in which a copy across seams shows each piece's samples: by their pictures' times,
// or by the decoder's order where the decoder gives the pictures otherwise.
#include "platform/client/server/TrimSeams.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <ranges>
#include <utility>

namespace LobrinServer {
namespace {

/// Where the times may order some of the frames otherwise than the decoder does: two of one edit
/// that lie within a quarter of `frameUnits` (in the track's units) of each other, and shown
/// samples that last nothing among pictures shown at other times than decoded, which move the
/// pictures around them against the decoder's order.
struct OrderDoubts
{
    std::vector<size_t> nearFrames;   ///< the later frame of each pair too near each other
    std::vector<size_t> emptyPackets; ///< the demuxer's packets that last nothing
    bool isReordered = false;

    OrderDoubts(const std::vector<PacketTimes>& counted, const std::vector<EditFrame>& frames,
                int64_t frameUnits)
    {
        for (size_t at = 1; at < frames.size(); ++at) {
            if (frames[at].edit == frames[at - 1].edit &&
                frames[at].time - frames[at - 1].time <= frameUnits / 4) {
                nearFrames.push_back(at);
            }
        }
        for (size_t at = 0; at < counted.size(); ++at) {
            isReordered = isReordered || counted[at].pts != counted[at].dts;
            if (at > 0 && counted[at].isShown && counted[at - 1].isShown &&
                counted[at].dts == counted[at - 1].dts) {
                emptyPackets.push_back(at - 1);
            }
        }
        if (!isReordered) {
            emptyPackets.clear();
        }
    }

    bool IsOrderInDoubt() const { return !nearFrames.empty() || !emptyPackets.empty(); }
};

/// The run of each of the demuxer's packets: each edit's are decoded after the last's, their
/// decode times falling back.
std::vector<size_t> RunsOf(const std::vector<PacketTimes>& counted)
{
    std::vector<size_t> runs(counted.size());
    for (size_t at = 1; at < counted.size(); ++at) {
        runs[at] = runs[at - 1] + (counted[at].dts < counted[at - 1].dts);
    }
    return runs;
}

/// `frames` in the order of the decoder's `places` of their packets, edit by edit; nothing where
/// the decoder would mix two edits' pictures.
std::optional<std::vector<EditFrame>> InEditsByPlace(const std::vector<EditFrame>& frames,
                                                     const std::vector<int64_t>& places)
{
    const auto isBefore = [&](const EditFrame& a, const EditFrame& b) {
        return places[a.packet] < places[b.packet];
    };
    std::vector<EditFrame> ordered = frames;
    for (auto from = ordered.begin(); from != ordered.end();) {
        const auto to = std::find_if(
            from, ordered.end(), [&](const EditFrame& frame) { return frame.edit != from->edit; });
        std::stable_sort(from, to, isBefore);
        from = to;
    }
    if (!std::ranges::is_sorted(ordered, isBefore)) {
        return std::nullopt;
    }
    return ordered;
}

bool IsMoved(const std::vector<EditFrame>& ordered, const std::vector<EditFrame>& frames)
{
    return !std::equal(ordered.begin(), ordered.end(), frames.begin(), frames.end(),
                       [](const EditFrame& a, const EditFrame& b) { return a.packet == b.packet; });
}

/// PlaceByDecoder from the packets around frames `start` to `end`, around each seam and around
/// each of the `doubts` alone: their frames are those that the whole track's decoding shows
/// there, as the decoder gives out each window's pictures after every picture decoded before it
/// and before every one after it. The frames away from the windows, which no doubt lies near,
/// keep their times' order, as the decoder gives them. Nothing where that cannot tell the answer
/// of the whole track's decoding: a window not so found, or too many of them.
std::optional<DecoderPlaces> PlaceNearTheRange(const std::string& source, const AVStream& stream,
                                               const std::vector<PacketTimes>& counted,
                                               const OrderDoubts& doubts,
                                               std::vector<EditFrame>& frames, size_t start,
                                               size_t end)
{
    constexpr size_t kReach = kDecoderReach;
    constexpr size_t kMostWindows = 8;
    if (start >= end || end > frames.size()) {
        return std::nullopt;
    }
    // The packets of the frames a decoder's reach around the range, around each seam and around
    // each doubt.
    std::vector<std::pair<size_t, size_t>> wanted;
    const auto around = [&](size_t from, size_t to) {
        from = from > kReach ? from - kReach : 0;
        to = std::min(frames.size(), to + kReach);
        size_t first = SIZE_MAX;
        size_t last = 0;
        for (size_t at = from; at < to; ++at) {
            first = std::min(first, frames[at].packet);
            last = std::max(last, frames[at].packet);
        }
        wanted.emplace_back(first, last);
    };
    around(start, end);
    for (size_t at = 1; at < frames.size(); ++at) {
        if (frames[at].edit != frames[at - 1].edit) {
            around(at, at);
        }
    }
    for (const size_t at : doubts.nearFrames) {
        around(at - 1, at);
    }
    for (const size_t packet : doubts.emptyPackets) {
        wanted.emplace_back(packet > kReach ? packet - kReach : 0,
                            std::min(counted.size() - 1, packet + kReach));
    }
    // Windows near each other are decoded as one.
    std::ranges::sort(wanted);
    std::vector<std::pair<size_t, size_t>> merged;
    for (const auto& [first, last] : wanted) {
        if (!merged.empty() && first <= merged.back().second + 4 * kReach) {
            merged.back().second = std::max(merged.back().second, last);
        } else {
            merged.emplace_back(first, last);
        }
    }
    if (merged.size() > kMostWindows) {
        return std::nullopt;
    }
    DecoderPlaces decoder;
    decoder.places.resize(counted.size());
    std::iota(decoder.places.begin(), decoder.places.end(), int64_t{0});
    decoder.isPlaced.assign(counted.size(), false);
    std::vector<std::pair<size_t, size_t>> windows;
    for (const auto& [first, last] : merged) {
        const std::optional<PlacesNearARange> near =
            PlacesAroundPackets(source, stream.index, counted, first, last);
        if (!near) {
            return std::nullopt;
        }
        for (size_t at = near->first; at < near->end; ++at) {
            if (decoder.isPlaced[at] && decoder.places[at] != near->places[at]) {
                return std::nullopt;
            }
            decoder.places[at] = near->places[at];
            decoder.isPlaced[at] = true;
        }
        windows.emplace_back(near->first, near->end);
    }
    const auto sideOf = [&](size_t packet) {
        return std::ranges::count_if(windows,
                                     [&](const auto& window) { return packet >= window.first; }) +
               std::ranges::count_if(windows,
                                     [&](const auto& window) { return packet >= window.second; });
    };
    decoder.runs = RunsOf(counted);
    // At each seam the frames on either side lie in a window, which so tells whether the decoder
    // would mix the two edits' pictures.
    std::optional<std::vector<EditFrame>> byPlace = InEditsByPlace(frames, decoder.places);
    if (!byPlace) {
        return DecoderPlaces{};
    }
    std::vector<EditFrame>& ordered = *byPlace;
    // The frames away from the windows take their times' order again, each on its own side of the
    // windows.
    std::vector<EditFrame> away;
    for (const EditFrame& frame : frames) {
        if (!decoder.isPlaced[frame.packet]) {
            away.push_back(frame);
        }
    }
    auto next = away.begin();
    for (EditFrame& frame : ordered) {
        if (!decoder.isPlaced[frame.packet]) {
            if (sideOf(next->packet) != sideOf(frame.packet)) {
                return std::nullopt;
            }
            frame = *next++;
        }
    }
    // Where no window shows the decoder moving a picture, nothing away from them is moved either.
    if (!IsMoved(ordered, frames)) {
        return DecoderPlaces{};
    }
    const size_t after = std::min(frames.size(), end + 1);
    for (size_t at = start; at < after; ++at) {
        if (!decoder.isPlaced[ordered[at].packet]) {
            return std::nullopt;
        }
    }
    frames = std::move(ordered);
    return decoder;
}

} // namespace

DecoderPlaces PlaceByDecoder(const std::string& source, const AVStream& stream,
                             const std::vector<PacketTimes>& counted, int64_t frameUnits,
                             std::vector<EditFrame>& frames, size_t start, size_t end, bool isWhole)
{
    const OrderDoubts doubts(counted, frames, frameUnits);
    if (!doubts.IsOrderInDoubt()) {
        return {};
    }
    if (!isWhole) {
        std::optional<DecoderPlaces> near =
            PlaceNearTheRange(source, stream, counted, doubts, frames, start, end);
        if (near) {
            return std::move(*near);
        }
    }
    DecoderPlaces decoder;
    decoder.places = PlacesInDecoderOrder(source, stream.index, 0, counted.size());
    if (decoder.places.size() != counted.size()) {
        return {};
    }
    decoder.runs = RunsOf(counted);
    std::optional<std::vector<EditFrame>> ordered = InEditsByPlace(frames, decoder.places);
    if (!ordered || !IsMoved(*ordered, frames)) {
        return {};
    }
    frames = std::move(*ordered);
    return decoder;
}

std::optional<PieceOrder>
OrderByDecoder(const StreamPlan& plan, const Piece& piece, const std::vector<EditFrame>& frames,
               const std::function<std::optional<int64_t>(size_t)>& placeOf)
{
    std::vector<std::pair<int64_t, size_t>> byPlace;
    for (size_t sample = plan.firstPacket; sample < plan.endPacket; ++sample) {
        const std::optional<int64_t> place = placeOf(sample);
        if (!place) {
            return std::nullopt;
        }
        byPlace.emplace_back(*place, sample - plan.firstPacket);
    }
    std::ranges::sort(byPlace);
    const size_t firstSample = frames[piece.first].sample;
    const auto firstAt = std::ranges::find_if(byPlace, [&](const auto& placed) {
        return placed.second + plan.firstPacket == firstSample;
    });
    if (firstAt == byPlace.end()) {
        return std::nullopt;
    }
    const auto before = firstAt - byPlace.begin();
    PieceOrder order;
    order.shown.resize(byPlace.size());
    for (size_t place = 0; place < byPlace.size(); ++place) {
        order.shown[byPlace[place].second] = int64_t(place) - before;
    }
    const auto count = int64_t(piece.last - piece.first + 1);
    for (size_t shown = piece.first; shown <= piece.last; ++shown) {
        const size_t sample = frames[shown].sample;
        if (sample < plan.firstPacket || sample >= plan.endPacket ||
            order.shown[sample - plan.firstPacket] != int64_t(shown - piece.first)) {
            return std::nullopt;
        }
    }
    bool isLeadFound = false;
    for (size_t at = 0; at < order.shown.size(); ++at) {
        order.ahead = std::max(order.ahead, int64_t(at) - order.shown[at]);
        if (!isLeadFound && order.shown[at] >= 0 && order.shown[at] < count) {
            order.lead = -int64_t(at);
            isLeadFound = true;
        }
    }
    return order;
}

PieceOrder OrderOf(const std::vector<PacketTimes>& media, const StreamPlan& plan,
                   const Piece& piece)
{
    std::vector<size_t> byTime(plan.endPacket - plan.firstPacket);
    std::iota(byTime.begin(), byTime.end(), plan.firstPacket);
    std::stable_sort(byTime.begin(), byTime.end(),
                     [&](size_t a, size_t b) { return media[a].pts < media[b].pts; });
    const auto before =
        std::ranges::count_if(byTime, [&](size_t at) { return media[at].pts < piece.mediaStart; });
    PieceOrder order;
    order.shown.resize(byTime.size());
    for (size_t place = 0; place < byTime.size(); ++place) {
        order.shown[byTime[place] - plan.firstPacket] = int64_t(place) - before;
    }
    bool isLeadFound = false;
    for (size_t at = 0; at < order.shown.size(); ++at) {
        order.ahead = std::max(order.ahead, int64_t(at) - order.shown[at]);
        const int64_t time = media[plan.firstPacket + at].pts;
        if (!isLeadFound && time >= piece.mediaStart && time < piece.mediaEnd) {
            order.lead = -int64_t(at);
            isLeadFound = true;
        }
    }
    return order;
}

} // namespace LobrinServer
