// What pan and scan and the floating window have in common: a few curves that are keyed together,
// and edited at a current time. Such an object is its own undo record.
#pragma once

#include "engine/foundation/object/CUlKeyframeEditorInterface.h"
#include "engine/foundation/object/CUlUniqueObject.h"
#include "engine/mask/model/CUlKeyedCurves.h"

#include <optional>

template <class Derived, size_t kCurveCount>
class CUlKeyedObject : public CUlUniqueObject, public CUlKeyframeEditorInterface, public CUlUndoData
{
public:
    static constexpr double kUnsetTime = std::numeric_limits<double>::max();

    static uint32_t GetTypeID() { return ClassIdOf<Derived>(); }
    const CUlAnimation& GetCurve(size_t index) const { return mCurves.at(index); }

    void SetCurrentTime(double time) { mCurrentTime = time; }
    /// The time of the first key while none is set.
    double GetCurrentTime() const
    {
        return mCurrentTime == kUnsetTime ? mCurves.Lead().GetStartTime() : mCurrentTime;
    }
    bool HasKeyAtCurrentTime() const { return mCurves.GetKeyAt(GetCurrentTime()); }

    /// The time of the key whose values are held at the current time; none while they change.
    std::optional<double> GetHoldKeyTime() const
    {
        const CUlAnimation& lead = mCurves.Lead();
        const uint32_t key = lead.FindKey(GetCurrentTime(), CUlAnimation::EFindMode::AtOrBefore);
        if (key == CUlAnimation::kNoKey ||
            (key + 1 < lead.GetKeyCount() && lead.GetKey(key + 1).mInterpolate))
            return std::nullopt;
        return lead.GetKey(key).mTime;
    }

    /// Adds a key, or switches the one that is there between holding and interpolating.
    void ToggleKeyAtCurrentTime()
    {
        if (const CUlAnimation::SKey* key = mCurves.GetKeyAt(GetCurrentTime())) {
            mCurves.SetKeyFlagAt(key->mTime, !key->mInterpolate);
        } else {
            for (size_t curve = 0; curve < kCurveCount; ++curve)
                SetCurveValue(curve, GetCurveValue(curve));
        }
        TellListener();
    }

    void DeleteKeyAtCurrentTime()
    {
        if (!IsAnimated())
            return;
        DeleteKeyframe(GetCurrentTime());
        TellListener();
    }

    /// Leaves one key, at the first key's time.
    void CollapseToCurrentValues()
    {
        const double now = GetCurrentTime();
        const double first = mCurves.Lead().GetStartTime();
        for (CUlAnimation& curve : mCurves) {
            const double value = curve.EvaluateAnimation(now);
            curve.RemoveAllKeys();
            curve.SetAnimationKey(value, first);
        }
        TellListener();
    }

    bool IsAnimated() const override { return mCurves.Lead().GetKeyCount() > 1; }
    double GetFirstKeyframe() const override
    {
        return mCurves.Lead().GetKeyCount() ? mCurves.Lead().GetStartTime() : kUnsetTime;
    }
    /// The kind is 1 for a key that ends a hold, else 0.
    double GetNextKeyframe(double time, uint32_t* kind) const override
    {
        const CUlAnimation::SKey* key = mCurves.GetKeyAfter(time);
        if (key && kind)
            *kind = !key->mInterpolate;
        return key ? key->mTime : time - 1;
    }
    void DeleteKeyframe(double time) override { mCurves.DeleteKeyAt(time); }
    void MoveKeyframe(double from, double to) override { mCurves.MoveKeyAt(from, to); }

    CUlUndoData* GetUndoData() override
    {
        return Kestrine::MakeSharedRef<Derived>(static_cast<const Derived&>(*this)).Detach();
    }
    void RestoreUndoData(CUlUndoData* record) override
    {
        if (record && record->IsKindOf(GetTypeID()))
            static_cast<Derived&>(*this).CopyFrom(static_cast<const Derived&>(*record));
    }
    uint32_t GetMemorySize() const override
    {
        size_t bytes = sizeof(Derived);
        for (const CUlAnimation& curve : mCurves)
            bytes += sizeof(curve) + curve.GetKeyCapacity() * sizeof(CUlAnimation::SKey);
        return static_cast<uint32_t>(bytes);
    }

protected:
    explicit CUlKeyedObject(double currentTime) : mCurrentTime(currentTime)
    {
        AddClassId(GetTypeID());
    }

    double GetCurveValue(size_t curve) const
    {
        return mCurves[curve].EvaluateAnimation(GetCurrentTime());
    }
    /// Only this curve gets a key, if it has none at the current time.
    void SetCurveValue(size_t index, double value)
    {
        CUlAnimation& curve = mCurves.at(index);
        const CUlAnimation::SKey* key = Kestrine::KeyAt(curve, GetCurrentTime());
        curve.SetAnimationKey(value, GetCurrentTime(), !key || key->mInterpolate);
    }

    Kestrine::CUlKeyedCurves<kCurveCount> mCurves;
    double mCurrentTime;

private:
    void TellListener()
    {
        if (IUlChangeListener* listener = GetChangeListener())
            listener->OnChanged();
    }
};
