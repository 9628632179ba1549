// Frames at the host's rate over pictures of uneven durations: frame n is the picture shown n
// frame durations after the first picture, a picture held for several frames repeated, and one
// that begins a unit after the frame's time, as a time scale that cannot state the rate puts it,
// counted as that frame's. The server's reading, its description and its trims count so, as the
// importer's own reader does.
#pragma once

#include "platform/mediatypes/FrameTiming.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace LobrinServer {

/// The rate that the host counts frames in: frame n is the picture shown n * sampleDuration /
/// timeScale seconds after the first picture, or after it and the lead of a first picture that
/// the writer moved to the track's start, such as by the sound's `priming`.
struct FrameRate
{
    uint32_t timeScale = 0; ///< 0 where the host gives no rate; frames then count pictures
    uint32_t sampleDuration = 0;
    /// How long the movie's sound plays before the pictures where no edit hides its priming
    /// (FindSoundPriming); unknown for a movie without such sound.
    zelmediatypes::SoundPriming priming = {};
};

/// A stream's time base, in seconds: numerator / denominator.
struct TimeBase
{
    int64_t numerator = 1;
    int64_t denominator = 1;
};

/// Converts between a stream's times, relative to its first picture, and the host's frames.
/// Every product stays within 128 unsigned bits: a span is below 2^64 units, the scales below 2^32.
struct FrameClock
{
    TimeBase base;
    FrameRate rate;
    /// Units by which a picture may begin before its frame's time, and after it, where pictures
    /// jitter about the frames of the rate; else 0.
    int64_t jitter = 0;
    int64_t lateJitter = 0;
    /// Units by which a writer lengthened the first picture, moving it to the track's start: the
    /// frames from 1 on begin that much later (zelmediatypes::MovedFirstPicture).
    int64_t lead = 0;
    /// Where a track of a few pictures is one frame to each, their number; else 0.
    uint64_t pictures = 0;
    /// Whether the first picture was cut short before pictures on the frames counted from the
    /// second (zelmediatypes::IsFirstPictureCutShort).
    bool isFirstCutShort = false;
    /// Whether it falls short of a frame by less than a unit (zelmediatypes::
    /// IsFirstPictureShortByRounding): the time scale's rounding, not a cut.
    bool isFirstShortByRounding = false;
    /// Whether the edit ends a tenth of a frame or more into the last picture, before its sample
    /// does: the frames then end where the shown time, rounded to the nearest frame, ends them,
    /// as ffmpeg's fps filter ends them, however little of that picture is shown. Less than that
    /// is a writer's rounding of an edit that ends where the picture begins.
    bool isEndCut = false;

    /// Whether some picture begins further from its frame's time than a time scale's rounding
    /// puts it: where the pictures jitter about the frames, also those after a first picture
    /// that the writer lengthened, which begin further apart about their frames than a rounded
    /// hold leaves them (zelmediatypes::kUnitsOfARoundedHold).
    bool IsJittered() const
    {
        return jitter > 0 || (lead > 0 && lateJitter - lead > zelmediatypes::kUnitsOfARoundedHold);
    }
    bool IsValid() const
    {
        return rate.timeScale > 0 && rate.sampleDuration > 0 && base.numerator > 0 &&
               base.denominator > 0 && base.numerator <= UINT32_MAX &&
               base.denominator <= UINT32_MAX;
    }
    /// The clock over pictures that begin at `starts`, in the order shown, the first at frame 0's
    /// time: where they jitter, each frame reaches its own picture. `times` tells pictures from
    /// within a track, whose first its writer did not move, and those of a range from its start.
    FrameClock Over(std::span<const int64_t> starts,
                    zelmediatypes::TimesOf times = zelmediatypes::TimesOf::WholeTrack) const
    {
        FrameClock clock = *this;
        const zelmediatypes::FrameJitter fit =
            starts.empty() || !IsValid()
                ? zelmediatypes::FrameJitter{}
                : zelmediatypes::FrameJitterUnits(
                      starts, starts.front(), {rate.timeScale, rate.sampleDuration}, base.numerator,
                      base.denominator, times, rate.priming);
        clock.jitter = fit.early;
        clock.lateJitter = fit.late;
        clock.lead = fit.lead;
        clock.pictures = fit.pictures;
        clock.isFirstCutShort = IsValid() && zelmediatypes::IsFirstPictureCutShort(
                                                 starts, {rate.timeScale, rate.sampleDuration},
                                                 base.numerator, base.denominator);
        clock.isFirstShortByRounding =
            IsValid() &&
            zelmediatypes::IsFirstPictureShortByRounding(
                starts, {rate.timeScale, rate.sampleDuration}, base.numerator, base.denominator);
        return clock;
    }
    /// How many frames pass from `from` to `to`, which is later, as a fraction: the first over
    /// the second. A rate of small terms, such as 24/1, counts whole frames only once rounded.
    std::pair<unsigned __int128, unsigned __int128> ToFrames(int64_t from, int64_t to) const
    {
        const auto units = static_cast<unsigned __int128>(uint64_t(to) - uint64_t(from));
        return {units * uint64_t(base.numerator) * rate.timeScale,
                static_cast<unsigned __int128>(uint64_t(base.denominator)) * rate.sampleDuration};
    }
    /// Whether an edit that ends at `end`, before the sample of the last picture, begun at
    /// `lastStart`, does, ends a tenth of a frame or more into that picture: a cut (isEndCut).
    bool IsEndCutAt(int64_t lastStart, int64_t end) const
    {
        if (!IsValid() || end <= lastStart) {
            return false;
        }
        const auto [shown, per] = ToFrames(lastStart, end);
        return 10 * shown >= per;
    }
    /// When frame n begins, to the stream's unit at or before it; after a first picture that the
    /// writer lengthened, that much later.
    __int128 FrameTime(uint64_t frame) const
    {
        return zelmediatypes::FrameStartUnits(frame, {rate.timeScale, rate.sampleDuration},
                                              base.numerator, base.denominator) +
               (frame > 0 ? lead : 0);
    }
    /// The latest time at which a picture that begins then is frame n's: a unit after its time
    /// where a unit is less than a quarter of a frame, as a writer may round the frame's time up.
    __int128 ReachTime(uint64_t frame) const
    {
        return zelmediatypes::FrameReachUnits(frame, {rate.timeScale, rate.sampleDuration},
                                              base.numerator, base.denominator, lateJitter);
    }
    /// The first frame that a picture beginning `units` after the first picture is shown in.
    uint64_t FirstFrameShowing(uint64_t units) const
    {
        const uint64_t afterLead =
            lead > 0 && units > uint64_t(lead) ? units - uint64_t(lead) : units;
        const unsigned __int128 over =
            static_cast<unsigned __int128>(afterLead) * rate.timeScale * uint64_t(base.numerator);
        const unsigned __int128 per = uint64_t{rate.sampleDuration} * uint64_t(base.denominator);
        const auto atOrAfter = uint64_t((over + per - 1) / per);
        return atOrAfter > 0 && ReachTime(atOrAfter - 1) >= __int128(units) ? atOrAfter - 1
                                                                            : atOrAfter;
    }
    /// The frames of pictures shown from `first` to `end`, the last of them from `lastStart`: the
    /// shown time in frames, rounded to the nearest, and at least every frame that a picture
    /// begins in, so that a last picture shorter than half a frame is a frame all the same (a
    /// demuxer may give it a duration of a unit, as in fragments); a track of a few pictures, one
    /// to each frame, has as many as it has pictures.
    unsigned __int128 CountFrames(int64_t first, int64_t lastStart, int64_t end) const
    {
        if (pictures > 0) {
            return pictures;
        }
        // After a first picture cut short frame n shows picture n, which the rounded end would
        // leave out where the last begins part of a frame early; after one lengthened, frames
        // from 1 on begin later than ffmpeg's, which shows that picture for its frames, rounded.
        // A first picture that the time scale rounds short moves the last by less than a unit.
        const bool isEndRounded =
            isEndCut && (!isFirstCutShort || isFirstShortByRounding) && lead == 0;
        // Where pictures jitter, the first may begin off its frame's time as any other does, so
        // the shown time is no count of frames. The frames end where a picture that began at the
        // end would be the next frame's, as the picture after a range does, but no later than
        // the frames that the last picture lasts, rounded, after its own: a track's end is no
        // picture's start, and may lie beyond where any would begin.
        if ((jitter != 0 || lateJitter != 0) && !isEndRounded && first <= lastStart &&
            lastStart < end) {
            const uint64_t last = FirstFrameShowing(uint64_t(lastStart) - uint64_t(first));
            const auto [lasts, per] = ToFrames(lastStart, end);
            const unsigned __int128 held =
                std::max<unsigned __int128>(1, (2 * lasts + per) / (2 * per));
            return std::max<unsigned __int128>(
                last + 1, std::min<unsigned __int128>(
                              FirstFrameShowing(uint64_t(end) - uint64_t(first)), last + held));
        }
        // After a first picture cut short each later picture begins part of a frame before its
        // frame's time, the last too, which the frame after the one that it begins in shows
        // first: that frame is counted, however short the last picture, else it would be shown by
        // none.
        const unsigned __int128 showsLast =
            isFirstCutShort && lead == 0 && first <= lastStart
                ? FirstFrameShowing(uint64_t(lastStart) - uint64_t(first)) + 1
                : 0;
        if (isEndRounded && first < end) {
            const auto [shown, per] = ToFrames(first, end);
            return std::max<unsigned __int128>(1, (2 * shown + per) / (2 * per));
        }
        // A first picture that the writer lengthened is one frame.
        if (lead > 0 && first <= std::numeric_limits<int64_t>::max() - lead &&
            first + lead < lastStart) {
            first += lead;
        }
        const auto [shown, per] = ToFrames(first, end);
        // A picture that begins less than a unit before a frame's time may begin at it, and one
        // of jittering pictures as far before it as they jitter.
        const bool isFine = zelmediatypes::IsUnitFine({rate.timeScale, rate.sampleDuration},
                                                      base.numerator, base.denominator);
        const int64_t early = std::max<int64_t>(isFine ? 1 : 0, jitter);
        const auto [begun, perFrame] = ToFrames(
            first, lastStart <= std::numeric_limits<int64_t>::max() - early ? lastStart + early
                                                                            : lastStart);
        return std::max({(2 * shown + per) / (2 * per), begun / perFrame + 1, showsLast});
    }
};

/// Whether decode times from `first` to `last`, over `count` packets, lie less than one and a half
/// units apart on the whole: a time scale coarser than the rate, whose rounding puts shown
/// pictures together while the muxer keeps the decode times a unit apart. At a finer one, no
/// rounding makes two times one: pictures that share a time there are ordered by it all the same.
inline bool IsTimeScaleCoarse(int64_t first, int64_t last, size_t count)
{
    return count >= 2 &&
           2 * (static_cast<__int128>(last) - first) < 3 * static_cast<__int128>(count - 1);
}

/// Whether frames at the clock's rate count the pictures that begin at `starts`, in the order
/// shown, one by one, as a coarse time scale rounded their times (zelmediatypes::
/// AreRoundedOntoCoarseUnits).
inline bool AreRoundedTogether(std::span<const int64_t> starts, const FrameClock& clock)
{
    return clock.IsValid() && zelmediatypes::AreRoundedOntoCoarseUnits(
                                  starts, {clock.rate.timeScale, clock.rate.sampleDuration},
                                  clock.base.numerator, clock.base.denominator);
}

/// Which shown picture each of the host's frames is: one frame for each picture, or frames at a
/// rate over the pictures' times.
class ShownFrames
{
public:
    /// Frame n is picture n.
    explicit ShownFrames(size_t pictures = 0)
        : mCount(int32_t(std::min<size_t>(pictures, std::numeric_limits<int32_t>::max())))
    {}
    /// `starts` are the shown pictures' times in the order shown, the last ending at `end`. Where
    /// they fall back, or the clock is not valid, frames count the pictures. Of pictures that share
    /// a time in a time scale that states the rate to a unit and a half or better, the last is
    /// shown at it, as a player shows the one that the decoder gives last, and the others in no
    /// frame; in a coarser one, which rounded them together or rounds the frames of a rate that it
    /// cannot state (AreRoundedTogether), frames count the pictures.
    ShownFrames(std::vector<int64_t> starts, int64_t end, FrameClock clock)
        : ShownFrames(starts.size())
    {
        if (starts.empty() || !clock.IsValid() || end <= starts.back() ||
            std::adjacent_find(starts.begin(), starts.end(), std::greater<>()) != starts.end()) {
            return;
        }
        if (AreRoundedTogether(starts, clock)) {
            return;
        }
        std::vector<int64_t> times = starts;
        times.erase(std::unique(times.begin(), times.end()), times.end());
        clock = clock.Over(times);
        const unsigned __int128 count = clock.CountFrames(times.front(), times.back(), end);
        mCount = int32_t(std::min<unsigned __int128>(count, std::numeric_limits<int32_t>::max()));
        mStarts = std::move(starts);
        mTimes = std::move(times);
        mClock = clock;
        // Pictures that share a time replace one another there, as a writer stamps them: the
        // latest is shown, as in a track that holds.
        mHoldsPictures = mTimes.size() < mStarts.size() ||
                         zelmediatypes::HoldsPictures(
                             mCount, [&](int64_t at) { return int64_t(LatestTime(int32_t(at))); },
                             [&](int64_t time) {
                                 return zelmediatypes::IsCrowdingApart(
                                     mTimes[size_t(time)] - mTimes[size_t(time) - 1], Rate(),
                                     mClock.base.numerator, mClock.base.denominator);
                             });
    }

    int32_t GetCount() const { return mCount; }
    /// Whether frame n shows picture n, for every frame of `pictures`: none held, none left out.
    bool IsAFrameEachPicture(size_t pictures) const
    {
        if (size_t(mCount) != pictures) {
            return false;
        }
        for (int32_t frame = 0; !mStarts.empty() && frame < mCount; ++frame) {
            if (GetPicture(frame) != size_t(frame)) {
                return false;
            }
        }
        return true;
    }
    /// The picture that the frame shows, for a frame below GetCount: the latest begun within its
    /// reach, or the one before it where two crowd a frame before an empty one
    /// (zelmediatypes::PictureOfFrame).
    size_t GetPicture(int32_t frame) const
    {
        if (mStarts.empty()) {
            return size_t(frame);
        }
        if (mHoldsPictures) {
            return GivenFirstOf(frame, LatestBegun(frame));
        }
        // Crowded times are each shown in turn, each by the last picture at it.
        const auto time = size_t(zelmediatypes::PictureOfFrame(
            frame, mCount, [&](int64_t at) { return int64_t(LatestTime(int32_t(at))); }));
        return GivenFirstOf(frame, LastAt(mTimes[time]));
    }
    /// Marks the pictures, in the order shown, that the decoder gives before the one shown
    /// before them: it shows them in its own order, and places them so.
    void SetGivenFirst(std::vector<uint8_t> givenFirst)
    {
        if (givenFirst.size() == mStarts.size()) {
            mGivenFirst = std::move(givenFirst);
        }
    }

    /// Whether some frame shows a picture before the latest begun within its reach, as where
    /// pictures crowd into one frame before an empty one: a copy at their times would show them
    /// in one frame.
    bool IsCrowded() const
    {
        if (mHoldsPictures) {
            return false;
        }
        // Only about two pictures that one frame reaches first, however long the track's holds.
        uint64_t previous = 0;
        for (size_t picture = 1; picture < mStarts.size(); ++picture) {
            const uint64_t frame =
                mClock.FirstFrameShowing(uint64_t(mStarts[picture]) - uint64_t(mStarts.front()));
            const bool isShared = frame == previous;
            previous = frame;
            if (!isShared) {
                continue;
            }
            const auto from =
                int32_t(std::max<int64_t>(0, int64_t(std::min<uint64_t>(frame, uint64_t(mCount))) -
                                                 zelmediatypes::kMostCrowdedFrames));
            const auto to = int32_t(
                std::min<int64_t>(mCount, from + 2 * zelmediatypes::kMostCrowdedFrames + 1));
            for (int32_t at = from; at < to; ++at) {
                if (GetPicture(at) != LatestBegun(at)) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    /// Where the frame reaches two pictures that begin within its reach alone, the later given
    /// first by the decoder, which then stands at the earlier place, and the next frame begins
    /// none: the frame shows the one given first and the next frame the other, as ffmpeg shows
    /// them. Their times run backwards in the decoder's order, after which ffmpeg times the
    /// pictures by their packets' decode times, the second past the first.
    size_t GivenFirstOf(int32_t frame, size_t picture) const
    {
        if (picture == 0 || picture >= mGivenFirst.size() || !mGivenFirst[picture] ||
            picture != LatestBegun(frame) ||
            (frame > 0 ? LatestBegun(frame - 1) + 2 != picture : picture != 1) ||
            frame + 1 >= mCount || LatestBegun(frame + 1) != picture) {
            return picture;
        }
        return picture - 1;
    }
    /// The last picture that begins within the frame's reach.
    size_t LatestBegun(int32_t frame) const
    {
        return LastAt(mStarts.front() + mClock.ReachTime(uint64_t(frame)));
    }
    /// The last of the distinct times that begins within the frame's reach, as an index of mTimes.
    size_t LatestTime(int32_t frame) const
    {
        return zelmediatypes::PictureReachedAt(
            mTimes, mStarts.front() + mClock.ReachTime(uint64_t(frame)), Rate(),
            mClock.base.numerator, mClock.base.denominator);
    }
    /// The last picture that begins at or before the time.
    size_t LastAt(__int128 time) const
    {
        return zelmediatypes::PictureReachedAt(mStarts, time, Rate(), mClock.base.numerator,
                                               mClock.base.denominator);
    }
    zelmediatypes::TrackRate Rate() const
    {
        return {mClock.rate.timeScale, mClock.rate.sampleDuration};
    }

    int32_t mCount = 0;
    std::vector<int64_t> mStarts; ///< empty where frames count the pictures
    std::vector<int64_t> mTimes;  ///< the distinct times of mStarts
    FrameClock mClock;
    /// The track holds pictures elsewhere (zelmediatypes::HoldsPictures): each frame shows the
    /// latest begun within its reach, crowds or none.
    bool mHoldsPictures = false;
    /// The pictures that the decoder gives before the one before them (SetGivenFirst); empty
    /// where none is known.
    std::vector<uint8_t> mGivenFirst;
};

} // namespace LobrinServer
