/*
 * Turns edits made with the widget into key values at the owner's current time. The owner's
 * constraints first narrow the movement, factors or angle, which are passed by reference, so the
 * caller sees what was really applied. Scaling and rotating work about the widget's position and
 * therefore change the pan as well. Positions are in image coordinates and the pan points upward,
 * so y changes sign between them.
 */
#include "engine/mask/framing/CUlPanAndScan.h"

#include "engine/mask/geometry/PlaneMath.h"

#include <numbers>

namespace {

using EPan = CUlPanAndScan::EPanConstraint;
using EScale = CUlPanAndScan::EScaleConstraint;

struct SAxes
{
    bool x, y;
};

SAxes FreeAxes(EPan constraint)
{
    return {constraint == EPan::Free || constraint == EPan::Horizontal,
            constraint == EPan::Free || constraint == EPan::Vertical};
}

// Uniform counts as free on both axes; Scale makes the two factors equal beforehand.
SAxes FreeAxes(EScale constraint)
{
    return {constraint != EScale::YOnly && constraint != EScale::Locked,
            constraint != EScale::XOnly && constraint != EScale::Locked};
}

} // namespace

CUlPanAndScan::CWidget::CWidget(CUlPanAndScan& owner)
    : CUlTransformationWidget(false, false, false), mOwner(owner)
{}

// The base copies the other widget's state, but the owner has to be the new one, or edits would go
// to the object copied from.
CUlPanAndScan::CWidget::CWidget(CUlPanAndScan& owner, const CWidget& other)
    : CUlTransformationWidget(other), mOwner(owner)
{}

// With the centre at (960, 540), a widget at (1000, 500) gives (40, 40).
CUlVector2 CUlPanAndScan::CWidget::GetPivot() const
{
    return Scaled(GetPosition() - mOwner.mCentre, {1, -1});
}

void CUlPanAndScan::CWidget::SetPan(CUlVector2 pan)
{
    mOwner.SetValueAtCurrentTime(kPanX, pan.x);
    mOwner.SetValueAtCurrentTime(kPanY, pan.y);
}

void CUlPanAndScan::CWidget::Translate(CUlVector2& delta, SEditFlags)
{
    const SAxes free = FreeAxes(mOwner.GetPanConstraint());
    delta = {free.x ? delta.x : 0, free.y ? delta.y : 0};
    // A locked pan gets no key. Otherwise both pan curves get one, even if only one axis may move.
    if (free.x || free.y)
        SetPan(mOwner.GetPan(mOwner.GetCurrentTime()) + Scaled(delta, {1, -1}));
}

void CUlPanAndScan::CWidget::Scale(CUlVector2& factors, SEditFlags)
{
    // The factor further from zero wins: (1.2, 1.5) becomes (1.5, 1.5).
    if (mOwner.GetScaleConstraint() == EScale::Uniform)
        factors.x = factors.y = std::abs(factors.y) > std::abs(factors.x) ? factors.y : factors.x;
    const SAxes free = FreeAxes(mOwner.GetScaleConstraint());
    factors = {free.x ? factors.x : 1, free.y ? factors.y : 1};
    // Keeps a constrained edit that changes nothing from adding keys. A locked scale always ends
    // here.
    if (!(free.x && free.y) && factors == CUlVector2{1, 1})
        return;

    // The pan's distance from the pivot is scaled along the widget's own axes.
    const CUlVector2 arm = mOwner.GetPan(mOwner.GetCurrentTime()) - GetPivot();
    // For an unrotated widget with pivot (40, 40), pan (0, 0) and factors (2, 1), the arm (-40,
    // -40) becomes (-80, -40), and the pan (-40, 0).
    const CUlVector2 scaled = Scaled(RotateVectorBack(arm, GetCosine(), GetSine()), factors);
    SetPan(GetPivot() + RotateVector(scaled, GetCosine(), GetSine()));
    mOwner.SetValueAtCurrentTime(kScaleX, mOwner.GetCurveValue(kScaleX) * factors.x);
    mOwner.SetValueAtCurrentTime(kScaleY, mOwner.GetCurveValue(kScaleY) * factors.y);
}

void CUlPanAndScan::CWidget::Rotate(double& radians, SEditFlags)
{
    if (mOwner.GetRotationConstraint() == ERotationConstraint::Locked) {
        radians = 0;
        return;
    }
    const CUlVector2 arm = mOwner.GetPan(mOwner.GetCurrentTime()) - GetPivot();
    // After half a turn about (40, 0), a pan of (0, 0) becomes (80, 0). The curve below is in
    // degrees, hence the conversion.
    SetPan(GetPivot() + RotateVector(arm, std::cos(radians), std::sin(radians)));
    mOwner.SetValueAtCurrentTime(kRotation, mOwner.GetCurveValue(kRotation) +
                                                radians * 180 / std::numbers::pi);
}

// True means that the operation is known here, even if a constraint kept the value as it was.
bool CUlPanAndScan::CWidget::ResetHandle(EOperation operation, bool resetX, bool resetY, SEditFlags)
{
    switch (operation) {
    case EOperation::ResetPosition:
        ResetPan(resetX, resetY);
        return true;
    case EOperation::ResetScale:
        ResetScale(resetX, resetY);
        return true;
    case EOperation::ResetRotation:
        if (mOwner.GetRotationConstraint() != ERotationConstraint::Locked) {
            mOwner.SetValueAtCurrentTime(kRotation, 0);
            ResetAngle();
        }
        return true;
    default:
        return false;
    }
}

void CUlPanAndScan::CWidget::ResetPan(bool resetX, bool resetY)
{
    const SAxes free = FreeAxes(mOwner.GetPanConstraint());
    const CUlVector2 toCentre = mOwner.mCentre - GetPosition();
    if (resetX && free.x) {
        mOwner.SetValueAtCurrentTime(kPanX, 0);
        // A pan of zero belongs to a widget at the centre, so the widget moves along with the
        // curve, one axis at a time.
        MoveBy({toCentre.x, 0});
    }
    if (resetY && free.y) {
        mOwner.SetValueAtCurrentTime(kPanY, 0);
        MoveBy({0, toCentre.y});
    }
}

void CUlPanAndScan::CWidget::ResetScale(bool resetX, bool resetY)
{
    const SAxes free = FreeAxes(mOwner.GetScaleConstraint());
    if (resetX && free.x)
        mOwner.SetValueAtCurrentTime(kScaleX, 1);
    if (resetY && free.y)
        mOwner.SetValueAtCurrentTime(kScaleY, 1);
}
