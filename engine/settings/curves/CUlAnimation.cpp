// Key search and evaluation.
#include "engine/settings/curves/CUlAnimation.h"

#include <cmath>

namespace {

using SKey = CUlAnimation::SKey;

// An end key whose outer slope is this steep asks for its value to be held.
constexpr double kVerticalSlope = 1e6;

// Each segment formula takes the position s, from 0 at key a to 1 at key b.

double Line(const SKey& a, const SKey& b, double s)
{
    return (1.0 - s) * a.mValue + s * b.mValue;
}

// What the spline adds to the straight line between two keys.
double SplineBend(const SKey& a, const SKey& b, double s)
{
    // The bend is zero at s = 0 and s = 1, so the curve still passes through both keys. On a cubic
    // curve mInSlope holds the second derivative: over a span of 2 with 6 at both keys, the middle
    // gets (-0.375 - 0.375) * 6 * 4 / 6 = -3.
    const double span = b.mTime - a.mTime;
    const double r = 1.0 - s;
    return ((r * r * r - r) * a.mInSlope + (s * s * s - s) * b.mInSlope) * (span * span / 6.0);
}

double Hermite(const SKey& a, const SKey& b, double s)
{
    const double span = b.mTime - a.mTime;
    const double s2 = s * s;
    const double s3 = s2 * s;
    // Slopes are per unit of time while s runs over the whole segment, hence the factor span. Only
    // the slopes facing the segment count: a's out slope and b's in slope.
    return (2.0 * s3 - 3.0 * s2 + 1.0) * a.mValue + (3.0 * s2 - 2.0 * s3) * b.mValue +
           (s3 - 2.0 * s2 + s) * a.mOutSlope * span + (s3 - s2) * b.mInSlope * span;
}

double WrapIntoPeriod(double distance, double period)
{
    // fmod keeps the sign of the distance, so a time before the first key needs one more period:
    // -3 with period 10 gives 7.
    const double rest = std::fmod(distance, period);
    return rest < 0.0 ? rest + period : rest;
}

double MirrorIntoPeriod(double distance, double period)
{
    // Odd periods run backwards: 12 with period 10 gives 10 - 2 = 8, and -3 gives 3. The remainder
    // is -1 for odd periods before the first key, so the test is against 0 and not 1.
    const bool backwards = std::fmod(std::trunc(distance / period), 2.0) != 0.0;
    const double rest = std::abs(std::fmod(distance, period));
    return backwards ? period - rest : rest;
}

} // namespace

CUlAnimation::CUlAnimation(EInterpolation interpolation, EExtrapolation extrapolation)
    : mInterpolation(interpolation), mExtrapolation(extrapolation)
{}

uint32_t CUlAnimation::FindKeyIndex(double time, std::span<const SKey> keys, ESearchMode mode)
{
    // Comparisons with NaN are false, so a search for it would have no meaningful result.
    if (keys.empty() || std::isnan(time))
        return kNoKey;
    if (mode == ESearchMode::FirstGreater && time == keys.back().mTime)
        return static_cast<uint32_t>(keys.size() - 1);
    return SearchSorted(keys, &SKey::mTime, time, mode);
}

uint32_t CUlAnimation::FindKey(double time, EFindMode mode) const
{
    switch (mode) {
    case EFindMode::AtOrBefore:
        return FindKeyIndex(time, mKeys, ESearchMode::LastNotGreater);
    case EFindMode::AtOrAfter:
        return FindKeyIndex(time, mKeys, ESearchMode::FirstNotLess);
    case EFindMode::Nearest: {
        const uint32_t before = FindKeyIndex(time, mKeys, ESearchMode::LastNotGreater);
        // The time lies before the first key or is NaN; both give key 0 unless the curve is empty.
        if (before == kNoKey)
            return mKeys.empty() ? kNoKey : 0;
        // The strict comparison settles ties: between keys at 0 and 10, time 5 gives the key at 0.
        const bool nextIsCloser = before + 1 < GetKeyCount() &&
                                  mKeys[before + 1].mTime - time < time - mKeys[before].mTime;
        return nextIsCloser ? before + 1 : before;
    }
    }
    return kNoKey;
}

double CUlAnimation::EvaluateAnimation(double time) const
{
    if (mKeys.empty())
        return 0.0;
    // One key makes a period of zero, by which the repeating rules would divide, so this case must
    // be settled before EvaluateOutside.
    if (mKeys.size() == 1)
        return mKeys.front().mValue;
    if (time < GetStartTime() || time > GetEndTime())
        return EvaluateOutside(time);
    return EvaluateInside(time, 0.0);
}

double CUlAnimation::EvaluateOutside(double time) const
{
    const SKey& first = mKeys.front();
    const SKey& last = mKeys.back();
    const double period = last.mTime - first.mTime;
    const double distance = time - first.mTime;
    const bool before = time < first.mTime;

    switch (mExtrapolation) {
    case EExtrapolation::Value:
        break;
    case EExtrapolation::Slope:
        // The outer slope, which no segment uses, is only a switch; the line continues the
        // tangent with which the curve meets the key.
        if (before && std::abs(first.mInSlope) < kVerticalSlope)
            return first.mValue + distance * first.mOutSlope;
        if (!before && std::abs(last.mOutSlope) < kVerticalSlope)
            return last.mValue + (time - last.mTime) * last.mInSlope;
        break;
    case EExtrapolation::Repeat:
        return EvaluateInside(first.mTime + WrapIntoPeriod(distance, period), 0.0);
    case EExtrapolation::Mirror:
        return EvaluateInside(first.mTime + MirrorIntoPeriod(distance, period), 0.0);
    case EExtrapolation::Offset:
        // The wrapped time and the floor must round the same way for periods to join. With linear
        // keys 0@0 and 5@10, time 23 reads 1.5 at time 3 and adds 2 * 5, giving 11.5; time -3
        // reads 3.5 at time 7 and adds -5, giving -1.5.
        return EvaluateInside(first.mTime + WrapIntoPeriod(distance, period),
                              std::floor(distance / period) * (last.mValue - first.mValue));
    }
    // Besides Value, this serves Slope when the outer slope reaches kVerticalSlope in size.
    return before ? first.mValue : last.mValue;
}

double CUlAnimation::EvaluateInside(double time, double offset) const
{
    const uint32_t index = FindKey(time, EFindMode::AtOrBefore);
    if (index == kNoKey) // the time is not a number
        return mKeys.front().mValue;

    // A held value gets no offset: stored looks animate that way.
    const SKey& from = mKeys[index];
    // The flag is read from the key that ends the segment. At the last key's time there is no such
    // key, and the first test keeps the index in range.
    if (index + 1 == GetKeyCount() || !mKeys[index + 1].mInterpolate ||
        mInterpolation == EInterpolation::Step)
        return from.mValue;

    const SKey& to = mKeys[index + 1];
    // The search puts the time at or after this key and before the next, so the divisor is
    // positive and s stays below 1.
    const double s = (time - from.mTime) / (to.mTime - from.mTime);
    // ComputeSpline leaves curves of fewer than three keys alone, so mInSlope may hold stale
    // numbers there. Two keys get the straight line, which is their natural spline.
    if (mInterpolation == EInterpolation::Cubic && mKeys.size() > 2)
        return Line(from, to, s) + offset + SplineBend(from, to, s);
    if (mInterpolation == EInterpolation::Linear || mInterpolation == EInterpolation::Cubic)
        return Line(from, to, s) + offset;
    return Hermite(from, to, s) + offset;
}
