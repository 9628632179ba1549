/*
 * Moves, turns, scales and shears the points of a contour, and drags single tangents. The
 * whole-point edits differ only in the linear function, centre and shift that they hand to
 * TransformPoints, which picks the points, keeps inner and outer knots in step and commits them.
 * The widget forwards its gestures to the contour, with its own position as the centre and its own
 * angle as the axes.
 */
#include "engine/mask/geometry/PlaneMath.h"
#include "engine/mask/model/CPointPair.h"

namespace Kestrine {

/// Maps tangents by `linear`, and positions by the same about the centre and then by the shift.
/// Tells whether anything moved.
bool CContour::TransformPoints(const std::function<CUlVector2(CUlVector2)>& linear,
                               CUlVector2 centre, CUlVector2 shift, SEditFlags flags)
{
    // Tangents are offsets, so centre and shift must not touch them. Doubling about (10, 0) takes
    // a position of (15, 0) to (20, 0), and a tangent of (5, 0) to (10, 0).
    const auto transform = [&](const SKnot& knot) {
        return SKnot{centre + linear(knot.position - centre) + shift, linear(knot.previous),
                     linear(knot.next)};
    };
    bool moved = false;
    for (CPointPair& point : Points()) {
        if (!point.IsEditable(flags))
            continue;
        // When the selection does not include the inner knot, that knot stays, and the point is
        // detached so that the outer one can leave it. This has to come before the test of
        // mDetached below.
        if (point.mSelected || !flags.selectedOnly)
            point.mInner = transform(point.mInner);
        else
            point.mDetached = true;

        if (!point.mDetached)
            point.mOuter = point.mInner;
        else if (point.mOuterSelected || !flags.selectedOnly)
            point.mOuter = transform(point.mOuter);
        Commit(point);
        moved = true;
    }
    if (flags.offKey)
        NotifyChangeListener();
    return moved;
}

void CContour::Translate(CUlVector2 delta, SEditFlags flags)
{
    TransformPoints(std::identity{}, {}, delta, flags);
}

void CContour::TranslateSelection(CUlVector2 delta, bool offKey)
{
    // The widget follows only if some point was editable, or it would drift away from the points.
    if (TransformPoints(std::identity{}, {}, delta, {.selectedOnly = true, .offKey = offKey}))
        mWidget.MoveBy(delta);
}

void CContour::Rotate(double angle, CUlVector2 centre, SEditFlags flags)
{
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    TransformPoints([=](CUlVector2 v) { return RotateVectorBack(v, cosine, sine); }, centre, {},
                    flags);
}

void CContour::Scale(CUlVector2 factors, CUlVector2 centre, double cosine, double sine,
                     SEditFlags flags)
{
    // Turns the vector into the axes, scales it there and turns it back. With axes at 90 degrees,
    // factors of (2, 1) stretch along y: (0, 3) becomes (0, 6).
    const auto scale = [=](CUlVector2 v) {
        return RotateVectorBack(Scaled(RotateVector(v, cosine, sine), factors), cosine, sine);
    };
    TransformPoints(scale, centre, {}, flags);
}

void CContour::Shear(CUlVector2 factors, CUlVector2 centre, double cosine, double sine,
                     SEditFlags flags)
{
    const auto shear = [=](CUlVector2 v) {
        const CUlVector2 local = RotateVector(v, cosine, sine);
        // Both components add a share of the other's old value. Without rotation, (2, 3) with
        // factors of (0.5, 0) becomes (3.5, 3).
        return RotateVectorBack(local + Scaled({local.y, local.x}, factors), cosine, sine);
    };
    TransformPoints(shear, centre, {}, flags);
}

void CContour::MoveActiveHandle(CUlVector2 delta, bool notify)
{
    const auto point = std::ranges::find_if(
        Points(), [](const CPointPair& p) { return p.mActiveHandle.has_value(); });
    // A point that is not on a key is dragged only when the listener is to be told.
    if (point == Points().end() || (!point->mOnKey && !notify))
        return;

    const CPointPair::SHandle handle = *point->mActiveHandle;
    SKnot& knot = handle.inner ? point->mInner : point->mOuter;
    CUlVector2& dragged = handle.next ? knot.next : knot.previous;
    CUlVector2& opposite = handle.next ? knot.previous : knot.next;
    dragged = dragged + delta;
    // A smooth point keeps its tangents in line: the opposite one turns but keeps its length.
    // Dragging to (3, 4) turns one of length 10 to (-6, -8).
    if (point->mSmooth)
        opposite = -Unit(dragged) * Length(opposite);
    if (!point->mDetached)
        point->mOuter = point->mInner;

    Commit(*point);
    if (notify)
        NotifyChangeListener();
}

CContour::CWidget::CWidget(const CUlTransformationWidget& state, CContour& contour)
    : CUlTransformationWidget(state), mContour(contour)
{}

bool CContour::CWidget::IsActive() const
{
    // With a selection, only selected points can make the widget active; without one, any point
    // that is editable on its key will do.
    const SEditFlags flags{.selectedOnly = mContour.HasSelection(), .offKey = false};
    return std::ranges::any_of(
        mContour.GetPoints(), [flags](const CPointPair& point) { return point.IsEditable(flags); });
}

void CContour::CWidget::Translate(CUlVector2& delta, SEditFlags flags)
{
    mContour.Translate(delta, flags);
}

void CContour::CWidget::Scale(CUlVector2& factors, SEditFlags flags)
{
    mContour.Scale(factors, GetPosition(), GetCosine(), GetSine(), flags);
}

void CContour::CWidget::Shear(CUlVector2& amounts, SEditFlags flags)
{
    mContour.Shear(amounts, GetPosition(), GetCosine(), GetSine(), flags);
}

void CContour::CWidget::Rotate(double& angle, SEditFlags flags)
{
    mContour.Rotate(angle, GetPosition(), flags);
}

void CContour::CWidget::Feather(double amount, SEditFlags flags)
{
    mContour.Feather(amount, flags);
}

} // namespace Kestrine
