// The operations that change a curve's keys.
#include "engine/settings/curves/CUlAnimation.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kKeyGrowthStep = 100;
constexpr double kSmallestTimeScale = 1e-9;

} // namespace

// Reserving ahead lets the following insert work without allocating. A reservation moves the keys,
// so spans and references from GetKeys and GetKey become invalid.
bool CUlAnimation::GrowKeys()
{
    return mKeys.size() < mKeys.capacity() ||
           TryToAllocate([this] { mKeys.reserve(mKeys.capacity() + kKeyGrowthStep); });
}

uint32_t CUlAnimation::PlaceKey(double value, double time, bool interpolate)
{
    // This must precede the search: NaN would find key 0 and fail the distance test below, so that
    // key would be overwritten.
    if (!std::isfinite(time))
        return kNoKey;

    uint32_t index = FindKey(time, EFindMode::Nearest);
    if (index == kNoKey || std::abs(time - mKeys[index].mTime) >= kTimeTolerance) {
        if (!GrowKeys())
            return kNoKey;
        // The nearest key can lie on either side. With keys at 0 and 10, time 3 finds index 0 and
        // steps to 1, while time 7 finds index 1 and goes in before it.
        if (index == kNoKey)
            index = 0;
        else if (time > mKeys[index].mTime)
            ++index;
        mKeys.insert(mKeys.begin() + index, SKey{.mTime = time});
    }
    mKeys[index].mValue = value;
    mKeys[index].mInterpolate = interpolate;
    // The neighbours' automatic slopes depend on this key too.
    ComputeAutoSlopesAround(index);
    return index;
}

uint32_t CUlAnimation::SetAnimationKey(double value, double time, bool interpolate)
{
    const uint32_t index = PlaceKey(value, time, interpolate);
    ComputeSpline();
    return index;
}

void CUlAnimation::SetKeyValue(uint32_t index, double value)
{
    mKeys[index].mValue = value;
    ComputeAutoSlopesAround(index);
    ComputeSpline();
}

// The spline is built from times and values alone, so a flag doesn't call for solving it again.
void CUlAnimation::SetKeyFlag(uint32_t index, bool interpolate)
{
    mKeys[index].mInterpolate = interpolate;
    ComputeAutoSlopesAround(index);
}

void CUlAnimation::SetKeySlopes(uint32_t index, double inSlope, double outSlope)
{
    // An automatic kind would overwrite these slopes at the next edit nearby.
    if (HasAutoSlopes())
        mInterpolation = EInterpolation::Hermite;
    mKeys[index].mInSlope = inSlope;
    mKeys[index].mOutSlope = outSlope;
    ComputeSpline();
}

void CUlAnimation::SetInterpolation(EInterpolation interpolation)
{
    if (interpolation == mInterpolation)
        return;
    mInterpolation = interpolation;
    // Going from an automatic kind to Hermite keeps the slopes last computed, and with them the
    // shape.
    ComputeAllSlopes();
}

void CUlAnimation::DeleteKey(uint32_t index)
{
    mKeys.erase(mKeys.begin() + index);
    // After the erase, index is the key that followed. At either end of the curve one of the two
    // indices names no key, 0 - 1 wrapping to a huge number, and is ignored.
    ComputeAutoSlopes(index);
    ComputeAutoSlopes(index - 1);
    ComputeSpline();
}

uint32_t CUlAnimation::MoveKey(uint32_t index, double time)
{
    // Testing before the deletion keeps the key when the time is unusable.
    if (!std::isfinite(time))
        return kNoKey;

    const SKey key = mKeys[index];
    DeleteKey(index);
    // The deletion has left a free place, so this can't run out of memory and the index is valid.
    const uint32_t moved = SetAnimationKey(key.mValue, time, key.mInterpolate);
    if (mInterpolation == EInterpolation::Hermite)
        SetKeySlopes(moved, key.mInSlope, key.mOutSlope);
    return moved;
}

bool CUlAnimation::AddKeys(const CUlAnimation& other)
{
    bool complete = true;
    // Keys within the time tolerance are overwritten, and a failed key doesn't stop the rest.
    for (const SKey& key : other.mKeys) {
        const uint32_t index = PlaceKey(key.mValue, key.mTime, key.mInterpolate);
        if (index == kNoKey)
            complete = false;
        else if (mInterpolation == EInterpolation::Hermite)
            SetKeySlopes(index, key.mInSlope, key.mOutSlope);
    }
    ComputeSpline();
    return complete;
}

void CUlAnimation::ShiftTimes(double offset)
{
    // Slopes and spline depend on time differences only, so nothing needs computing again.
    for (SKey& key : mKeys)
        key.mTime += offset;
}

void CUlAnimation::ScaleTimes(double origin, double factor)
{
    // A positive factor keeps the keys in order and the divisions below defined.
    factor = std::max(factor, kSmallestTimeScale);
    for (SKey& key : mKeys) {
        key.mTime = (key.mTime - origin) * factor + origin;
        // Stretching time by 2 turns a slope of 3 into 1.5. Second derivatives shrink by the
        // square of the factor, so a cubic curve is solved again below.
        key.mInSlope /= factor;
        key.mOutSlope /= factor;
    }
    ComputeSpline();
}

void CUlAnimation::RemapKeyTimes(const IUlTimeMapping& mapping, ETimeMapDirection direction)
{
    for (SKey& key : mKeys)
        key.mTime = mapping.Map(key.mTime, direction);
    ComputeAllSlopes();
}

void CUlAnimation::RemoveKeysAfter(double time)
{
    std::erase_if(mKeys, [time](const SKey& key) { return key.mTime > time + kTimeTolerance; });
    // If no key is left, the index wraps around and is ignored.
    ComputeAutoSlopes(GetKeyCount() - 1);
    ComputeSpline();
}

void CUlAnimation::RemoveKeysBefore(double time)
{
    std::erase_if(mKeys, [time](const SKey& key) { return key.mTime < time - kTimeTolerance; });
    ComputeAutoSlopes(0);
    ComputeSpline();
}
