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
    for (const PacketFacts& facts : packets) {
        mIsKey.push_back(facts.isKey);
        mIsHidden.push_back(facts.isHidden);
    }
    FindShownAndStarts();
}

void DisplayOrder::FindShownAndStarts()
{
    mShown.clear();
    for (size_t place = 0; place < mPacketAt.size(); ++place) {
        if (!mIsHidden[size_t(mPacketAt[place])]) {
            mShown.push_back(int32_t(place));
        }
    }
    mStarts.clear();
    int32_t latestBefore = -1;
    for (size_t packet = 0; packet < mPlaceOf.size(); ++packet) {
        if ((packet == 0 || mIsKey[packet]) && mPlaceOf[packet] > latestBefore) {
            mStarts.push_back(int32_t(packet));
        }
        latestBefore = std::max(latestBefore, mPlaceOf[packet]);
    }
}

bool DisplayOrder::MoveTo(int32_t packet, int32_t place)
{
    if (place < 0 || place >= mPlaceOf[size_t(packet)]) {
        return false;
    }
    const auto from = mPacketAt.begin() + mPlaceOf[size_t(packet)];
    const auto to = mPacketAt.begin() + place;
    // The shown pictures keep their places among all: hidden ones stay where they are.
    if (std::any_of(to, std::next(from), [&](int32_t at) { return mIsHidden[size_t(at)] != 0; })) {
        return false;
    }
    std::rotate(to, from, std::next(from));
    for (auto at = to; at <= from; ++at) {
        mPlaceOf[size_t(*at)] = int32_t(at - mPacketAt.begin());
    }
    FindShownAndStarts();
    return true;
}

int32_t DisplayOrder::FindStart(int32_t place) const
{
    // The starts' places rise with their packets. A picture shown before the first start, as a
    // B frame whose sample lasts nothing can be moved ahead of the key frame that it leans on,
    // is decoded from the first start too.
    const auto after = std::ranges::upper_bound(
        mStarts, place, {}, [&](int32_t start) { return mPlaceOf[size_t(start)]; });
    if (after == mStarts.begin()) {
        return mStarts.empty() || place < 0 ? -1 : mStarts.front();
    }
    return *std::prev(after);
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
