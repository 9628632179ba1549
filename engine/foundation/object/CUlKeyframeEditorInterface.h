// What a keyframe editor needs of an animated object. Times are in the caller's unit.
#pragma once

#include "engine/foundation/object/CUlUndoData.h"

/// Implemented by the editor.
class IUlChangeListener
{
public:
    virtual void OnChanged() = 0;

protected:
    ~IUlChangeListener() = default;
};

class CUlKeyframeEditorInterface : public CUlUndoableObject
{
public:
    /// A keyframe lies at a time when it is no further from it than this.
    static constexpr double kTimeTolerance = 1e-9;

    /// Whether there is more than one keyframe.
    virtual bool IsAnimated() const = 0;
    virtual double GetFirstKeyframe() const = 0;
    /// The time and kind of the first keyframe after `time`; less than `time` when there is none.
    virtual double GetNextKeyframe(double time, uint32_t* kind) const = 0;
    virtual void DeleteKeyframe(double time) = 0;
    virtual void MoveKeyframe(double from, double to) = 0;

    /// The listener is not owned.
    virtual void SetChangeListener(IUlChangeListener* listener) { mChangeListener = listener; }
    virtual IUlChangeListener* GetChangeListener() const { return mChangeListener; }
    virtual void NotifyChanged() {}

private:
    IUlChangeListener* mChangeListener = nullptr;
};
