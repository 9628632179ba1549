/*
 * Holds references to decoded frames by place and evicts them by rank once their buffers pass the
 * byte budget. Keep adds a reference, then drops the highest-ranked pictures. The wanted turns,
 * asked places and direction only shape those ranks, so changing them evicts nothing until the
 * next Keep.
 */
#include "platform/client/server/KeptPictures.h"

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavutil/frame.h>
}

namespace LobrinServer {
namespace {

/// The bytes that the picture's buffers hold, which its reference keeps from the decoder's pool.
size_t BytesOf(const AVFrame& picture)
{
    size_t bytes = 0;
    for (const AVBufferRef* buffer : picture.buf) {
        bytes += buffer ? buffer->size : 0;
    }
    for (int extended = 0; extended < picture.nb_extended_buf; ++extended) {
        bytes += picture.extended_buf[extended]->size;
    }
    return bytes;
}

} // namespace

KeptPictures::~KeptPictures()
{
    Clear();
}

const AVFrame* KeptPictures::Find(int32_t place) const
{
    const auto found = mPictures.find(place);
    return found == mPictures.end() ? nullptr : found->second.picture;
}

void KeptPictures::SetWanted(const std::vector<int32_t>& places)
{
    mWanted.clear();
    for (size_t turn = 0; turn < places.size(); ++turn) {
        // A place listed twice keeps its earlier turn: 7, 3, 7 gives 7 turn 0 and 3 turn 1.
        mWanted.try_emplace(places[turn], int32_t(turn));
    }
}

int64_t KeptPictures::Rank(int32_t place, const Kept& kept, int32_t near) const
{
    const auto wanted = mWanted.find(place);
    if (wanted != mWanted.end()) {
        return wanted->second;
    }
    if (mScattered) {
        // The cost term spans at most INT32_MAX, so twice that puts any asked picture above all
        // unasked ones.
        const int64_t asked = mAsked.contains(place) ? int64_t{INT32_MAX} * 2 : 0;
        return int64_t{INT32_MAX} + asked + (INT32_MAX - std::max(kept.cost, 0));
    }
    // Going backwards with near at 10, place 8 ranks INT32_MAX + 2 and place 11 ranks 3 *
    // INT32_MAX + 1, so 11 goes first.
    const int64_t behind = mBackwards && place > near ? int64_t{INT32_MAX} * 2 : 0;
    return int64_t{INT32_MAX} + behind + std::abs(int64_t{place} - near);
}

void KeptPictures::Keep(int32_t place, const AVFrame& picture, int32_t near, int32_t cost)
{
    if (mPictures.contains(place)) {
        return;
    }
    AVFrame* kept = av_frame_clone(&picture);
    if (!kept) {
        return;
    }
    const size_t bytes = BytesOf(*kept);
    mPictures.emplace(place, Kept{kept, bytes, cost});
    mBytes += bytes;
    // The new picture is ranked too and may be dropped at once, so Find can return null right
    // after Keep.
    while (mBytes > mBudget && mPictures.size() > kLeastCount) {
        Drop(std::ranges::max_element(mPictures, {}, [&](const auto& entry) {
            return Rank(entry.first, entry.second, near);
        }));
    }
}

void KeptPictures::Drop(std::map<int32_t, Kept>::iterator kept)
{
    mBytes -= kept->second.bytes;
    av_frame_free(&kept->second.picture);
    mPictures.erase(kept);
}

void KeptPictures::Clear()
{
    while (!mPictures.empty()) {
        Drop(mPictures.begin());
    }
}

} // namespace LobrinServer
