// One point of a contour with its feather point. Each value exists twice: as it is at the contour's
// current time, and as a track of keys.
#pragma once

#include "engine/mask/model/CContour.h"
#include "engine/mask/model/CUlKeyedCurves.h"

namespace Kestrine {

/// A point of the inner or of the outer outline. Its Bezier control points lie at twice its
/// tangents.
struct SKnot
{
    CUlVector2 PreviousControl() const { return position + previous * 2; }
    CUlVector2 NextControl() const { return position + next * 2; }

    CUlVector2 position;
    CUlVector2 previous;
    CUlVector2 next;
};

class CUlShadingMask::CContour::CPointPair
{
public:
    /// A position or tangent has two tracks: x, named here, and then y.
    enum ETrack : size_t
    {
        kInner = 0,
        kInnerPrevious = 2,
        kInnerNext = 4,
        kOuter = 6,
        kOuterPrevious = 8,
        kOuterNext = 10,
        kFalloffWeight = 12,
        kFalloffExponent,
        kDetached, ///< the first of the flags, which interpolate linearly between 0 and 1
        kSpline,
        kSmooth,
        kTrackCount
    };

    /// The tangent handle that is being dragged.
    struct SHandle
    {
        bool inner;
        bool next;
    };

    /// A corner without feather, with one key.
    CPointPair(CUlVector2 position, double time);

    void Evaluate(double time);
    /// Writes every current value as a key. A key that is there keeps its interpolation.
    void SetKeys(double time);
    void ClearKeys();
    void DeleteKeyAt(double time) { mTracks.DeleteKeyAt(time); }
    void MoveKeyAt(double from, double to) { mTracks.MoveKeyAt(from, to); }
    void MergeKeys(const CPointPair& other);
    void CopyKeysAt(const CPointPair& source, double sourceTime, double targetTime,
                    bool interpolate);
    void RemoveKeysAfter(double time) { mTracks.ForAll(&CUlAnimation::RemoveKeysAfter, time); }
    void RemoveKeysBefore(double time) { mTracks.ForAll(&CUlAnimation::RemoveKeysBefore, time); }
    /// Drops the keys after `time`; a point whose keys all come later is keyed there first, with
    /// its current values, so that it keeps a shape.
    void EndKeysAt(double time);
    void SetKeyInterpolation(double time, bool flag)
    {
        mTracks.SetKeyFlagAt(time, flag, kDetached);
    }
    void ShiftKeys(double offset, bool skipConstant);
    void RemapKeys(const IUlTimeMapping& mapping, ETimeMapDirection direction, bool skipConstant);

    /// Whether the key at that time interpolates; nothing when there is none.
    std::optional<bool> GetKeyFlagAt(double time) const;
    /// Without keys, DBL_MAX and -DBL_MAX.
    double GetFirstKeyTime(uint32_t* kind = nullptr) const;
    double GetLastKeyTime() const;
    std::optional<double> GetNextKeyTime(double time, uint32_t* kind = nullptr) const;

    bool IsAnySelected() const { return mSelected || mOuterSelected; }
    bool IsIncluded(bool selectedOnly) const { return !selectedOnly || IsAnySelected(); }
    bool IsEditable(SEditFlags flags) const
    {
        return (mOnKey || flags.offKey) && IsIncluded(flags.selectedOnly);
    }
    uint32_t GetMemorySize() const;

    /// The current values in the order of the tracks.
    std::array<double, kTrackCount> GetValues() const;

    SKnot mInner;
    SKnot mOuter; ///< equal to the inner one unless detached
    double mFalloffWeight = 0.5;
    double mFalloffExponent = 1.0;
    bool mDetached = false;
    bool mSpline = false; ///< otherwise the tangents are zero
    bool mSmooth = false; ///< the two tangents lie on one line
    bool mSelected = false;
    bool mOuterSelected = false;
    bool mOnKey = true;
    /// Kept in the point, so that it cannot outlive it.
    std::optional<SHandle> mActiveHandle;
    CUlKeyedCurves<kTrackCount> mTracks;
};

using CContour = CUlShadingMask::CContour;
using CPointPair = CContour::CPointPair;

} // namespace Kestrine
