/*
 * Evaluates five keyed curves at a frame and applies them as scale, rotation and pan, for the left
 * or the right eye. Until SetValueAtCurrentTime is first called, a new object leaves the transform
 * alone. Right-eye mirroring happens while the transform is built, or BakeMirrorFlags writes it
 * into the keys. SetTimeAndCentre and PlaceWidget share a flag that tells whether the widget is in
 * place.
 */
#include "engine/mask/framing/CUlPanAndScan.h"

#include "engine/mask/geometry/PlaneMath.h"

#include <numbers>

namespace {

// In the order of ECurve.
constexpr std::array<double, 5> kNeutralValues{1, 1, 0, 0, 0};

// A scale of 2 gives 0.5; one below the tolerance gives 1e9, which avoids a division by zero.
double MirroredScale(double scale)
{
    return scale < kGeometryTolerance ? 1e9 : 1 / scale;
}

template <class Map>
void MapKeyValues(CUlAnimation& curve, Map map)
{
    for (uint32_t key = 0; key < curve.GetKeyCount(); ++key)
        curve.SetKeyValue(key, map(curve.GetKey(key).mValue));
}

} // namespace

CUlPanAndScan::CUlPanAndScan(uint32_t frame)
    : CUlKeyedObject(kUnsetTime), mWidget(std::make_unique<CWidget>(*this))
{
    for (size_t curve = 0; curve < mCurves.size(); ++curve)
        mCurves[curve].SetAnimationKey(kNeutralValues[curve], frame);
    mCurves.ForAll(&CUlAnimation::SetInterpolation, CUlAnimation::EInterpolation::NonOvershoot);
}

CUlPanAndScan::CUlPanAndScan(const CUlPanAndScan& other) : CUlKeyedObject(kUnsetTime)
{
    CopyFrom(other);
}

void CUlPanAndScan::CopyFrom(const CUlPanAndScan& other)
{
    CUlKeyedObject::operator=(other);
    mOptions = other.mOptions;
    mUntouched = other.mUntouched;
    mCentre = other.mCentre;
    // The widget holds a reference to its owner, so a new one is built around this object.
    // References taken from GetWidget() earlier are invalid afterwards.
    mWidget = std::make_unique<CWidget>(*this, *other.mWidget);
}

CUlVector2 CUlPanAndScan::GetPan(double time) const
{
    return {mCurves[kPanX].EvaluateAnimation(time), mCurves[kPanY].EvaluateAnimation(time)};
}

double CUlPanAndScan::GetRadians(double time) const
{
    return mCurves[kRotation].EvaluateAnimation(time) / 180 * std::numbers::pi;
}

bool CUlPanAndScan::HasOnlyNeutralValues() const
{
    return !IsAnimated() &&
           std::ranges::equal(mCurves, kNeutralValues, [](const CUlAnimation& curve, double value) {
               return curve.GetKeyCount() &&
                      std::abs(curve.GetKey(0).mValue - value) <= kGeometryTolerance;
           });
}

void CUlPanAndScan::ApplyToTransform(CUl2DTransform& transform, int32_t frame, CUlPoint size,
                                     double panFactor, bool rightEye) const
{
    if (mUntouched)
        return;
    const auto scale = [&](ECurve curve) {
        const double value = mCurves[curve].EvaluateAnimation(frame);
        return rightEye && mOptions.mirrorRightEyeScale ? MirroredScale(value) : value;
    };
    // With a width of 1920, a pan of 10 percent is 10 * 19.2 = 192 pixels; mirrored, it is 96 for
    // the left eye and -96 for the right. panFactor counts only for a pan in pixels.
    const auto panUnit = [&](int32_t side, bool percent, bool mirrored) {
        return (percent ? side * 0.01 : panFactor) * (!mirrored ? 1 : rightEye ? -0.5 : 0.5);
    };
    transform.Scale({scale(kScaleX), scale(kScaleY)});
    transform.Rotate(GetRadians(frame) * (rightEye && mOptions.mirrorRightEyeRotation ? 1 : -1));
    transform.Translate(Scaled(
        GetPan(frame), {panUnit(size.x, mOptions.panXPercent, mOptions.mirrorRightEyePan),
                        -panUnit(size.y, mOptions.panYPercent, mOptions.mirrorRightEyePanV)}));
}

void CUlPanAndScan::SetValueAtCurrentTime(ECurve curve, double value)
{
    mUntouched = false;
    SetCurveValue(curve, value);
}

void CUlPanAndScan::ShiftKeys(double offset, bool skipDefault)
{
    if (!skipDefault || !mCurves.IsConstant())
        mCurves.ForAll(&CUlAnimation::ShiftTimes, offset);
}

void CUlPanAndScan::BakeMirrorFlags()
{
    // Each flag is cleared as it is read, so ApplyToTransform does not mirror the new values again
    // and a second call changes nothing.
    if (std::exchange(mOptions.mirrorRightEyePan, false))
        MapKeyValues(mCurves[kPanX], std::negate());
    if (std::exchange(mOptions.mirrorRightEyePanV, false))
        MapKeyValues(mCurves[kPanY], std::negate());
    if (std::exchange(mOptions.mirrorRightEyeRotation, false))
        MapKeyValues(mCurves[kRotation], std::negate());
    if (std::exchange(mOptions.mirrorRightEyeScale, false)) {
        MapKeyValues(mCurves[kScaleX], MirroredScale);
        MapKeyValues(mCurves[kScaleY], MirroredScale);
    }
}

void CUlPanAndScan::SetTimeAndCentre(double time, CUlVector2 centre)
{
    // This needs the old time and centre, so both are stored last. If the centre stays and the pan
    // goes from (0, 0) to (10, 5), the widget moves by (10, -5), because the pan points upward.
    if (std::exchange(mWidgetInPlace, false)) {
        // Before the first time is set, the widget stands for a pan of zero.
        const CUlVector2 before = mCurrentTime == kUnsetTime ? CUlVector2{} : GetPan(mCurrentTime);
        const CUlVector2 panned = Scaled(GetPan(time) - before, {1, -1});
        mWidget->SetPosition(mWidget->GetPosition() + (centre - mCentre) + panned,
                             GetRadians(time));
    }
    mCentre = centre;
    SetCurrentTime(time);
}

void CUlPanAndScan::PlaceWidget()
{
    // A widget that is in place is not moved, so repeated calls keep its position.
    if (!std::exchange(mWidgetInPlace, true))
        mWidget->SetPosition(mCentre, GetRadians(GetCurrentTime()));
}
