#include "platform/client/server/DisplayOrder.h"

#include <algorithm>
#include <numeric>

namespace LobrinServer {

DisplayOrder::DisplayOrder(const std::vector<PacketFacts>& packets)
{
    const size_t count = packets.size();
    // The hidden pictures around an edit may share their times with those of the edit before.
    std::vector<std::pair<int32_t, int64_t>> keys(count);
    for (size_t packet = 0, edit = 0; packet < count; ++packet) {
        edit += packet > 0 && packets[packet].dts < packets[packet - 1].dts;
        keys[packet] = {int32_t(edit), packets[packet].pts};
    }
    // Equal times keep their decode order.
    mPacketAt.resize(count);
    std::iota(mPacketAt.begin(), mPacketAt.end(), 0);
    std::ranges::stable_sort(mPacketAt, {}, [&](int32_t packet) { return keys[size_t(packet)]; });
    mPlaceOf.resize(count);
    for (size_t place = 0; place < count; ++place) {
        mPlaceOf[size_t(mPacketAt[place])] = int32_t(place);
    }
    for (size_t place = 0; place < count; ++place) {
        if (!packets[size_t(mPacketAt[place])].isHidden) {
            mShown.push_back(int32_t(place));
        }
    }
    int32_t latestBefore = -1;
    for (size_t packet = 0; packet < count; ++packet) {
        if ((packet == 0 || packets[packet].isKey) && mPlaceOf[packet] > latestBefore) {
            mStarts.push_back(int32_t(packet));
        }
        latestBefore = std::max(latestBefore, mPlaceOf[packet]);
    }
}

int32_t DisplayOrder::FindStart(int32_t place) const
{
    // The starts' places rise with their packets.
    const auto after = std::ranges::upper_bound(
        mStarts, place, {}, [&](int32_t start) { return mPlaceOf[size_t(start)]; });
    return after == mStarts.begin() ? -1 : *std::prev(after);
}

int32_t DisplayOrder::FindEarlierStart(int32_t start) const
{
    const auto at = std::ranges::lower_bound(mStarts, start);
    return at == mStarts.begin() ? -1 : *std::prev(at);
}

int32_t DisplayOrder::FindLaterStart(int32_t packet) const
{
    const auto after = std::ranges::upper_bound(mStarts, packet);
    return packet < 0 || after == mStarts.end() ? -1 : *after;
}

} // namespace LobrinServer
