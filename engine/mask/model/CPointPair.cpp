/*
 * Keeps a mask point's current values and its keyed tracks in step. Evaluate reads the tracks at a
 * time into the values, and SetKeys goes the other way, writing the result of GetValues as one
 * key. Most other key operations change the tracks alone, so the values follow only at the next
 * Evaluate. The first track decides whether the point has a key at a time, although another track
 * may lack one there.
 */
#include "engine/mask/model/CPointPair.h"

#include "engine/mask/geometry/PlaneMath.h"

namespace Kestrine {
namespace {

double Report(const CUlAnimation::SKey& key, uint32_t* kind)
{
    if (kind)
        *kind = key.mInterpolate ? kInterpolatedKey : kHeldKey;
    return key.mTime;
}

} // namespace

CPointPair::CPointPair(CUlVector2 position, double time) : mInner{position}, mOuter{position}
{
    const auto values = GetValues();
    for (size_t track = 0; track < kTrackCount; ++track) {
        using enum CUlAnimation::EInterpolation;
        const bool isFlag = track >= kDetached;
        mTracks[track].SetAnimationKey(values[track], time, isFlag);
        mTracks[track].SetInterpolation(isFlag ? Linear : KeepConst);
    }
}

std::array<double, CPointPair::kTrackCount> CPointPair::GetValues() const
{
    // The order must be that of ETrack, because the constructor and SetKeys pair entry n with
    // track n. Flags become 0 or 1.
    return {mInner.position.x, mInner.position.y, mInner.previous.x, mInner.previous.y,
            mInner.next.x,     mInner.next.y,     mOuter.position.x, mOuter.position.y,
            mOuter.previous.x, mOuter.previous.y, mOuter.next.x,     mOuter.next.y,
            mFalloffWeight,    mFalloffExponent,  double(mDetached), double(mSpline),
            double(mSmooth)};
}

void CPointPair::Evaluate(double time)
{
    const auto value = [&](size_t track) { return mTracks[track].EvaluateAnimation(time); };
    const auto pair = [&](size_t x) { return CUlVector2{value(x), value(x + 1)}; };

    // Between two keys that differ, a point is detached and curved, but not smooth.
    mDetached = value(kDetached) > kGeometryTolerance;
    mSpline = value(kSpline) > kGeometryTolerance;
    // Halfway between a key of 0 and a key of 1 a flag track gives 0.5, which is enough for the
    // other two flags but not for this one.
    mSmooth = value(kSmooth) > 1 - kGeometryTolerance;
    mFalloffWeight = Saturate(value(kFalloffWeight));
    mFalloffExponent = Saturate(value(kFalloffExponent));
    mInner = {pair(kInner), pair(kInnerPrevious), pair(kInnerNext)};
    // The outer tracks are ignored while the point is not detached, and a later SetKeys then
    // writes the inner values into them.
    mOuter = mDetached ? SKnot{pair(kOuter), pair(kOuterPrevious), pair(kOuterNext)} : mInner;
    mOnKey = mTracks.GetKeyAt(time) != nullptr;
}

void CPointPair::SetKeys(double time)
{
    // Read before the loop, which would itself create the key. A new key interpolates.
    const bool interpolate = GetKeyFlagAt(time).value_or(true);
    const auto values = GetValues();
    for (size_t track = 0; track < kTrackCount; ++track)
        mTracks[track].SetAnimationKey(values[track], time, interpolate || track >= kDetached);
    mOnKey = true;
}

void CPointPair::ClearKeys()
{
    mTracks.ForAll(&CUlAnimation::RemoveAllKeys);
    mOnKey = false;
}

void CPointPair::MergeKeys(const CPointPair& other)
{
    for (size_t track = 0; track < kTrackCount; ++track)
        mTracks[track].AddKeys(other.mTracks[track]);
}

void CPointPair::CopyKeysAt(const CPointPair& source, double sourceTime, double targetTime,
                            bool interpolate)
{
    const std::optional<bool> flag = source.GetKeyFlagAt(sourceTime);
    if (!flag)
        return;
    for (size_t track = 0; track < kTrackCount; ++track) {
        const CUlAnimation& from = source.mTracks[track];
        const CUlAnimation::SKey* key = KeyAt(from, sourceTime);
        // A track without a key of its own there contributes the value of its curve, with the flag
        // of the first track's key.
        mTracks[track].SetAnimationKey(key ? key->mValue : from.EvaluateAnimation(sourceTime),
                                       targetTime,
                                       interpolate || (key ? key->mInterpolate : *flag));
    }
}

void CPointPair::EndKeysAt(double time)
{
    // A point without keys reports DBL_MAX and so gets a key too. With keys at 5 and 8 and a time
    // of 3, a key is written at 3 and the other two are then dropped.
    if (GetFirstKeyTime() > time)
        SetKeys(time);
    RemoveKeysAfter(time);
}

void CPointPair::ShiftKeys(double offset, bool skipConstant)
{
    if (!skipConstant || !mTracks.IsConstant())
        mTracks.ForAll(&CUlAnimation::ShiftTimes, offset);
}

void CPointPair::RemapKeys(const IUlTimeMapping& mapping, ETimeMapDirection direction,
                           bool skipConstant)
{
    if (!skipConstant || !mTracks.IsConstant())
        mTracks.ForAll(&CUlAnimation::RemapKeyTimes, mapping, direction);
}

std::optional<bool> CPointPair::GetKeyFlagAt(double time) const
{
    const CUlAnimation::SKey* key = mTracks.GetKeyAt(time);
    return key ? std::optional(key->mInterpolate) : std::nullopt;
}

double CPointPair::GetFirstKeyTime(uint32_t* kind) const
{
    return mTracks.Lead().GetKeyCount() > 0 ? Report(mTracks.Lead().GetKey(0), kind) : DBL_MAX;
}

double CPointPair::GetLastKeyTime() const
{
    return mTracks.Lead().GetKeyCount() > 0 ? mTracks.Lead().GetEndTime() : -DBL_MAX;
}

std::optional<double> CPointPair::GetNextKeyTime(double time, uint32_t* kind) const
{
    // A key within the time tolerance counts as being at that time and is passed over, so stepping
    // from key to key advances.
    const CUlAnimation::SKey* key = mTracks.GetKeyAfter(time);
    return key ? std::optional(Report(*key, kind)) : std::nullopt;
}

uint32_t CPointPair::GetMemorySize() const
{
    // Nominal sizes, here and in the contour: an undo budget must not depend on the build.
    constexpr uint32_t kPointBytes = 840, kTrackBytes = 40, kKeyBytes = 64;
    uint32_t bytes = kPointBytes;
    // The reserved capacity counts, not the keys in use: room for one key in each of the 17 tracks
    // gives 840 + 17 * (40 + 64) = 2608.
    for (const CUlAnimation& track : mTracks)
        bytes += kTrackBytes + kKeyBytes * track.GetKeyCapacity();
    return bytes;
}

} // namespace Kestrine
