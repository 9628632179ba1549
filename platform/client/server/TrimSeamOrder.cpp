// The order in which a copy across seams shows each piece's samples: by their pictures' times,
// or by the decoder's order where the decoder gives the pictures otherwise.
#include "platform/client/server/TrimSeams.h"

#include <algorithm>
#include <numeric>
#include <ranges>
#include <utility>

namespace LobrinServer {
namespace {

/// Whether the times may order some of the frames otherwise than the decoder does: two of one
/// edit lie within a quarter of `frameUnits` (in the track's units) of each other, or a shown
/// sample lasts nothing among pictures shown at other times than decoded, which moves those after
/// it against the decoder's order however far.
bool IsOrderInDoubt(const std::vector<PacketTimes>& counted, const std::vector<EditFrame>& frames,
                    int64_t frameUnits)
{
    for (size_t at = 1; at < frames.size(); ++at) {
        if (frames[at].edit == frames[at - 1].edit &&
            frames[at].time - frames[at - 1].time <= frameUnits / 4) {
            return true;
        }
    }
    bool isReordered = false;
    bool lastsNothing = false;
    for (size_t at = 0; at < counted.size(); ++at) {
        isReordered = isReordered || counted[at].pts != counted[at].dts;
        lastsNothing = lastsNothing || (at > 0 && counted[at].isShown && counted[at - 1].isShown &&
                                        counted[at].dts == counted[at - 1].dts);
    }
    return isReordered && lastsNothing;
}

} // namespace

DecoderPlaces PlaceByDecoder(const std::string& source, const AVStream& stream,
                             const std::vector<PacketTimes>& counted, int64_t frameUnits,
                             std::vector<EditFrame>& frames)
{
    if (!IsOrderInDoubt(counted, frames, frameUnits)) {
        return {};
    }
    DecoderPlaces decoder;
    decoder.places = PlacesInDecoderOrder(source, stream.index, 0, counted.size());
    if (decoder.places.size() != counted.size()) {
        return {};
    }
    decoder.runs.resize(counted.size());
    for (size_t at = 1; at < counted.size(); ++at) {
        decoder.runs[at] = decoder.runs[at - 1] + (counted[at].dts < counted[at - 1].dts);
    }
    const auto placeOf = [&](const EditFrame& frame) { return decoder.places[frame.packet]; };
    std::vector<EditFrame> ordered = frames;
    for (auto from = ordered.begin(); from != ordered.end();) {
        const auto to = std::find_if(
            from, ordered.end(), [&](const EditFrame& frame) { return frame.edit != from->edit; });
        std::stable_sort(from, to, [&](const EditFrame& a, const EditFrame& b) {
            return placeOf(a) < placeOf(b);
        });
        from = to;
    }
    const bool isInEditOrder = std::ranges::is_sorted(
        ordered, [&](const EditFrame& a, const EditFrame& b) { return placeOf(a) < placeOf(b); });
    const bool isMoved =
        !std::equal(ordered.begin(), ordered.end(), frames.begin(), frames.end(),
                    [](const EditFrame& a, const EditFrame& b) { return a.packet == b.packet; });
    if (!isInEditOrder || !isMoved) {
        return {};
    }
    frames = std::move(ordered);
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
