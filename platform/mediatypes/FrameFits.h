// How pictures lie about the frames of a rate: whether each begins near a frame of its own, how
// far a writer's clock scatters them, and whether some cover several frames. The readings of
// FrameTiming.h build on these fits.
#pragma once

#include "platform/mediatypes/FrameUnits.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

namespace zelmediatypes {

/// Of pictures crowded into the frame of the one before them, no more than one in this many.
constexpr size_t kCrowdedShare = 10;

namespace detail {

/// How far from its frame's time, before or after it, the picture furthest from it begins, in
/// units of 1 / (rate.timeScale * unitNumerator) of a unit (`perUnit` of them to a unit), where
/// each picture begins less than a quarter of a frame from the time of a frame of its own, later
/// than the frame of the picture before it, or, as a near duplicate that a writer stamped a unit
/// after it, where a unit is less than a quarter of a frame, in the same frame; -1 where they do
/// not. `starts` are the pictures'
/// times in units of `unitNumerator / unitDenominator` seconds, in the order shown; frame 0 is at
/// `origin`.
struct FramesFit
{
    __int128 furthest = -1;
    __int128 perUnit = 1;
};

constexpr FramesFit FitFrames(std::span<const int64_t> starts, int64_t origin, TrackRate rate,
                              int64_t unitNumerator, int64_t unitDenominator)
{
    const __int128 perUnit = __int128{rate.timeScale} * unitNumerator;
    if (rate.timeScale == 0 || rate.sampleDuration == 0) {
        return {-1, 1};
    }
    const __int128 frame = __int128{rate.sampleDuration} * unitDenominator;
    __int128 furthest = 0;
    __int128 previousFrame = 0;
    for (size_t index = 0; index < starts.size(); ++index) {
        const int64_t start = starts[index];
        const __int128 time = (__int128{start} - origin) * perUnit;
        // The nearest frame, rounded down from half a frame on; the floor of a negative quotient.
        const __int128 twice = 2 * time + frame;
        const __int128 nearest =
            twice >= 0 ? twice / (2 * frame) : -((-twice - 1) / (2 * frame)) - 1;
        const __int128 off = time - nearest * frame;
        furthest = std::max(furthest, off < 0 ? -off : off);
        const bool isNearDuplicate = index > 0 && nearest == previousFrame &&
                                     start - starts[index - 1] == 1 &&
                                     kQuartersOfAFrame * perUnit < frame;
        if ((index > 0 && nearest <= previousFrame && !isNearDuplicate) ||
            kQuartersOfAFrame * furthest >= frame) {
            return {-1, perUnit};
        }
        previousFrame = nearest;
    }
    return {furthest, perUnit};
}

/// A tenth of the pictures, and no fewer than this many, lie in each outer quarter of a jitter's
/// span; in a short track, which may leave a half of it without one by chance, one in
/// kShortTrackShare and no fewer than kAtEachEndOfAShortTrack, beside the first.
constexpr size_t kInOuterQuarter = 3;
constexpr size_t kAtEachEndOfAShortTrack = 2;
constexpr size_t kShortTrackShare = 20;
/// Pictures fewer than this say too little of how their times scatter.
constexpr size_t kPicturesToScatter = 2 * kInOuterQuarter;

/// How far before and after the time of frame n its picture n begins, in units of
/// 1 / (rate.timeScale * unitNumerator) of a unit (`perUnit` of them to a unit), where a writer
/// whose clock jitters put one picture in each frame: the pictures' offsets from their frames
/// scatter both ways over the whole track, a tenth of them or more in each outer quarter of
/// their span and some in each half of the track, and the earliest and the latest, rounded out to
/// whole units, are less than a frame apart, so that each picture is nearest a frame of its own
/// whatever the first one's offset. A lone late picture among regular ones, a picture held or one
/// sample short is no scatter: `fits` is false. `starts` are in the order shown, frame 0 at
/// `origin`; a first picture held covers `held` frames beyond its own.
struct ScatteredFit
{
    bool fits = false;
    __int128 early = 0;   ///< whole units
    __int128 late = 0;    ///< whole units
    __int128 lowest = 0;  ///< the earliest offset, in units of 1 / perUnit of a unit
    __int128 highest = 0; ///< the latest
    uint64_t frames = 0;  ///< the last picture's frame
};

/// The whole units, rounded up, of `off` units of 1 / `perUnit` of a unit, of either sign.
constexpr __int128 WholeUnitsUp(__int128 off, __int128 perUnit)
{
    return off >= 0 ? (off + perUnit - 1) / perUnit : -(-off / perUnit);
}

/// Pictures of a clock that mostly keeps time, beyond the middle half of their offsets' span, may
/// be as few as one in this many on either side.
constexpr size_t kOutlierShare = 100;
/// Fewer pictures say too little of which of them lie off, such as a first one cut short.
constexpr size_t kPicturesForOutliers = 100;
/// And no fewer than this many on either side in each half of the track.
constexpr size_t kOutliersInHalf = 1;
/// The halves of such a track differ in their mean offset by less than a span divided by this.
constexpr __int128 kEighthsOfASpan = 8;

/// Jittered pictures step from one offset to the next, on the mean, by at least the mean distance
/// of their offsets from the mean offset, as independent offsets of any spread do; pictures that
/// drift, or sit in runs at a few offsets, step by less than this share of it.
constexpr __int128 kStepsInSpreadNumerator = 2;
constexpr __int128 kStepsInSpreadDenominator = 3;

/// How many times the standard error of the difference a step between the mean offsets before
/// and after some picture must be to be one: far more than a clock's jitter leaves by chance.
constexpr double kErrorsOfAStep = 5;

/// Whether the offsets of `count` pictures step from one level to another at some picture, as a
/// true gap, or a picture that lasts longer than its frame, moves every later one: the difference
/// between the mean offsets before and after it is kErrorsOfAStep times its standard error, or
/// more, with the offsets' spread about the two means.
template <typename OffsetOf>
constexpr bool StepsAtSomePicture(OffsetOf&& offsetOf, size_t count)
{
    constexpr size_t kFewestOnASide = 2;
    if (count < 2 * kFewestOnASide + 1) {
        return false;
    }
    std::vector<double> sums{0};
    std::vector<double> squares{0};
    const double first = double(offsetOf(0));
    for (size_t index = 0; index < count; ++index) {
        const double offset = double(offsetOf(index)) - first;
        sums.push_back(sums.back() + offset);
        squares.push_back(squares.back() + offset * offset);
    }
    for (size_t before = kFewestOnASide; before + kFewestOnASide <= count; ++before) {
        const auto after = double(count - before);
        const auto ahead = double(before);
        const double sumAfter = sums[count] - sums[before];
        const double step = sums[before] / ahead - sumAfter / after;
        const double spread = squares[before] - sums[before] * sums[before] / ahead +
                              (squares[count] - squares[before]) - sumAfter * sumAfter / after;
        const double variance = spread / double(count - 2);
        if (step * step > kErrorsOfAStep * kErrorsOfAStep * variance * (1 / ahead + 1 / after)) {
            return true;
        }
    }
    return false;
}

/// Whether offsets from `lowest` to `highest`, `offsetOf(index)` for each of `count` pictures,
/// scatter as a clock that jitters scatters them, stepping from one picture to the next about as
/// far as they lie from their mean: a tenth of them or more in each outer quarter of their span,
/// and in each half of the track some in both; in a track of fewer than kPicturesForOutliers,
/// stepping at least as far as they lie from their mean, one in twenty or more, and two or more,
/// beside the first in each outer quarter, and in each half of
/// the track some in both halves of the span; or, where the clock
/// mostly keeps time and only a few pictures lie far off, or its jitter thins out towards both ends
/// (bell-shaped), one in a hundred or more in each outer quarter, some in each half of the track in
/// both, the middle of each half's offsets in the middle half of the span, and the halves' means
/// close together. Offsets that drift from one end to the other over the track are pictures that
/// truly last unequally long, or last as long at another rate, as do pictures of 25 a second, one
/// held, at the frames of 24; a lone late picture among regular ones, or a few late on one side of
/// them, which then sit at one end of the span, is no scatter either. Nor, in a track of fewer
/// than kPicturesForOutliers, are pictures that step less far than they lie from their mean, or
/// among which a true gap lies (StepsAtSomePicture), whatever their quarters hold: such as
/// pictures that drift about a lower rate and are caught up by a hold. Where
/// `isOneAtAnEndEnough`, a track of fewer than kPicturesForOutliers needs only one picture
/// beside the first in one of the outer quarters, so long as the other holds as many as ever: a
/// few pictures drawn from a clock's jitter leave a single one there by chance (ten of a jitter
/// of 0.4 frame, one held among B frames, about half the time, and fewer as they grow), and a lone
/// late picture still lies in the late half of the span in one half of the track alone.
template <typename OffsetOf>
constexpr bool IsScattered(OffsetOf&& offsetOf, size_t count, __int128 lowest, __int128 highest,
                           bool isOneAtAnEndEnough = false)
{
    const __int128 span = highest - lowest;
    const size_t half = count / 2;
    size_t low[2] = {};
    size_t high[2] = {};
    size_t early[2] = {};
    size_t late[2] = {};
    __int128 sum[2] = {};
    __int128 steps = 0;
    __int128 previous = 0;
    for (size_t index = 0; index < count; ++index) {
        const __int128 offset = offsetOf(index);
        low[index < half ? 0 : 1] += 4 * (offset - lowest) <= span ? 1 : 0;
        high[index < half ? 0 : 1] += 4 * (highest - offset) <= span ? 1 : 0;
        early[index < half ? 0 : 1] += 2 * (offset - lowest) < span ? 1 : 0;
        late[index < half ? 0 : 1] += 2 * (offset - lowest) > span ? 1 : 0;
        sum[index < half ? 0 : 1] += offset - lowest;
        steps += index == 0 ? 0 : offset < previous ? previous - offset : offset - previous;
        previous = offset;
    }
    // The sum of the offsets' distances from their mean, times the count.
    const auto total = __int128(count);
    __int128 spread = 0;
    for (size_t index = 0; index < count; ++index) {
        const __int128 apart = total * (offsetOf(index) - lowest) - (sum[0] + sum[1]);
        spread += apart < 0 ? -apart : apart;
    }
    if (count < 2 || kStepsInSpreadDenominator * steps * total <
                         kStepsInSpreadNumerator * (total - 1) * (spread / total)) {
        return false;
    }
    // Few pictures in runs at a few offsets, as pictures that truly last unequally long leave
    // them (a quarter, a half and three quarters into frames), or that drift and are caught up
    // by a hold, may step as far by chance: those of a clock that jitters step further than they
    // lie from their mean. Nor may a true gap among so few hide in their spread.
    if (count < kPicturesForOutliers &&
        (steps * total < (total - 1) * (spread / total) || StepsAtSomePicture(offsetOf, count))) {
        return false;
    }
    const size_t inTrack = std::max<size_t>(kInOuterQuarter, count / 10);
    const size_t inHalf = std::max<size_t>(1, half / 20);
    if (low[0] + low[1] >= inTrack && high[0] + high[1] >= inTrack &&
        std::min({low[0], low[1], high[0], high[1]}) >= inHalf) {
        return true;
    }
    if (count < kPicturesForOutliers) {
        // The first picture, at the origin, tells nothing of the scatter.
        const __int128 first = offsetOf(0);
        const size_t firstLow = 4 * (first - lowest) <= span ? 1 : 0;
        const size_t firstHigh = 4 * (highest - first) <= span ? 1 : 0;
        const size_t atEachEnd = std::max(kAtEachEndOfAShortTrack, count / kShortTrackShare);
        const size_t lowOwn = low[0] + low[1] - firstLow;
        const size_t highOwn = high[0] + high[1] - firstHigh;
        const size_t atOneEnd = isOneAtAnEndEnough ? 1 : atEachEnd;
        return std::max(lowOwn, highOwn) >= atEachEnd && std::min(lowOwn, highOwn) >= atOneEnd &&
               std::min({early[0], early[1], late[0], late[1]}) > 0;
    }
    const size_t fewInTrack = std::max<size_t>(2 * kOutliersInHalf, count / kOutlierShare);
    if (low[0] + low[1] < fewInTrack || high[0] + high[1] < fewInTrack ||
        std::min({low[0], low[1], high[0], high[1]}) < kOutliersInHalf) {
        return false;
    }
    // A drift puts most of one half's offsets nearer one end than the other half's: in each half,
    // fewer than half lie in either outer quarter, and the halves' mean offsets lie less than an
    // eighth of the span apart.
    const __int128 apart = sum[1] * __int128(half) - sum[0] * __int128(count - half);
    return 2 * low[0] < half && 2 * high[0] < half && 2 * low[1] < count - half &&
           2 * high[1] < count - half &&
           kEighthsOfASpan * (apart < 0 ? -apart : apart) <
               span * __int128(half) * __int128(count - half);
}

constexpr ScatteredFit FitScatteredFrames(std::span<const int64_t> starts, int64_t origin,
                                          TrackRate rate, int64_t unitNumerator,
                                          int64_t unitDenominator, uint64_t held = 0)
{
    if (rate.timeScale == 0 || rate.sampleDuration == 0 || starts.size() < kPicturesToScatter) {
        return {};
    }
    const __int128 perUnit = __int128{rate.timeScale} * unitNumerator;
    const __int128 frame = __int128{rate.sampleDuration} * unitDenominator;
    const auto offsetOf = [&](size_t index) {
        return (__int128{starts[index]} - origin) * perUnit -
               (__int128(index) + (index > 0 ? held : 0)) * frame;
    };
    __int128 lowest = offsetOf(0);
    __int128 highest = lowest;
    for (size_t index = 1; index < starts.size(); ++index) {
        const __int128 offset = offsetOf(index);
        lowest = std::min(lowest, offset);
        highest = std::max(highest, offset);
        if (highest - lowest >= frame) {
            return {};
        }
    }
    const auto wholeUnits = [&](__int128 off) {
        return off <= 0 ? __int128{0} : (off + perUnit - 1) / perUnit;
    };
    const __int128 early = wholeUnits(-lowest);
    const __int128 late = wholeUnits(highest);
    if ((early + late) * perUnit >= frame ||
        !IsScattered(offsetOf, starts.size(), lowest, highest)) {
        return {};
    }
    return {true, early, late, lowest, highest, uint64_t(starts.size() - 1 + held)};
}

/// The fewest pictures that tell a rate, and the most of a track too short to tell a clock's
/// jitter from pictures that truly last unequally long (IsScattered).
constexpr size_t kFewestPicturesOfARate = 3;
constexpr size_t kMostPicturesOfAShortTrack = kPicturesToScatter;

/// Whether picture n lies about frame n, one picture to each frame of `rate` counted from
/// `origin`, however the pictures lie about their frames: the earliest and the latest offset from
/// them, rounded out to whole units, lie less than a frame apart, so that each picture is nearest a
/// frame of its own whatever the first one's offset. A unit of a quarter frame or more tells where
/// in a frame each picture begins, and is no time scale for it.
constexpr ScatteredFit FitOnePictureToAFrame(std::span<const int64_t> starts, int64_t origin,
                                             TrackRate rate, int64_t unitNumerator,
                                             int64_t unitDenominator)
{
    if (rate.timeScale == 0 || rate.sampleDuration == 0 || starts.empty()) {
        return {};
    }
    const __int128 perUnit = __int128{rate.timeScale} * unitNumerator;
    const __int128 frame = __int128{rate.sampleDuration} * unitDenominator;
    if (kQuartersOfAFrame * perUnit >= frame) {
        return {};
    }
    __int128 lowest = 0;
    __int128 highest = 0;
    for (size_t index = 0; index < starts.size(); ++index) {
        const __int128 offset =
            (__int128{starts[index]} - origin) * perUnit - __int128(index) * frame;
        lowest = index == 0 ? offset : std::min(lowest, offset);
        highest = index == 0 ? offset : std::max(highest, offset);
        if (highest - lowest >= frame) {
            return {};
        }
    }
    const __int128 early = lowest >= 0 ? 0 : WholeUnitsUp(-lowest, perUnit);
    const __int128 late = highest <= 0 ? 0 : WholeUnitsUp(highest, perUnit);
    // A frame reaches a unit beyond its time, and a picture before it, all the same
    // (FrameReachUnits).
    if ((early + std::max<__int128>(late, 1)) * perUnit >= frame) {
        return {};
    }
    return {true, early, late, lowest, highest, uint64_t(starts.size() - 1)};
}

/// As FitOnePictureToAFrame, for a track of kFewestPicturesOfARate to kMostPicturesOfAShortTrack
/// pictures: whatever their times say of a clock, ffmpeg and players show each of so few as a frame
/// of its own, so picture n is at frame n wherever they lie so about the frames.
constexpr ScatteredFit FitFewPictures(std::span<const int64_t> starts, int64_t origin,
                                      TrackRate rate, int64_t unitNumerator,
                                      int64_t unitDenominator)
{
    if (starts.size() < kFewestPicturesOfARate || starts.size() > kMostPicturesOfAShortTrack) {
        return {};
    }
    return FitOnePictureToAFrame(starts, origin, rate, unitNumerator, unitDenominator);
}

/// Whether `count` offsets step from one picture to the next, on the mean, at least `numerator /
/// denominator` times as far as they lie from their mean offset, as a clock's jitter does and
/// runs at a few offsets, or a drift, do not.
template <typename OffsetOf>
constexpr bool StepsAsFarAsTheyLie(OffsetOf&& offsetOf, size_t count, __int128 numerator,
                                   __int128 denominator)
{
    const auto total = __int128(count);
    __int128 sum = 0;
    __int128 steps = 0;
    for (size_t index = 0; index < count; ++index) {
        sum += offsetOf(index);
        const __int128 step = index == 0 ? 0 : offsetOf(index) - offsetOf(index - 1);
        steps += step < 0 ? -step : step;
    }
    __int128 spread = 0;
    for (size_t index = 0; index < count; ++index) {
        const __int128 apart = total * offsetOf(index) - sum;
        spread += apart < 0 ? -apart : apart;
    }
    return denominator * steps * total * total >= numerator * (total - 1) * spread;
}

/// The most pictures of a track whose jitter so few cannot tell (IsScattered) that still have a
/// frame each where they lie one to a frame of its rate.
constexpr size_t kMostPicturesOfAJitteredTrack = 20;

/// As FitOnePictureToAFrame, for a whole track of more than kMostPicturesOfAShortTrack pictures
/// and no more than kMostPicturesOfAJitteredTrack that no rule of a clock's scatter reads, as
/// some of so few that jitter by nearly half a frame leave a quarter of their span nearly empty
/// by chance: picture n is at frame n where they lie one to a frame over three quarters of one or
/// more, step from one to the next at
/// least as far as they lie from their mean, as a clock's jitter does and runs at a few offsets
/// do not, and no true gap lies among them (StepsAtSomePicture).
constexpr ScatteredFit FitJitteredShortTrack(std::span<const int64_t> starts, int64_t origin,
                                             TrackRate rate, int64_t unitNumerator,
                                             int64_t unitDenominator)
{
    if (starts.size() <= kMostPicturesOfAShortTrack ||
        starts.size() > kMostPicturesOfAJitteredTrack) {
        return {};
    }
    const ScatteredFit fit =
        FitOnePictureToAFrame(starts, origin, rate, unitNumerator, unitDenominator);
    const __int128 perUnit = __int128{rate.timeScale} * unitNumerator;
    const __int128 frame = __int128{rate.sampleDuration} * unitDenominator;
    const auto offsetOf = [&](size_t index) {
        return (__int128{starts[index]} - origin) * perUnit - __int128(index) * frame;
    };
    // Only a jitter of nearly half a frame either way spans so much that its quarters lie
    // nearly empty by chance; a narrower one among so few may be a clock's few outliers beside a
    // true gap.
    if (!fit.fits || kQuartersOfAFrame * (fit.highest - fit.lowest) < 3 * frame ||
        StepsAtSomePicture(offsetOf, starts.size())) {
        return {};
    }
    return StepsAsFarAsTheyLie(offsetOf, starts.size(), 1, 1) ? fit : ScatteredFit{};
}

/// Fewer pictures, some held among them and jittered by a tenth of a frame or more, lie one to a
/// frame of a lower rate as often as a clock's jitter of nearly half a frame does.
constexpr size_t kFewestPicturesThatTellAHold = 9;
/// The finest parts of a frame on which a writer lays pictures of uneven durations.
constexpr int64_t kPartsOfAWritersFrame = 8;

/// As FitOnePictureToAFrame, for a whole track of kFewestPicturesThatTellAHold pictures to
/// kMostPicturesOfAJitteredTrack: however a clock jitters them, or whether a gap among so few
/// hides in their jitter, picture n is at frame n where they lie one to a frame within less than
/// a frame and step from one offset to the next about as far as they lie from their mean, as
/// ffprobe counts them and ffmpeg shows them. A picture held or dropped among them lies a frame
/// further on, which no jitter of less than half a frame hides; pictures that drift about a
/// lower rate and are caught up by it step less far.
constexpr ScatteredFit FitShortTrackOfPictures(std::span<const int64_t> starts, int64_t origin,
                                               TrackRate rate, int64_t unitNumerator,
                                               int64_t unitDenominator)
{
    if (starts.size() < kFewestPicturesThatTellAHold ||
        starts.size() > kMostPicturesOfAJitteredTrack) {
        return {};
    }
    const ScatteredFit fit =
        FitOnePictureToAFrame(starts, origin, rate, unitNumerator, unitDenominator);
    const __int128 perUnit = __int128{rate.timeScale} * unitNumerator;
    const __int128 frame = __int128{rate.sampleDuration} * unitDenominator;
    const auto offsetOf = [&](size_t index) {
        return (__int128{starts[index]} - origin) * perUnit - __int128(index) * frame;
    };
    // Nor where every picture begins on a whole part of a frame, an eighth or coarser: a writer
    // gave them uneven durations of such parts, as no clock's jitter lays them, and a held
    // picture covers the frames that it begins before.
    int64_t part = 0;
    for (const int64_t start : starts) {
        part = std::gcd(part, start - origin);
    }
    if (part != 0 && kPartsOfAWritersFrame * __int128{part} * perUnit >= frame) {
        return {};
    }
    if (!fit.fits || StepsAtSomePicture(offsetOf, starts.size())) {
        return {};
    }
    // Nor do most of them lie within a unit either way of one offset, as those of a clock that
    // mostly keeps time do beside a few far off, and those after a true gap.
    std::vector<__int128> offsets;
    for (size_t index = 0; index < starts.size(); ++index) {
        offsets.push_back(offsetOf(index));
    }
    std::sort(offsets.begin(), offsets.end());
    size_t together = 0;
    for (size_t low = 0, high = 0; high < offsets.size(); ++high) {
        while (offsets[high] - offsets[low] > 2 * perUnit) {
            ++low;
        }
        together = std::max(together, high - low + 1);
    }
    if (2 * together > offsets.size()) {
        return {};
    }
    return StepsAsFarAsTheyLie(offsetOf, starts.size(), kStepsInSpreadNumerator,
                               kStepsInSpreadDenominator)
               ? fit
               : ScatteredFit{};
}

/// How many splits of a frame's times, at the widest gaps between the pictures' offsets within a
/// frame, are tried; a wrong one puts two pictures in one frame almost at once.
constexpr size_t kSplitsToTry = 3;
/// The parts of a frame whose offsets are looked at together: a gap narrower than one, where the
/// offsets fill nearly the whole frame, is no scatter.
constexpr size_t kPartsOfAFrame = 64;
/// A picture crowded into the frame of the one before, in a short track, lies fewer than this
/// many pictures after one that stepped over a frame: the B frames delayed from the first of a
/// run on lie between, and H.264 and HEVC put no more than 16 between two pictures that others
/// refer to (encoders choose 2 to 4, or up to 16).
constexpr size_t kCrowdedAfterEmpty = 17;
/// The pictures that a hold among B frames may crowd in a whole track of a few
/// (kMostPicturesOfAJitteredTrack or fewer), where a tenth of them is fewer.
constexpr size_t kMostCrowdedOfAShortTrack = 2;
/// Fewer than one picture in this many covers several frames.
constexpr size_t kHeldShare = 10;
/// Where a section of a track is held, one picture in this many or more still covers one frame:
/// at a multiple of the rate, none does, however the pictures lie on its frames.
constexpr size_t kOneFrameShare = 3;
/// And those pictures last their frame, on the mean, to less than this share of a frame.
constexpr __int128 kSingleStepsShare = 10;
/// As FitScatteredFrames, where a picture may cover several whole frames, as one held or
/// followed by a dropped frame does: its successor begins near frame n + k. Which frame a picture
/// is at follows from where its offset lies within a frame: jittered times leave a gap of the
/// frame where none begins, and the picture that begins just after that gap is the earliest
/// about its frame, the one just before it the latest. Picture 0 is at frame 0, at `origin`, and
/// each later one at a later frame, or, where `mayCrowd`, a few, no more than one in
/// kCrowdedShare, at the frame of the one before, so long as the others scatter without them, in
/// a short track as in a long one, in a short one no more than kCrowdedAfterEmpty - 1 pictures
/// after one that stepped over a frame, one for each such step; a hold changes no offset, so the
/// discriminators of the scatter stay those of one picture to a frame. `frames` is the last
/// picture's frame. Where `mayHoldMany`, any share of the pictures may cover several frames, as
/// where a section of the track is held or a change of rate part way leaves them, so long as one in
/// kOneFrameShare or more covers a frame alone: at a multiple of the rate none does.
constexpr ScatteredFit FitHeldScatteredFrames(std::span<const int64_t> starts, int64_t origin,
                                              TrackRate rate, int64_t unitNumerator,
                                              int64_t unitDenominator, bool mayHoldMany = false,
                                              bool mayCrowd = false)
{
    if (rate.timeScale == 0 || rate.sampleDuration == 0 || starts.size() < kPicturesToScatter ||
        starts.front() != origin) {
        return {};
    }
    const __int128 perUnit = __int128{rate.timeScale} * unitNumerator;
    const __int128 frame = __int128{rate.sampleDuration} * unitDenominator;
    // Picture n is at frame n or later, less than a frame from it; and a picture that lasts two
    // frames or more covers several, as few do.
    const size_t most = mayHoldMany ? starts.size() : starts.size() / kHeldShare;
    // Of a rate already known, where a few may crowd, a first picture held has rules of its own
    // (FitScatteredFrames' `held`): its frames are no hold among the rest, and a track of fewer
    // than kHeldShare pictures, but enough to tell a hold, may hold one of them.
    const bool isFirstOwn =
        mayCrowd && !mayHoldMany && starts.size() >= kFewestPicturesThatTellAHold;
    const size_t mostHeld =
        isFirstOwn ? std::max<size_t>(1, (starts.size() - 1) / kHeldShare) : most;
    // Such a track may also leave a single picture in an outer quarter of its scatter
    // (IsScattered), where a unit is finer than a quarter of a frame: coarser units tell where in a
    // frame a picture begins, and no jitter.
    const bool isOneAtAnEndEnough = isFirstOwn && kQuartersOfAFrame * perUnit < frame;
    if ((__int128{starts.back()} - origin) * perUnit <= __int128(starts.size() - 2) * frame) {
        return {};
    }
    // Each picture's frame from the origin, rounded down, and its offset within it.
    const auto frameAndWithin = [&](size_t index) {
        const __int128 time = (__int128{starts[index]} - origin) * perUnit;
        const __int128 rest = time % frame;
        const __int128 at = rest < 0 ? rest + frame : rest;
        return std::pair{(time - at) / frame, at};
    };
    // The earliest and latest offset within each part of a frame.
    __int128 partLow[kPartsOfAFrame] = {};
    __int128 partHigh[kPartsOfAFrame] = {};
    bool isUsed[kPartsOfAFrame] = {};
    size_t used = 0;
    size_t lasting = 0;
    for (size_t index = 0; index < starts.size(); ++index) {
        const bool isLasting = index > (isFirstOwn ? 1 : 0) &&
                               (__int128{starts[index]} - starts[index - 1]) * perUnit >= 2 * frame;
        if (isLasting && ++lasting > most) {
            return {};
        }
        const __int128 at = frameAndWithin(index).second;
        const auto part = size_t(at * kPartsOfAFrame / frame);
        if (!isUsed[part]) {
            isUsed[part] = true;
            partLow[part] = partHigh[part] = at;
            if (++used == kPartsOfAFrame) {
                return {};
            }
        }
        partLow[part] = std::min(partLow[part], at);
        partHigh[part] = std::max(partHigh[part], at);
    }
    // The gaps between used parts, each as the offset before it and the one after it.
    struct Gap
    {
        __int128 size = -1, before = 0, after = 0;
    };
    Gap widest[kSplitsToTry] = {};
    size_t last = kPartsOfAFrame - 1;
    while (!isUsed[last]) {
        --last;
    }
    for (size_t part = 0; part < kPartsOfAFrame; ++part) {
        if (!isUsed[part]) {
            continue;
        }
        const __int128 after = partLow[part];
        const __int128 before = partHigh[last];
        Gap gap{after > before ? after - before : after + frame - before, before, after};
        last = part;
        for (Gap& kept : widest) {
            if (gap.size > kept.size) {
                std::swap(kept, gap);
            }
        }
    }
    for (const Gap& gap : widest) {
        if (gap.size <= 0) {
            break;
        }
        // Offsets at or beyond the gap's far end lie before the next frame, unless the gap spans
        // the frame's start, which is where picture 0 is.
        const bool isWithin = gap.after > gap.before;
        const auto offsetOf = [&](size_t index) {
            const __int128 at = frameAndWithin(index).second;
            return isWithin && at >= gap.after ? at - frame : at;
        };
        const __int128 lowest = isWithin ? gap.after - frame : gap.after;
        const __int128 highest = gap.before;
        const __int128 early = WholeUnitsUp(-lowest, perUnit);
        const __int128 late = WholeUnitsUp(highest, perUnit);
        if ((early + late) * perUnit >= frame) {
            continue;
        }
        __int128 previous = -1;
        // The latest picture that stepped over a frame and no crowded one has followed since,
        // or 0.
        size_t emptyAfter = 0;
        bool isRising = true;
        size_t held = 0;
        // Pictures in the frame of the one before them: where a remux delayed the pictures from
        // a packet on in decode order, a B frame decoded after it but shown before the picture
        // decoded before it comes to lie in that one's frame, within the jitter, the frame
        // before left empty. A few such say nothing against the scatter, so long as the others
        // scatter without them, by the stricter rules of a short track where it is one
        // (IsScattered): a picture moved onto a fixed fraction of the frame before, as a muxer
        // moves a decode time, is no jitter.
        std::vector<size_t> crowded;
        // How far the pictures that cover one frame step from their offsets, all together.
        __int128 singleSteps = 0;
        // Steps over a frame that are no hold: the first picture's, where it has rules of its
        // own, and the frame that each crowded picture's delayed B frame left empty.
        size_t notHeld = 0;
        const auto holds = [&] { return held - std::min(held, notHeld + crowded.size()); };
        for (size_t index = 0; index < starts.size() && isRising && holds() <= mostHeld; ++index) {
            const auto [down, within] = frameAndWithin(index);
            const __int128 at = down + (isWithin && within >= gap.after ? 1 : 0);
            // Not into the first picture's frame: a first picture cut short has rules of its own
            // (FirstPictureApart).
            // In a short track, whose few pictures may leave a narrow gap within a wide jitter by
            // chance, only a few pictures after one that stepped over a frame, the frame that the
            // delayed B frame left empty, each such step for one: a split at a gap within the
            // jitter crowds pictures before any frame is left empty, and leaves one after each.
            const bool isAfterEmpty = starts.size() >= kPicturesForOutliers ||
                                      (emptyAfter != 0 && index - emptyAfter < kCrowdedAfterEmpty);
            // A whole track too short for a tenth of its pictures to crowd still has a hold
            // among B frames, which crowds one picture for each B frame delayed past the one
            // shown after it: up to two, as pyramids of three delay.
            const size_t mostCrowded =
                isFirstOwn && starts.size() <= kMostPicturesOfAJitteredTrack
                    ? std::max<size_t>(kMostCrowdedOfAShortTrack, starts.size() / kCrowdedShare)
                    : starts.size() / kCrowdedShare;
            const bool isCrowded = index > 1 && at == previous && mayCrowd && isAfterEmpty &&
                                   crowded.size() < mostCrowded;
            if (isCrowded) {
                crowded.push_back(index);
                emptyAfter = 0;
            } else if (index > 0 && at > previous + 1) {
                emptyAfter = index;
            }
            isRising = index == 0 ? at == 0 : at > previous || isCrowded;
            held += index > 0 && at > previous + 1 ? 1 : 0;
            notHeld += index == 1 && at > previous + 1 && isFirstOwn ? 1 : 0;
            singleSteps +=
                index > 0 && at == previous + 1 ? offsetOf(index) - offsetOf(index - 1) : 0;
            previous = at;
        }
        // A hold changes no offset, so the pictures that cover one frame last one frame on the
        // mean, their steps telescoping within each run of them to less than a frame; at a rate
        // above theirs, regular pictures cover one frame or two and those that cover one last
        // longer (29.97's pictures last 1.6 frames of 47.952).
        const size_t singles = starts.size() - 1 - held - crowded.size();
        const bool isSingleAFrame =
            !mayHoldMany || kSingleStepsShare * (singleSteps < 0 ? -singleSteps : singleSteps) <
                                __int128(singles) * frame;
        // At a multiple of the rate, or where few units to a frame leave few offsets, most
        // pictures would cover several frames: a camera holds few. Nor does a clock that
        // jitters drift: pictures that truly last longer than the frames, caught up now and then
        // by one that covers two, step little from one offset to the next, and so do pictures in
        // runs apart, where the offsets of a clock that jitters, a few far off or many, step
        // about as far as they lie from their mean (IsScattered).
        const bool isFewHeld =
            mayHoldMany
                ? kOneFrameShare * (starts.size() - 1 - held) >= starts.size() - 1
                : holds() <= mostHeld && (isFirstOwn || kHeldShare * holds() < starts.size());
        // Those allowances are read at the widest gap alone: a split within the jitter crowds
        // pictures into frames of their own, which they leave empty, and fits them as far off.
        // Nor where the split leaves a picture half a frame or more after its frame's time, or
        // more than half a frame before it: such a picture is nearer the next frame or the one
        // before, and a wide jitter among a few pictures offers such a split at its widest gap.
        const bool isAllowed = held <= most && kHeldShare * held < starts.size() &&
                               kCrowdedShare * crowded.size() <= starts.size();
        const bool isNearest = 2 * early * perUnit <= frame && 2 * late * perUnit < frame;
        if (isFirstOwn && !isAllowed && (&gap != &widest[0] || !isNearest)) {
            continue;
        }
        // Only pictures held among the rest, beyond the first, leave so few to the jitter's ends
        // that one may do at one of them, and only where each picture stays nearest its own
        // frame: a split within a jitter of nearly half a frame either way fits a hold as well,
        // and such a track keeps the rules of a whole short track (FitJitteredShortTrack).
        const bool isHeldAmong = held > notHeld && isNearest;
        const auto isScatteredUncrowded = [&] {
            std::vector<size_t> uncrowded;
            for (size_t index = 0; index < starts.size(); ++index) {
                if (!std::binary_search(crowded.begin(), crowded.end(), index)) {
                    uncrowded.push_back(index);
                }
            }
            return IsScattered([&](size_t at) { return offsetOf(uncrowded[at]); }, uncrowded.size(),
                               lowest, highest, isOneAtAnEndEnough && isHeldAmong);
        };
        if (isRising && isFewHeld && isSingleAFrame &&
            IsScattered(offsetOf, starts.size(), lowest, highest,
                        isOneAtAnEndEnough && isHeldAmong) &&
            (crowded.empty() || isScatteredUncrowded())) {
            return {true, early, late, lowest, highest, uint64_t(previous)};
        }
    }
    return {};
}

/// The most changes between pictures of one frame and of two that a clock changing its rate in
/// sections makes, one in this many pictures: stills held for whole frames of a higher rate fall
/// about the frames of a lower one one frame and two in turn (4 and 5 frames of 30 about 10).
constexpr size_t kPicturesToARateChange = 10;

/// Where a clock halves its rate part way, or doubles it, jitter and all, each picture lies
/// nearest a frame of its own, less than half a frame less half a unit from it, a frame or two
/// after the one before, in sections of one frame to a picture and of two: at least one picture of
/// each, no more than one change between them in kPicturesToARateChange pictures, and more than
/// kMostPicturesOfAJitteredTrack of them, whose own rules read fewer. So few may cover a frame
/// alone, a sixth of 240 where the clock halves after 40, as no held section's scatter fits
/// (FitHeldScatteredFrames); at a whole multiple of the rate every picture covers several frames.
/// Picture 0 is at frame 0, at `origin`.
constexpr ScatteredFit FitClockInSections(std::span<const int64_t> starts, int64_t origin,
                                          TrackRate rate, int64_t unitNumerator,
                                          int64_t unitDenominator)
{
    if (rate.timeScale == 0 || rate.sampleDuration == 0 || unitNumerator <= 0 ||
        unitDenominator <= 0 || starts.size() <= kMostPicturesOfAJitteredTrack ||
        starts.front() != origin) {
        return {};
    }
    const __int128 perUnit = __int128{rate.timeScale} * unitNumerator;
    const __int128 frame = __int128{rate.sampleDuration} * unitDenominator;
    __int128 previous = 0;
    __int128 lowest = 0;
    __int128 highest = 0;
    size_t singles = 0;
    size_t doubles = 0;
    size_t changes = 0;
    __int128 lastStep = 0;
    for (size_t index = 1; index < starts.size(); ++index) {
        const __int128 time = (__int128{starts[index]} - origin) * perUnit;
        const __int128 nearest = time >= 0 ? (2 * time + frame) / (2 * frame) : -1;
        const __int128 off = time - nearest * frame;
        const __int128 step = nearest - previous;
        // Half a unit is the most that rounding a time to the time scale moves it: four tenths of
        // a frame of 60 at 600 are 4 units of 10, nearest its frame however they were rounded.
        if (2 * (off < 0 ? -off : off) + perUnit >= frame || step < 1 || step > 2) {
            return {};
        }
        lowest = std::min(lowest, off);
        highest = std::max(highest, off);
        (step == 1 ? singles : doubles) += 1;
        changes += lastStep != 0 && step != lastStep ? 1 : 0;
        lastStep = step;
        previous = nearest;
    }
    if (singles == 0 || doubles == 0 || kPicturesToARateChange * changes > starts.size()) {
        return {};
    }
    return {true,
            WholeUnitsUp(-lowest, perUnit),
            WholeUnitsUp(highest, perUnit),
            lowest,
            highest,
            uint64_t(previous)};
}

} // namespace detail

} // namespace zelmediatypes
