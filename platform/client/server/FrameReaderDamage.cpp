// Whether the picture that a run gives is the one at its place, and whole: packets that the
// decoder refused, pictures that it left out or marked, and what it told while it decoded them,
// judged on the decoder's frame threads or, where those may hide damage, again on one thread.
#include "platform/client/server/FrameReader.h"

#include <algorithm>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace LobrinServer {
namespace {

/// The refusals in a row after which a decoder that gives nothing else is given up.
constexpr int kMostRefusals = 256;

bool IsKeyPicture(const AVFrame& picture)
{
#ifdef AV_FRAME_FLAG_KEY
    return (picture.flags & AV_FRAME_FLAG_KEY) != 0;
#else
    return picture.key_frame != 0;
#endif
}

} // namespace

std::optional<FrameReader::Outcome> FrameReader::TryStart(int32_t start, int32_t place,
                                                          bool& damageSeen, bool picks)
{
    // Found damaged from this start before: every picture decoded after the damage fails again.
    const auto damaged = mDamagedFrom.find(start);
    if (damaged != mDamagedFrom.end() && mOrder.GetPacket(place) >= damaged->second) {
        return Outcome::Damaged;
    }
    if (!damageSeen) {
        if (!StartRun(start,
                      {.stopBefore = picks ? -1 : ChooseRunEnd(start, place), .picks = picks})) {
            return std::nullopt;
        }
        const Outcome outcome = DecodeUntil(place);
        if (outcome != Outcome::Damaged) {
            return outcome;
        }
        damageSeen = true;
    }
    // On one thread the decoder's marks are those of each picture. The run ends after the last
    // packet of the pictures up to this one, so that every picture decoded before it comes out
    // and is judged.
    const int32_t last = LastPacketThrough(start, place);
    int32_t stopBefore = last + 1;
    if (InDecoderOrder() && stopBefore >= 0) {
        // In the decoder's order a later packet's picture may stand at the place, and the end of
        // the packets would bring the held ones out early: the run goes on through the group
        // after, whose first pictures may be shown before its key frame.
        stopBefore = mOrder.FindLaterStart(mOrder.FindLaterStart(last));
    }
    if (!StartRun(start, {.oneThread = true, .stopBefore = stopBefore})) {
        return std::nullopt;
    }
    return DecodeUntil(place);
}

void FrameReader::Refuse(int32_t packet)
{
    mRefused = true;
    if (mOneThread && packet >= 0) {
        mRefusedPackets.push_back(packet);
        // On one thread the refusal is that of the packet: where nothing is decoded from it,
        // the pictures after it stand as they would without it.
        if (IsDisposable(packet)) {
            mMarkedDisposable.push_back(packet);
            return;
        }
    }
    if (mFirstRefused < 0) {
        mFirstRefused = packet;
    }
}

void FrameReader::NoteMark(int32_t packet)
{
    if (IsDisposable(packet)) {
        mMarkedDisposable.push_back(packet);
    } else {
        mFirstFlagged = mFirstFlagged < 0 ? packet : std::min(mFirstFlagged, packet);
    }
}

bool FrameReader::LeansOnMarks(int32_t packet) const
{
    const auto isBelied = [&](int32_t belied) {
        const int32_t next = mOrder.FindLaterStart(belied);
        return belied <= packet && (next < 0 || packet < next);
    };
    return std::ranges::any_of(mBelied, isBelied) ||
           (mFirstRefused >= 0 && mFirstRefused <= packet) ||
           (mFirstFlagged >= 0 && mFirstFlagged <= packet) ||
           std::ranges::find(mMarkedDisposable, packet) != mMarkedDisposable.end();
}

FrameReader::Step FrameReader::NextPicture(int32_t& at)
{
    int refusals = 0;
    for (;;) {
        const int received = avcodec_receive_frame(mDecoder, mFrame);
        if (received == 0) {
            mReorderDepth = std::max(mReorderDepth, mDecoder->has_b_frames);
            // Counting names the picture; the decoder's time only checks it. Where the run gives
            // chosen key frames, each picture is that of the next packet given.
            if (mPicks && mOut >= mFed) {
                return Step::InDoubt;
            }
            TakeOut();
            if (mFrame->pts == AV_NOPTS_VALUE && !mPassedOver.empty()) {
                mMayPassOver = false;
                return Step::InDoubt;
            }
            at = mPicks ? mOrder.GetPlace(mFeed[mOut++]) : CountPicture();
            mPicturePlace = at;
            mPictureGood = false;
            if (size_t(at) >= mPackets.size()) {
                mRunEnded = true;
                return Step::End;
            }
            int32_t packet = mOrder.GetPacket(at);
            // Even from the first packet: a decoder that gives no picture for packets that it
            // cannot decode, such as those before the first key frame, shifts the count. And a
            // run begins with a picture that the decoder itself takes for a key frame: a sample
            // that the movie calls one but that leans on earlier pictures decodes, unflagged,
            // from nothing.
            const bool isInPlace = mPicks ? mFrame->pts == AV_NOPTS_VALUE ||
                                                mFrame->pts == mPackets[size_t(packet)].pts
                                          : IsInPlace(packet) || FollowDecoder(at);
            packet = mOrder.GetPacket(at);
            if (!isInPlace ||
                ((mPicks || at == mOrder.GetPlace(mRunStart)) && !IsKeyPicture(*mFrame))) {
                return Step::InDoubt;
            }
            if (mFrame->decode_error_flags != 0 || (mFrame->flags & AV_FRAME_FLAG_CORRUPT) != 0 ||
                mTrouble.HasWrongHash(packet)) {
                NoteMark(packet);
            }
            TakeOwnMatrix(*mFrame, packet);
            return Step::Picture;
        }
        if (received != AVERROR(EAGAIN) && received != AVERROR_EOF && refusals++ < kMostRefusals) {
            // A packet that the decoder refused, whose result a thread of its gives only now.
            Refuse(mLastGiven);
            continue;
        }
        if (received != AVERROR(EAGAIN) || mDraining || !SendNext()) {
            mRunEnded = true;
            return Step::End;
        }
    }
}

int32_t FrameReader::TakeOut()
{
    if (mGivenAtFirstOut < 0) {
        mGivenAtFirstOut = mLastGiven;
    }
    auto found = mFrame->pts == AV_NOPTS_VALUE ? mNotOut.end() : mNotOut.find(mFrame->pts);
    const bool isKnown = found != mNotOut.end();
    if (!isKnown) {
        found = std::ranges::min_element(mNotOut, {}, &std::pair<const int64_t, int32_t>::second);
    }
    mTakenOut = -1;
    if (found == mNotOut.end()) {
        return -1;
    }
    const int32_t packet = found->second;
    mNotOut.erase(found);
    mTakenOut = isKnown ? packet : -1;
    return mTakenOut;
}

int32_t FrameReader::CountPicture()
{
    if (mHidesByPacket && InDecoderOrder()) {
        return CountPictureByPacket();
    }
    int32_t at = mNextPlace++;
    // A packet that the decoder refused may give no picture, as ffmpeg's decoding leaves it out:
    // on one thread the refusal is known before the picture after it comes, which then stands at
    // the next place. The refused packet's picture is then missing, as is that of a packet that
    // the run passed over.
    while (size_t(at) < mPackets.size() && size_t(mNextPlace) < mPackets.size() &&
           mFrame->pts != AV_NOPTS_VALUE &&
           mFrame->pts != mPackets[size_t(mOrder.GetPacket(at))].pts &&
           (std::ranges::count(mRefusedPackets, mOrder.GetPacket(at)) > 0 ||
            std::ranges::count(mPassedOver, mOrder.GetPacket(at)) > 0)) {
        at = mNextPlace++;
    }
    return at;
}

int32_t FrameReader::CountPictureByPacket()
{
    // Each picture carries its own packet's time, which the decoder was given and no other packet
    // has: the picture of a packet that the edit hides takes the next hidden place, whatever the
    // decoder's order puts it, and the others the shown places in turn, as ffmpeg leaves out the
    // hidden packets' own pictures. Each edit's packets bring their own times, which may be those
    // of another edit's: the picture is that of the packet that it came out for.
    const auto isHiddenPicture = [&] {
        if (mTakenOut >= 0) {
            return mOrder.IsHidden(mTakenOut);
        }
        const auto found = std::ranges::lower_bound(mPackets, mFrame->pts, {}, &StoredPacket::pts);
        return mFrame->pts != AV_NOPTS_VALUE && found != mPackets.end() &&
               found->pts == mFrame->pts && mOrder.IsHidden(int32_t(found - mPackets.begin()));
    };
    const bool isHidden = isHiddenPicture();
    int32_t& next = isHidden ? mNextHiddenPlace : mNextPlace;
    const auto count = int32_t(mPackets.size());
    while (next < count && mOrder.IsHidden(mOrder.GetPacket(next)) != isHidden) {
        ++next;
    }
    return next < count ? next++ : mNextPlace++;
}

bool FrameReader::IsInPlace(int32_t packet)
{
    const int64_t own = mPackets[size_t(packet)].pts;
    const bool wasAwaited = mTimesInDecodeOrder && mAwaited.erase(mFrame->pts) > 0;
    if (mFrame->pts == AV_NOPTS_VALUE || !InDecoderOrder()) {
        return mFrame->pts == AV_NOPTS_VALUE || mFrame->pts == own;
    }
    // In the decoder's order: the picture of a packet that was given and has not come yet, from
    // a start that is known, even where the packet is the one at the place.
    if (!wasAwaited || !mKnownStarts.contains(mRunStart)) {
        return false;
    }
    // A start that shows its own picture at its place, after those of every packet before it
    // but those that the decoder refused on one thread, which give none: a decoder started there
    // gives what linear play gives from there on.
    const auto isRefused = [&](const std::pair<const int64_t, int32_t>& awaited) {
        return std::ranges::count(mRefusedPackets, awaited.second) > 0;
    };
    if (mOrder.IsStart(packet) && mFrame->pts == own &&
        std::all_of(mAwaited.begin(), mAwaited.lower_bound(own), isRefused)) {
        mKnownStarts.insert(packet);
    }
    return packet != mRunStart || mFrame->pts == own;
}

bool FrameReader::FollowDecoder(int32_t place)
{
    // Pictures whose times nearly coincide are ordered by the decoder: a picture held from some
    // packet on in decode order, as a remux that delays the later packets writes it, can put a
    // B frame's time a little after that of the picture that the decoder shows after it. Where the
    // times lie further apart, a picture out of place is one that the decoder left out or
    // misplaced, and the times judge it.
    if (mFrame->pts == AV_NOPTS_VALUE || mTieUnits <= 0 || mTimesInDecodeOrder || mTimesShared ||
        mRunStart < 0) {
        return false;
    }
    // The decoder chose only where it had, or will have, the place's own packet: a run that
    // stops before that packet, or leaves it out, brings out the pictures that it holds once
    // it has no more, each earlier than its place. A jump back to a B frame whose run stops
    // after it so gave the reference picture shown next for the B frame shown between.
    const int32_t own = mOrder.GetPacket(place);
    const bool isOwnGiven =
        IsGivenInRun(own) &&
        (own <= mLastGiven || (!mDraining && (mStopBefore < 0 || own < mStopBefore)));
    if (!isOwnGiven) {
        return false;
    }
    const int64_t expected = mPackets[size_t(own)].pts;
    for (int32_t later = place + 1; size_t(later) < mPackets.size(); ++later) {
        const int32_t packet = mOrder.GetPacket(later);
        const int64_t time = mPackets[size_t(packet)].pts;
        if (time > expected + mTieUnits || time < expected - mTieUnits) {
            break;
        }
        if (time == mFrame->pts && packet <= mLastGiven && IsGivenInRun(packet)) {
            if (!mOrder.MoveTo(packet, place)) {
                return false;
            }
            // What was kept of the places that moved is another picture now.
            mKept.Clear();
            return true;
        }
    }
    return false;
}

FrameReader::Outcome FrameReader::DecodeUntil(int32_t place)
{
    mRunTarget = place;
    for (;;) {
        int32_t at = -1;
        const Step step = NextPicture(at);
        if (step != Step::Picture) {
            // On frame threads a refusal is not told with its packet: where it may be what put
            // the picture out of place, one thread decides.
            if (step == Step::InDoubt) {
                return mRefused && !mOneThread ? Outcome::Damaged : Outcome::InDoubt;
            }
            return Outcome::Missing;
        }
        if (mPicks ? at != place : at < place) {
            KeepOnTheWay(at, place);
            continue;
        }
        // Counted by their packets, the hidden pictures take places of their own, which need not
        // follow the shown ones': between two edits the decoder gives those that the next edit
        // hides among the ones that it shows.
        const bool isHiddenAfter =
            mHidesByPacket && InDecoderOrder() && mOrder.IsHidden(mOrder.GetPacket(at));
        if (at > place && !isHiddenAfter) {
            return Outcome::Missing;
        }
        if (at > place) {
            continue;
        }
        return mOneThread ? JudgeOnOneThread(at) : JudgeOnFrameThreads(at);
    }
}

bool FrameReader::IsClearOnFrameThreads(int32_t place) const
{
    // The decoder's marks may be lost here: a picture's thread sets them once it has finished,
    // which may be after another thread has handed the picture out. What the decoder told while
    // it decoded each packet is not lost, and when the picture comes out every packet before its
    // own has been decoded: told of trouble there, or marked, the picture is judged on one
    // thread. A refusal may belong to any packet given before it came.
    const int32_t packet = mOrder.GetPacket(place);
    return !mRefused && !LeansOnMarks(packet) && !mTrouble.Reaches(packet);
}

FrameReader::Outcome FrameReader::JudgeOnFrameThreads(int32_t place)
{
    if (!IsClearOnFrameThreads(place)) {
        return Outcome::Damaged;
    }
    mPictureGood = true;
    return Outcome::Delivered;
}

void FrameReader::KeepOnTheWay(int32_t place, int32_t target)
{
    // Judged as it would have been had it been asked for; on one thread a picture is judged only
    // once the pictures after it have come out.
    if (!mOneThread && (KeepsPassed() || mKept.IsWanted(place)) && IsClearOnFrameThreads(place)) {
        mKept.Keep(place, *mFrame, target, place - FirstPlaceOf(mRunStart));
    }
}

FrameReader::Outcome FrameReader::JudgeOnOneThread(int32_t place)
{
    // The run ends after the last packet of the pictures up to this one. Those that it still
    // holds come out with their marks; where the run left a packet out, their places no longer
    // follow from counting, and any mark on them is taken for one on a packet before this one.
    av_frame_unref(mHeld);
    av_frame_move_ref(mHeld, mFrame);
    const int32_t packet = mOrder.GetPacket(place);
    const bool ownDamage = LeansOnMarks(packet);
    bool damaged = false;
    for (int refusals = 0;;) {
        const int received = avcodec_receive_frame(mDecoder, mFrame);
        if (received == 0) {
            const int32_t own = TakeOut();
            const bool isMarked = mFrame->decode_error_flags != 0 ||
                                  (mFrame->flags & AV_FRAME_FLAG_CORRUPT) != 0 ||
                                  (own >= 0 && mTrouble.HasWrongHash(own));
            // Counted on, the pictures after the one judged make the starts among them known.
            const int32_t at = CountPicture();
            const int32_t after = size_t(at) < mPackets.size() ? mOrder.GetPacket(at) : -1;
            if (InDecoderOrder() && after >= 0) {
                IsInPlace(after);
            }
            // Where pictures were left out, counting no longer names those after them: a mark on
            // any is taken for one on a packet that this picture may lean on. Not on the picture,
            // known by its time, of a packet given past the run's end to bring out those held:
            // no picture leans on one decoded after its own.
            const bool isBroughtOutOnly =
                !InDecoderOrder() && own >= 0 && mStopBefore >= 0 && own >= mStopBefore;
            damaged = damaged || (isMarked && !isBroughtOutOnly);
        } else if (received == AVERROR(EAGAIN) && !mDraining) {
            SendNext();
        } else if (received == AVERROR(EAGAIN) || received == AVERROR_EOF ||
                   refusals++ >= kMostRefusals) {
            break;
        } else {
            damaged = true;
        }
    }
    // A picture that never came out, not refused, may be one that this picture leans on, and
    // its mark is lost with it.
    damaged = damaged || (!InDecoderOrder() && !HasGivenAllOut());
    mRunEnded = true;
    av_frame_unref(mFrame);
    av_frame_move_ref(mFrame, mHeld);
    mPicturePlace = place;
    // A mark on a picture that came out after this one is taken for one on this packet; a mark
    // on this picture alone, where it is disposable, spoils no other.
    const bool spoilsOthers = damaged || (mFirstRefused >= 0 && mFirstRefused <= packet) ||
                              (mFirstFlagged >= 0 && mFirstFlagged <= packet);
    if (spoilsOthers) {
        const int32_t first = std::min({packet, mFirstRefused < 0 ? packet : mFirstRefused,
                                        mFirstFlagged < 0 ? packet : mFirstFlagged});
        const auto [known, isNew] = mDamagedFrom.try_emplace(mRunStart, first);
        known->second = std::min(known->second, first);
    }
    if (spoilsOthers || ownDamage) {
        return Outcome::Damaged;
    }
    // What the decoder tells of packets up to this one, from this start, is no damage, but for
    // the disposable ones that it refused or marked; nor, where it refused and marked nothing
    // in the whole run, is what it tells in the same words elsewhere. Lines told of a damaged
    // picture that this one does not lean on are no reason to trust them anywhere.
    if (!mRefused && mFirstFlagged < 0 && mMarkedDisposable.empty()) {
        mTrouble.TakeAsHarmless();
    }
    int32_t cleanThrough = packet;
    for (const int32_t spoilt : mMarkedDisposable) {
        cleanThrough = std::min(cleanThrough, spoilt - 1);
    }
    mCleanThrough = mCleanStart == mRunStart ? std::max(mCleanThrough, cleanThrough) : cleanThrough;
    mCleanStart = mRunStart;
    mPictureGood = true;
    return Outcome::Delivered;
}

} // namespace LobrinServer
