// The built-in and parametric shapes, made of ordinary points. All run anticlockwise on the screen
// and are symmetric about the centre of the frame.
#include "engine/mask/geometry/PlaneMath.h"
#include "engine/mask/model/CPointPair.h"

#include <numbers>

namespace Kestrine {
namespace {

/// The tangent of a quarter circle of radius 1.
constexpr double kArcTangent = (std::numbers::sqrt2 / 2 - 0.5) * 4 / 3;

constexpr CUlVector2 kRight{1, 0}, kTop{0, -1}, kLeft{-1, 0}, kBottom{0, 1};
constexpr std::optional<double> kStraight;

/// A point of a rounded shape, on the middle line of the feather band.
struct SArcPoint
{
    CUlVector2 position;
    CUlVector2 outward;
    /// How far the quarter arcs before and after it reach along its tangent.
    std::optional<double> before;
    std::optional<double> after;
};

struct SRoundedShape
{
    /// The inner (-1) or outer (+1) knot.
    SKnot KnotOf(const SArcPoint& point, double side) const
    {
        const CUlVector2 forward{point.outward.y, -point.outward.x};
        const double widening = side * (forward.x != 0 ? halfBand.x : halfBand.y);
        const auto tangent = [&](std::optional<double> radius, CUlVector2 direction) {
            // Adding zero turns a negative zero, which would show in files, into a positive one.
            return radius ? direction * ((*radius + widening) * kArcTangent) + CUlVector2{}
                          : CUlVector2{};
        };
        return {point.position + Scaled(point.outward, halfBand) * side,
                tangent(point.before, -forward), tangent(point.after, forward)};
    }

    std::vector<SArcPoint> points;
    CUlVector2 halfBand;
};

SRoundedShape Ellipse(CUlVector2 centre, CUlVector2 radii, CUlVector2 halfBand)
{
    SRoundedShape shape{{}, halfBand};
    for (const CUlVector2 outward : {kRight, kTop, kLeft, kBottom}) {
        const double reach = outward.x != 0 ? radii.y : radii.x;
        shape.points.push_back({centre + Scaled(outward, radii), outward, reach, reach});
    }
    return shape;
}

/// A file may hold any feather. Once the half band is wider than `reach` (how far the middle line
/// and its arcs lie from the centre) by the frame's diagonal, the inner outline has folded through
/// the centre and holds the whole frame, so every pixel is 1 and a wider band changes no picture;
/// it would only lengthen the outlines, and with them the time of every row.
double BoundHalfBand(double halfBand, double reach, CUlVector2 size)
{
    const double widest = reach + Length(size);
    return std::clamp(halfBand, -widest, widest);
}

/// A rectangle that fills the frame, with corners of size q; a stadium where those would overlap.
SRoundedShape RoundedFrame(CUlVector2 size, double q, double growth, double featherShare)
{
    const auto [w, h] = size;
    const double shortRadius = std::min(w, h) / 2;
    const double radius = std::min(shortRadius, q);
    const double d = growth * radius;
    const double across = radius + d;
    const double along = q + d;
    const double reach =
        Length(size) / 2 + std::abs(q) + std::abs(d) + std::abs(along) + std::abs(across);
    const double band = BoundHalfBand(featherShare * across, reach, size);
    const CUlVector2 halfBand{band, band};

    if (shortRadius > q) {
        return {{{{w + d, h - q}, kRight, along, kStraight},
                 {{w + d, q}, kRight, kStraight, along},
                 {{w - q, -d}, kTop, along, kStraight},
                 {{q, -d}, kTop, kStraight, along},
                 {{-d, q}, kLeft, along, kStraight},
                 {{-d, h - q}, kLeft, kStraight, along},
                 {{q, h + d}, kBottom, along, kStraight},
                 {{w - q, h + d}, kBottom, kStraight, along}},
                halfBand};
    }
    if (w <= h) {
        return {{{{w + d, q}, kRight, kStraight, along},
                 {{w / 2, -d}, kTop, across, across},
                 {{-d, q}, kLeft, along, kStraight},
                 {{-d, h - q}, kLeft, kStraight, along},
                 {{w / 2, h + d}, kBottom, across, across},
                 {{w + d, h - q}, kRight, along, kStraight}},
                halfBand};
    }
    return {{{{w - q, h + d}, kBottom, kStraight, along},
             {{w + d, h / 2}, kRight, across, across},
             {{w - q, -d}, kTop, along, kStraight},
             {{q, -d}, kTop, kStraight, along},
             {{-d, h / 2}, kLeft, across, across},
             {{q, h + d}, kBottom, along, kStraight}},
            halfBand};
}

SRoundedShape Parametric(CUlVector2 size, const SShapeParameters& parameters)
{
    const double featherShare = parameters.feather * 0.01 * 0.89 + 0.01;
    const double roundness = parameters.roundness * 0.01;
    const double growth = (parameters.midpoint - 50) * 0.0075;
    if (roundness < 0)
        return RoundedFrame(size, std::max(size.x, size.y) * (1 + 0.9 * roundness) / 2, growth,
                            featherShare);

    const CUlVector2 centre = size / 2;
    const double circle = (centre.x + centre.y) / 2;
    const CUlVector2 radii = Lerp(centre, {circle, circle}, roundness) * (1 + growth);
    const double reach = std::max(std::abs(radii.x), std::abs(radii.y));
    const double halfBand = BoundHalfBand(featherShare * std::min(radii.x, radii.y), reach, size);
    return Ellipse(centre, radii, {halfBand, halfBand});
}

/// No points for a shape that is not rounded.
SRoundedShape Rounded(EMaskShape shape, CUlVector2 size, const SShapeParameters& parameters)
{
    const double quarter = std::min(size.x, size.y) / 4;
    const CUlVector2 outerRadii = size * std::sqrt(0.1);
    switch (shape) {
    case EMaskShape::Circle:
        return Ellipse(size / 2, {quarter, quarter}, {});
    case EMaskShape::FeatheredEllipse:
        return Ellipse(size / 2, outerRadii * 0.9, outerRadii * 0.1);
    case EMaskShape::Parametric:
        return Parametric(size, parameters);
    default:
        return {};
    }
}

bool AreAlike(const SShapeParameters& a, const SShapeParameters& b)
{
    return std::max({std::abs(a.midpoint - b.midpoint), std::abs(a.roundness - b.roundness),
                     std::abs(a.feather - b.feather)}) <= kGeometryTolerance;
}

} // namespace

void CContour::BuildShapeContour(EMaskShape shape, CUlVector2 size,
                                 const SShapeParameters& parameters)
{
    if (shape == EMaskShape::Parametric)
        Points().clear();
    if (shape == EMaskShape::Square) {
        for (const CUlVector2 corner : {CUlVector2{-1, 1}, {1, 1}, {1, -1}, {-1, -1}})
            AppendPoint(CPointPair(size / 2 + corner * (std::min(size.x, size.y) / 4), mTime));
    }

    const SRoundedShape rounded = Rounded(shape, size, parameters);
    for (const SArcPoint& arcPoint : rounded.points) {
        CPointPair point({}, mTime);
        point.mInner = rounded.KnotOf(arcPoint, -1);
        point.mOuter = rounded.KnotOf(arcPoint, +1);
        point.mDetached = shape != EMaskShape::Circle;
        point.mSpline = point.mSmooth = true;
        point.SetKeys(mTime);
        AppendPoint(std::move(point));
    }
    InvalidateOutline();
    SelectionChanged();
}

void CUlShadingMask::UpdateShape(uint32_t renderWidth, uint32_t renderHeight)
{
    if (mShape == EMaskShape::FreeForm || mData->mContours.empty())
        return;
    if (mShape != EMaskShape::Parametric) {
        const EMaskShape shape = std::exchange(mShape, EMaskShape::FreeForm);
        MakeDataUnique().mContours.front()->BuildShapeContour(shape, {mWidth, mHeight}, {});
        return;
    }

    if (mBuiltShape && mBuiltShape->width == renderWidth && mBuiltShape->height == renderHeight &&
        AreAlike(mBuiltShape->parameters, mParameters))
        return;
    mWidth = renderWidth;
    mHeight = renderHeight;
    mBuiltShape = {mParameters, renderWidth, renderHeight};
    MakeDataUnique().mContours.front()->BuildShapeContour(mShape, {mWidth, mHeight}, mParameters);
}

void CUlShadingMask::AdoptRenderSize(uint32_t renderWidth, uint32_t renderHeight)
{
    if (mWidth <= kGeometryTolerance || mHeight <= kGeometryTolerance) {
        mWidth = renderWidth;
        mHeight = renderHeight;
    }
    UpdateShape(renderWidth, renderHeight);
}

} // namespace Kestrine
