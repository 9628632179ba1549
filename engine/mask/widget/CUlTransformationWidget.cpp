/*
 * Turns pointer drags and typed operations into edits of an object, and keeps the amounts that
 * would take them back. BeginDrag fixes the handle and the starting point; each Drag then handles
 * only the step since the previous point. Drags and typed values meet in the Apply methods, which
 * call the derived class's virtual edit and update mState. Reset feeds the recorded inverses back
 * through the same virtual edits, unless the derived class does the reset itself. Scale and shear
 * are recorded along the widget's own axes, so the records are dropped when those axes turn
 * without the object.
 */
#include "engine/mask/widget/CUlTransformationWidget.h"

#include "engine/mask/geometry/PlaneMath.h"
#include "engine/settings/global/CUlGlobalSettings.h"
#include "engine/settings/storage/CUlStorageValidated.h"

#include <mutex>
#include <numbers>

namespace {

using std::numbers::pi;

// Smaller, zero and negative scale factors are refused, because RecordScale divides by the factor.
constexpr double kLeastFactor = 1e-5;
constexpr double kFeatherGain = 10;

bool IsNonZero(double value)
{
    return std::abs(value) > kGeometryTolerance;
}

/// A drag of that many image units as a shear or as an exponent of 2.
double Damped(double distance)
{
    // The 1 keeps the divisor above zero when the sensitivity is 0. With a damping of 100, a drag
    // of 101 units gives 1: a shear of 1, or a doubling for a typed scale.
    return distance / (CUlTransformationWidget::GetSensitivity() + 1);
}

} // namespace

CUlTransformationWidget::SPreferences CUlTransformationWidget::sPreferences;

CUlTransformationWidget::CUlTransformationWidget(bool rotateAlone, bool shearHandles,
                                                 bool featherHandles)
    : mState{rotateAlone, shearHandles, featherHandles}
{
    static std::once_flag once;
    std::call_once(once, ReadPreferences);
}

void CUlTransformationWidget::ReadPreferences()
{
    auto& settings = Kestrine::CUlGlobalSettings::Instance().GetUserSettings();
    // Scale and opacity fall back to the values in force, so ones set before the first widget
    // survive a missing setting. The sensitivity falls back to 0.5 and replaces an earlier one.
    SetWidgetScale(settings.GetDouble("Application.TransformationWidget.Scale", GetWidgetScale()));
    SetOpacity(float(settings.GetDouble("Application.TransformationWidget.Opacity", GetOpacity())));
    const double sensitivity =
        settings.GetDouble("Application.TransformationWidget.Sensitivity", 0.5);
    // A higher setting damps less: 0 gives 1000 image units, 0.5 gives 100 and 1 gives 10.
    SetSensitivity(std::pow(10, 3 - 2 * Saturate(sensitivity)));
}

double CUlTransformationWidget::GetCosine() const
{
    return std::cos(mState.angle);
}

double CUlTransformationWidget::GetSine() const
{
    return std::sin(mState.angle);
}

void CUlTransformationWidget::SetPosition(CUlVector2 position, double angle)
{
    if (IsNonZero(angle - mState.angle)) {
        ForgetScaleAndShear();
        mState.featherSum = 0;
    }
    // Compared before the position is overwritten. MoveBy leaves home alone, so an owner that
    // reports back the place the widget has just moved to does not change where a reset returns.
    if (IsNonZero(position.x - mState.position.x) || IsNonZero(position.y - mState.position.y))
        mState.home = position;
    mState.position = position;
    mState.angle = angle;
}

CUlVector2 CUlTransformationWidget::ToLocal(CUlVector2 point, CUlVector2 viewScale) const
{
    // From image units to screen pixels to widget units, then into the widget's axes. At view
    // scale 2 and widget scale 25, a point 50 image units above an unturned widget is at y = 4.
    const CUlVector2 turned = RotateVector(
        Scaled(point - mState.position, viewScale) / GetWidgetScale(), GetCosine(), GetSine());
    return {turned.x, -turned.y};
}

void CUlTransformationWidget::BeginDrag(CUlVector2 point, CUlVector2 viewScale)
{
    mActiveHandle = FindHandle(ToLocal(point, viewScale));
    mLastPoint = point;
}

bool CUlTransformationWidget::IsOverHandle(CUlVector2 point, CUlVector2 viewScale) const
{
    return FindHandle(ToLocal(point, viewScale)) != EHandle::None;
}

void CUlTransformationWidget::Drag(CUlVector2 point, bool widgetOnly, SEditFlags flags)
{
    if (!IsActive() && !widgetOnly && !flags.offKey)
        return;
    // The position is read before the edit moves it, so both ends of the step are relative to the
    // same pivot.
    DragFrom(mLastPoint - mState.position, point - mState.position, widgetOnly, flags);
    mLastPoint = point;
}

/// Both points are relative to the widget's position.
void CUlTransformationWidget::DragFrom(CUlVector2 from, CUlVector2 to, bool widgetOnly,
                                       SEditFlags flags)
{
    if (mActiveHandle == EHandle::Move)
        return ApplyMove(to - from, widgetOnly, flags);
    if (mActiveHandle == EHandle::Rotate)
        return ApplyRotation(
            std::remainder(std::atan2(to.x, to.y) - std::atan2(from.x, from.y), 2 * pi), widgetOnly,
            flags);
    if (widgetOnly)
        return;

    const auto axis = [this](double turn) {
        // Image y runs downward, so the sine is negated to make positive angles turn
        // counterclockwise on screen.
        return CUlVector2{std::cos(mState.angle + turn), -std::sin(mState.angle + turn)};
    };
    const CUlVector2 right = axis(0), diagonal = axis(pi / 4), up = axis(pi / 2);
    const auto ratio = [&](CUlVector2 along) {
        // The sensitivity offsets both distances, so a grab near the pivot does not explode the
        // factor: at 100, going from 50 to 100 gives 200 / 150, not 2. Far enough behind the pivot
        // the ratio turns negative, and ApplyScale ignores it.
        return (Dot(to, along) + GetSensitivity()) / (Dot(from, along) + GetSensitivity());
    };
    switch (mActiveHandle) {
    case EHandle::ScaleX:
        return ApplyScale({ratio(right), 1}, flags);
    case EHandle::ScaleY:
        return ApplyScale({1, ratio(up)}, flags);
    case EHandle::ScaleUniform:
        return ApplyScale({ratio(diagonal), ratio(diagonal)}, flags);
    case EHandle::Feather:
        return ApplyFeather(Dot(to - from, diagonal), flags);
    case EHandle::ShearX:
        return ApplyShear(Damped(Dot(to - from, right)), false, flags);
    case EHandle::ShearY:
        return ApplyShear(Damped(Dot(to - from, up)), true, flags);
    default:
        return;
    }
}

void CUlTransformationWidget::ApplyOperation(EOperation operation, CUlVector2 delta,
                                             bool widgetOnly, SEditFlags flags)
{
    if (!IsActive() && !widgetOnly && !flags.offKey)
        return;
    const bool movesWidget = operation == EOperation::Move || operation == EOperation::Rotate ||
                             operation == EOperation::ResetPosition ||
                             operation == EOperation::ResetRotation;
    if (widgetOnly && !movesWidget)
        return;

    switch (operation) {
    case EOperation::Move:
        return ApplyMove(delta, widgetOnly, flags);
    case EOperation::Scale:
        return ApplyScale({std::exp2(Damped(delta.x)), std::exp2(Damped(delta.y))}, flags);
    case EOperation::Shear: {
        // One axis is sheared at a time, the one with the larger delta; a tie goes to x.
        const bool alongY = std::abs(delta.x) < std::abs(delta.y);
        return ApplyShear(Damped(alongY ? delta.y : delta.x), alongY, flags);
    }
    case EOperation::Rotate:
        return ApplyRotation(delta.x * pi / 180, widgetOnly, flags);
    case EOperation::Feather:
        return ApplyFeather(delta.x, flags);
    case EOperation::ResetRotation:
    case EOperation::ResetFeather:
        return Reset(operation, true, true, widgetOnly, flags);
    case EOperation::ResetPosition:
    case EOperation::ResetScale:
    case EOperation::ResetShear:
        return Reset(operation, IsNonZero(delta.x), IsNonZero(delta.y), widgetOnly, flags);
    }
}

void CUlTransformationWidget::Reset(EOperation operation, bool x, bool y, bool widgetOnly,
                                    SEditFlags flags)
{
    const bool lacksHandle =
        (operation == EOperation::ResetShear && !mState.shearHandles) ||
        (operation == EOperation::ResetFeather && !mState.featherHandles) ||
        (operation == EOperation::ResetRotation && widgetOnly && !mState.rotateAlone);
    // ResetHandle comes last in the condition, so the derived class is asked only about a reset
    // that is possible and concerns the object.
    if ((!x && !y) || lacksHandle || (!widgetOnly && ResetHandle(operation, x, y, flags)))
        return;

    const auto pick = [=](CUlVector2 whenReset, CUlVector2 otherwise) {
        return CUlVector2{x ? whenReset.x : otherwise.x, y ? whenReset.y : otherwise.y};
    };
    if (operation == EOperation::ResetPosition) {
        const CUlVector2 home = pick(mState.home, mState.position);
        ApplyMove(home - mState.position, widgetOnly, flags);
        // Translate may have altered the delta; the widget still ends exactly at home.
        mState.position = home;
    } else if (operation == EOperation::ResetScale) {
        const CUlVector2 factors = pick(mState.scaleReset, {1, 1});
        CUlVector2 given = factors;
        Scale(given, flags);
        RecordScale(factors, x && y && !IsNonZero(factors.x - factors.y));
    } else if (operation == EOperation::ResetShear) {
        CUlVector2 amounts = pick(mState.shearReset, {});
        // Calls Shear directly, since ApplyShear would wipe the record of the other axis.
        Shear(amounts, flags);
        mState.shearReset = pick({}, mState.shearReset);
    } else if (operation == EOperation::ResetRotation) {
        ApplyRotation(-mState.angle, widgetOnly, flags);
        mState.angle = 0;
    } else {
        // The sum is already damped, so it must not pass through ApplyFeather, which would damp it
        // again.
        Feather(-mState.featherSum, flags);
        mState.featherSum = 0;
    }
}

void CUlTransformationWidget::ApplyMove(CUlVector2 delta, bool widgetOnly, SEditFlags flags)
{
    if (!widgetOnly)
        Translate(delta, flags);
    MoveBy(delta);
}

void CUlTransformationWidget::ApplyScale(CUlVector2 factors, SEditFlags flags)
{
    const auto usable = [](double factor) {
        // Comparing this way round also rejects NaN.
        return factor > kLeastFactor && std::isfinite(factor);
    };
    if (!usable(factors.x) || !usable(factors.y))
        return;
    // Scale may change its argument, so it gets a copy and the record keeps the factors asked for.
    CUlVector2 given = factors;
    Scale(given, flags);
    RecordScale(factors, !IsNonZero(factors.x - factors.y));
}

/// A feather survives only a uniform scale as something that can be taken back.
void CUlTransformationWidget::RecordScale(CUlVector2 factors, bool uniform)
{
    // After a doubling the reset factor is 0.5; resetting then records 0.5 / 0.5, which is 1
    // again.
    mState.scaleReset = {mState.scaleReset.x / factors.x, mState.scaleReset.y / factors.y};
    mState.shearReset = Scaled(mState.shearReset, factors);
    mState.featherSum *= uniform ? factors.x : 0;
}

void CUlTransformationWidget::ApplyShear(double amount, bool alongY, SEditFlags flags)
{
    if (!mState.shearHandles)
        return;
    const CUlVector2 axis = alongY ? CUlVector2{0, 1} : CUlVector2{1, 0};
    CUlVector2 amounts = axis * amount;
    // Keeps only the sheared axis. Shears of 0.2 and 0.1 along x leave -0.3 to undo; one of 0.5
    // along y then leaves just -0.5 along y. Recorded before Shear can change the amounts.
    mState.shearReset = Scaled(mState.shearReset, axis) - amounts;
    mState.featherSum = 0;
    Shear(amounts, flags);
}

void CUlTransformationWidget::ApplyRotation(double angle, bool widgetOnly, SEditFlags flags)
{
    if (!widgetOnly)
        Rotate(angle, flags);
    else if (mState.rotateAlone)
        ForgetScaleAndShear();
    else
        return;
    // Rotate takes the angle by reference, so the widget turns by what the object accepted.
    mState.angle += angle;
}

void CUlTransformationWidget::ApplyFeather(double distance, SEditFlags flags)
{
    if (!mState.featherHandles)
        return;
    const double amount = Damped(distance * kFeatherGain);
    Feather(amount, flags);
    mState.featherSum += amount;
    mState.shearReset = {};
}

void CUlTransformationWidget::ForgetScaleAndShear()
{
    mState.scaleReset = {1, 1};
    mState.shearReset = {};
}
