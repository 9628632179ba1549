// The keyframe curve of one numeric parameter: keys in time order, a rule for the values between
// them and a rule for the values outside them. Masks, framing and gradings animate through it.
#pragma once

#include "engine/foundation/containers/ContainerSupport.h"
#include "engine/foundation/text/CUlString.h"
#include "engine/settings/curves/IUlTimeMapping.h"

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

/// Every edit brings the spline and the automatic slopes up to date at once, so evaluation only
/// reads and any number of threads may evaluate a curve that nobody edits.
/// Key indices must be below GetKeyCount().
class CUlAnimation
{
public:
    enum class EInterpolation
    {
        Linear,
        Step,
        Cubic,   // natural spline through all keys
        Hermite, // with the slopes that the user set
        // The remaining kinds are Hermite segments with automatic slopes.
        FiniteDiff,   // the mean of the neighbouring secants
        NonOvershoot, // ... clamped so that no segment overshoots
        KeepConst,    // ... but flat next to an equal value
        NonOverConst  // the same as NonOvershoot
    };

    enum class EExtrapolation
    {
        Value, // hold the end key's value
        Slope, // a straight line from the end key
        Repeat,
        Mirror,
        Offset // repeat, each period continuing where the previous one ended
    };

    enum class EFindMode
    {
        AtOrBefore = -1,
        Nearest = 0, // a tie gives the earlier key
        AtOrAfter = 1
    };

    struct SKey
    {
        double mValue = 0.0;
        double mTime = 0.0;
        double mInSlope = 0.0; // on a cubic curve: the spline's second derivative
        double mOutSlope = 0.0;
        /// Governs the segment that ends at this key: when clear, the previous value holds.
        bool mInterpolate = true;
    };

    static constexpr uint32_t kNoKey = kNoIndex;
    /// Keys closer than this are the same key.
    static constexpr double kTimeTolerance = 1e-9;
    /// The removal error of a key that has to stay.
    static constexpr double kKeepKey = std::numeric_limits<double>::max();

    CUlAnimation() = default;
    CUlAnimation(EInterpolation interpolation, EExtrapolation extrapolation);

    // Reading (CUlAnimation.cpp)

    /// An empty curve gives 0.
    double EvaluateAnimation(double time) const;

    EInterpolation GetInterpolation() const { return mInterpolation; }
    EExtrapolation GetExtrapolation() const { return mExtrapolation; }
    uint32_t GetKeyCount() const { return static_cast<uint32_t>(mKeys.size()); }
    uint32_t GetKeyCapacity() const { return static_cast<uint32_t>(mKeys.capacity()); }
    std::span<const SKey> GetKeys() const { return mKeys; }
    const SKey& GetKey(uint32_t index) const { return mKeys[index]; }
    double GetStartTime() const { return mKeys.empty() ? 0.0 : mKeys.front().mTime; }
    double GetEndTime() const { return mKeys.empty() ? 0.0 : mKeys.back().mTime; }

    /// Both searches give kNoKey when there is no such key.
    uint32_t FindKey(double time, EFindMode mode) const;
    /// At the time of the last key, FirstGreater gives that key.
    static uint32_t FindKeyIndex(double time, std::span<const SKey> keys, ESearchMode mode);

    // Editing (CUlAnimationEditing.cpp)

    /// Changes the key at that time or inserts one with zero slopes. Gives its index, or kNoKey
    /// when the time is not finite or memory has run out.
    uint32_t SetAnimationKey(double value, double time, bool interpolate = true);
    void SetKeyValue(uint32_t index, double value);
    void SetKeyFlag(uint32_t index, bool interpolate);
    /// Turns a curve with automatic slopes into a Hermite curve.
    void SetKeySlopes(uint32_t index, double inSlope, double outSlope);
    void SetInterpolation(EInterpolation interpolation);
    void DeleteKey(uint32_t index);
    /// Gives the key's new index. A key that already stands at that time is replaced.
    uint32_t MoveKey(uint32_t index, double time);
    /// False when memory has run out.
    bool AddKeys(const CUlAnimation& other);
    /// Makes room for one more key.
    bool GrowKeys();

    void ShiftTimes(double offset);
    void ScaleTimes(double origin, double factor);
    void RemapKeyTimes(const IUlTimeMapping& mapping, ETimeMapDirection direction);

    void RemoveAllKeys() { mKeys.clear(); }
    /// The new end key keeps the slopes that the user set, so that what is left of a Hermite curve
    /// keeps its shape; automatic slopes are worked out again, as reading the curve's text would.
    void RemoveKeysAfter(double time);
    void RemoveKeysBefore(double time);

    // Thinning (CUlAnimationThinning.cpp)

    /// By how much the curve would change without this key; kKeepKey for the first key.
    double KeyRemovalError(uint32_t index) const;
    /// One entry for each key: its removal error when it can go within the tolerance, else
    /// kKeepKey. With `onlyInterpolated`, keys that end a held segment stay.
    std::vector<double> FindRedundantKeys(double tolerance, bool onlyInterpolated) const;
    /// The same for curves that share their key times: a key goes from all of them or from none.
    static std::vector<double> FindRedundantKeysJointly(std::span<const CUlAnimation* const> curves,
                                                        double tolerance, bool onlyInterpolated);

    // Text forms (CUlAnimationText.cpp), for example "linear,value:0@0;1.5!@10"

    CUlString ToString() const;
    /// Replaces all keys and skips those that it can't read. Without a header the kinds stay.
    /// False only for a text with more than one ':'.
    bool FromString(const CUlString& text);
    /// For curves that share their kinds and key times: "linear,value:1,2@0;3,4@10".
    static CUlString CurvesToString(std::span<const CUlAnimation* const> curves);
    static bool CurvesFromString(const CUlString& text, std::span<CUlAnimation* const> curves);

private:
    double EvaluateOutside(double time) const;
    double EvaluateInside(double time, double offset) const;

    /// SetAnimationKey without solving the spline, for callers that set many keys.
    uint32_t PlaceKey(double value, double time, bool interpolate);

    // Derived data (CUlAnimationSlopes.cpp). Each does nothing on a curve of another kind.
    bool HasAutoSlopes() const { return mInterpolation >= EInterpolation::FiniteDiff; }
    void ComputeSpline();
    void ComputeAutoSlopes(uint32_t index);
    void ComputeAutoSlopesAround(uint32_t index);
    void ComputeAllSlopes();

    void ReadHeader(const CUlString& header);
    bool ReadKey(CUlString valueText, double time);
    template <class ReadValues>
    static bool ReadCurves(CUlString text, std::span<CUlAnimation* const> curves,
                           ReadValues readValues);

    std::vector<SKey> mKeys;
    EInterpolation mInterpolation = EInterpolation::FiniteDiff;
    EExtrapolation mExtrapolation = EExtrapolation::Value;
};
