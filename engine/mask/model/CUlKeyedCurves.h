// Curves that are keyed together: the tracks of a mask point, of a pan and scan, or of a floating
// window. The first curve leads: its keys are the keys of the group. The others may have keys at
// other times, so every operation finds a key by its time in each curve.
#pragma once

#include "engine/settings/curves/CUlAnimation.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Kestrine {

inline bool IsSameTime(double a, double b)
{
    return std::abs(a - b) <= CUlAnimation::kTimeTolerance;
}

/// The index of the key at that time, or CUlAnimation::kNoKey.
inline uint32_t KeyIndexAt(const CUlAnimation& curve, double time)
{
    const uint32_t index = curve.FindKey(time, CUlAnimation::EFindMode::Nearest);
    const bool found = index != CUlAnimation::kNoKey && IsSameTime(curve.GetKey(index).mTime, time);
    return found ? index : CUlAnimation::kNoKey;
}

/// The key at that time, or null.
inline const CUlAnimation::SKey* KeyAt(const CUlAnimation& curve, double time)
{
    const uint32_t index = KeyIndexAt(curve, time);
    return index == CUlAnimation::kNoKey ? nullptr : &curve.GetKey(index);
}

template <size_t N>
struct CUlKeyedCurves : std::array<CUlAnimation, N>
{
    using SKey = CUlAnimation::SKey;

    const CUlAnimation& Lead() const { return this->front(); }
    const SKey* GetKeyAt(double time) const { return KeyAt(Lead(), time); }

    /// The first key later than `time`, or null.
    const SKey* GetKeyAfter(double time) const
    {
        const auto keys = Lead().GetKeys();
        const auto key = std::partition_point(keys.begin(), keys.end(), [time](const SKey& k) {
            return k.mTime <= time || IsSameTime(k.mTime, time);
        });
        return key == keys.end() ? nullptr : &*key;
    }

    /// Calls edit(curve, index) for each of the first `count` curves that has a key at that time,
    /// provided that the group has one.
    template <class Edit>
    void EditKeyAt(double time, Edit edit, size_t count = N)
    {
        if (!GetKeyAt(time))
            return;
        for (CUlAnimation& curve : std::span(this->data(), count)) {
            if (const uint32_t index = KeyIndexAt(curve, time); index != CUlAnimation::kNoKey)
                edit(curve, index);
        }
    }

    /// No curve loses its last key.
    void DeleteKeyAt(double time)
    {
        if (Lead().GetKeyCount() < 2)
            return;
        EditKeyAt(time, [](CUlAnimation& curve, uint32_t index) {
            if (curve.GetKeyCount() > 1)
                curve.DeleteKey(index);
        });
    }

    void MoveKeyAt(double from, double to)
    {
        EditKeyAt(from, [to](CUlAnimation& curve, uint32_t index) { curve.MoveKey(index, to); });
    }

    void SetKeyFlagAt(double time, bool interpolate, size_t count = N)
    {
        EditKeyAt(
            time,
            [=](CUlAnimation& curve, uint32_t index) { curve.SetKeyFlag(index, interpolate); },
            count);
    }

    /// Whether the group was never animated: it has no key, or only one at time 0.
    bool IsConstant() const
    {
        return Lead().GetKeyCount() <= 1 && IsSameTime(Lead().GetStartTime(), 0);
    }

    /// Calls a member of CUlAnimation on every curve.
    template <class Member, class... Arguments>
    void ForAll(Member member, const Arguments&... arguments)
    {
        for (CUlAnimation& curve : *this)
            (curve.*member)(arguments...);
    }
};

} // namespace Kestrine
