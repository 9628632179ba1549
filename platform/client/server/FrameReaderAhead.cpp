// The frames that the client asks for next: decoded ahead on a thread of the reader's own, in the
// order that the client announced or, where it announced none, in linear play; and, where every
// picture is a key frame, given to the decoder one after the other.
#include "platform/client/server/FrameReader.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace LobrinServer {
namespace {

/// The pictures decoded ahead, on a thread of their own, while the client takes the last one:
/// enough to keep the decoder's threads busy over the gaps between requests. With three, 1080p
/// H.264 found the queue full at every fourth picture and its frame threads idle meanwhile.
constexpr size_t kFramesAhead = 8;

} // namespace

const AVFrame* FrameReader::Read(int32_t frame, const std::span<const int32_t>* upcoming)
{
    std::unique_lock queue(mQueueLock);
    if (!mCodec || !mPacket || !mDelivered || !mHeld || frame < 0 || frame >= mFrames.GetCount()) {
        return nullptr;
    }
    // Its sample is in the track, but the demuxer does not give it: the picture before it would
    // stand in for it without a word.
    if (ShowsUndelivered(frame) || ShowsOtherChroma(frame)) {
        return nullptr;
    }
    SetUpcoming(upcoming);
    // The frame given last, asked for again, as the client reads the first picture's fields at
    // open and the host its pixels then: the same picture, and what was decoded ahead stays.
    if (frame == mLastFrame && mDelivered->buf[0]) {
        KeepReadyOnCourse();
        return mDelivered;
    }
    // The frame decoded ahead; those before it were not asked for after all.
    const auto ready = std::ranges::find(mReady, frame, &std::pair<int32_t, AVFrame*>::first);
    if (ready != mReady.end()) {
        av_frame_unref(mDelivered);
        av_frame_move_ref(mDelivered, ready->second);
        for (auto dropped = mReady.begin(); dropped != std::next(ready); ++dropped) {
            av_frame_free(&dropped->second);
        }
        mReady.erase(mReady.begin(), std::next(ready));
        KeepReadyOnCourse();
        mLastFrame = frame;
        // Play goes on: the thread fills the room.
        queue.unlock();
        mAheadWake.notify_one();
        return mDelivered;
    }
    // Any other frame waits for the picture being decoded ahead, which is then forgotten.
    mAheadWanted = false;
    queue.unlock();
    const std::lock_guard decoding(mDecoderLock);
    queue.lock();
    ForgetReady();
    const std::vector<int32_t> wanted = mUpcomingKnown ? mUpcoming : std::vector<int32_t>{};
    const bool known = mUpcomingKnown;
    queue.unlock();
    SetWanted(wanted, known);
    const AVFrame* picture = DecodePlace(PlaceOf(frame));
    // The picture is given as a reference of its own, which decoding ahead leaves alone.
    av_frame_unref(mDelivered);
    if (picture && av_frame_ref(mDelivered, picture) < 0) {
        picture = nullptr;
    }
    queue.lock();
    mLastFrame = picture ? frame : -1;
    return picture ? mDelivered : nullptr;
}

void FrameReader::ExpectUpcoming(std::span<const int32_t> upcoming)
{
    {
        const std::lock_guard queue(mQueueLock);
        SetUpcoming(&upcoming);
        KeepReadyOnCourse();
    }
    mAheadWake.notify_one();
}

void FrameReader::SetUpcoming(const std::span<const int32_t>* upcoming)
{
    mUpcomingKnown = upcoming != nullptr;
    mUpcoming.clear();
    for (const int32_t frame : upcoming ? *upcoming : std::span<const int32_t>{}) {
        if (frame >= 0 && frame < mFrames.GetCount()) {
            mUpcoming.push_back(frame);
        }
    }
}

void FrameReader::KeepReadyOnCourse()
{
    if (!mUpcomingKnown) {
        return;
    }
    // The pictures decoded ahead are those of the frames to come, in their order, as far as the
    // client still wants them.
    size_t onCourse = 0;
    while (onCourse < mReady.size() && onCourse < mUpcoming.size() &&
           mReady[onCourse].first == mUpcoming[onCourse]) {
        ++onCourse;
    }
    if (onCourse == mReady.size()) {
        return;
    }
    ++mGeneration;
    for (size_t at = onCourse; at < mReady.size(); ++at) {
        av_frame_free(&mReady[at].second);
    }
    mReady.resize(onCourse);
}

int32_t FrameReader::PlaceOf(int32_t frame) const
{
    return mOrder.GetShown()[mFrames.GetPicture(frame)];
}

bool FrameReader::ShowsAFrameForEachPicture() const
{
    return mFrames.IsAFrameEachPicture(mOrder.GetShown().size());
}

void FrameReader::SetWanted(const std::vector<int32_t>& frames, bool known)
{
    mWantedKnown = known;
    mWantedPlaces.clear();
    for (const int32_t frame : frames) {
        mWantedPlaces.push_back(PlaceOf(frame));
    }
    mScattered = !std::ranges::is_sorted(mWantedPlaces) &&
                 !std::ranges::is_sorted(mWantedPlaces, std::ranges::greater{});
    mKept.SetWanted(mWantedPlaces);
}

bool FrameReader::ReadAhead()
{
    {
        const std::lock_guard queue(mQueueLock);
        if (mLastFrame < 0 || !mDelivered) {
            return false;
        }
        mAheadWanted = true;
        if (!mAhead.joinable()) {
            mAhead = std::thread([this] { DecodeAhead(); });
        }
    }
    mAheadWake.notify_one();
    return false;
}

void FrameReader::DecodeAhead()
{
    std::unique_lock queue(mQueueLock);
    for (;;) {
        // The frames that the client said would come, in turn; else those after the last one.
        const auto next = [&] {
            if (mUpcomingKnown) {
                return mReady.size() < mUpcoming.size() ? mUpcoming[mReady.size()] : -1;
            }
            const int32_t after = mReady.empty() ? mLastFrame + 1 : mReady.back().first + 1;
            return after < mFrames.GetCount() ? after : -1;
        };
        mAheadWake.wait(queue, [&] {
            return mStopping ||
                   (mAheadWanted && mLastFrame >= 0 && mReady.size() < kFramesAhead && next() >= 0);
        });
        if (mStopping) {
            return;
        }
        const int32_t frame = next();
        const uint64_t generation = mGeneration;
        const bool known = mUpcomingKnown;
        const std::vector<int32_t> wanted = known ? mUpcoming : std::vector<int32_t>{};
        queue.unlock();
        AVFrame* kept = nullptr;
        {
            const std::lock_guard decoding(mDecoderLock);
            SetWanted(wanted, known);
            // A frame that the client did not announce is a guess: it is decoded only as far as
            // the run reads on, since a new run for it would keep the client's next request
            // waiting.
            const AVFrame* picture = DecodePlace(PlaceOf(frame), known);
            kept = picture ? av_frame_clone(picture) : nullptr;
        }
        queue.lock();
        if (kept && generation == mGeneration) {
            mReady.emplace_back(frame, kept);
        } else {
            av_frame_free(&kept);
            mAheadWanted = mAheadWanted && kept;
        }
    }
}

void FrameReader::ForgetReady()
{
    ++mGeneration;
    for (auto& [frame, picture] : mReady) {
        av_frame_free(&picture);
    }
    mReady.clear();
}

int32_t FrameReader::ReadPickPacket()
{
    if (mFed == mFeed.size()) {
        ExtendFeed();
    }
    if (mFed == mFeed.size()) {
        mHasPeeked = false;
        return -1;
    }
    const int32_t wanted = mFeed[mFed];
    int32_t index = -1;
    if (mHasPeeked) {
        mHasPeeked = false;
        if (mPeekedIndex == wanted) {
            ++mFed;
            return wanted;
        }
        av_packet_unref(mPacket);
    }
    // The demuxer is put before the packet when it is not the next one in the file.
    if (mNextRead != wanted) {
        mNextRead = -1;
        if (av_seek_frame(mInput.get(), mStream, mPackets[size_t(wanted)].dts,
                          AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
            return -1;
        }
    }
    while (ReadPacket(*mPacket, index)) {
        if (index == wanted) {
            ++mFed;
            return wanted;
        }
        av_packet_unref(mPacket);
        if (index > wanted) {
            break;
        }
    }
    return -1;
}

void FrameReader::ExtendFeed()
{
    for (const int32_t place : mWantedPlaces) {
        const int32_t packet = mOrder.GetPacket(place);
        if (!mKept.Find(place) && std::ranges::find(mFeed, packet) == mFeed.end()) {
            mFeed.push_back(packet);
        }
    }
}

bool FrameReader::IsPickAhead(int32_t place) const
{
    const int32_t packet = mOrder.GetPacket(place);
    const auto fed = std::ranges::find(mFeed, packet);
    if (fed != mFeed.end()) {
        return size_t(fed - mFeed.begin()) >= mOut;
    }
    // A frame that the client announced is given once those before it have been.
    return !mDraining && std::ranges::find(mWantedPlaces, place) != mWantedPlaces.end();
}

} // namespace LobrinServer
