// The outline of a contour: a polygon whose curved segments are divided until they look smooth.
#include "engine/mask/geometry/PlaneMath.h"
#include "engine/mask/model/CPointPair.h"

namespace Kestrine {
namespace {

using SVertexPair = CContour::SVertexPair;

constexpr int kDeepestLevel = 9;
constexpr double kShortSquared = 1.0; // one pixel
constexpr double kFlatSquared = 0.25; // half a pixel

// A file can hold any number. These two are far beyond a real picture, and keep the tessellator and
// the time of a render within bounds.
constexpr double kFarthest = 1e9;
constexpr size_t kMostVertices = 1 << 16;

CUlVector2 Bounded(CUlVector2 v)
{
    const auto bound = [](double x) {
        return std::isnan(x) ? 0 : std::clamp(x, -kFarthest, kFarthest);
    };
    return {bound(v.x), bound(v.y)};
}

CUlVector2 Bezier(const SKnot& from, const SKnot& to, double t)
{
    const double s = 1 - t;
    return Bounded(from.position * (s * s * s) + from.NextControl() * (3 * t * s * s) +
                   to.PreviousControl() * (3 * t * t * s) + to.position * (t * t * t));
}

/// The vertex with its outer point pulled towards the inner one until their band is no longer than
/// `longest`. The ramp falls evenly along the band, so the new outer point keeps the ramp that the
/// whole band has there, and every place within `longest` of the inner point keeps its own.
SVertexPair BoundBand(SVertexPair vertex, double longest)
{
    const double length = Length(vertex.outer - vertex.inner);
    if (length > longest) {
        vertex.outer = vertex.inner + (vertex.outer - vertex.inner) * (longest / length);
        vertex.outerRamp = 1 - longest / length;
    }
    return vertex;
}

bool IsNearLine(CUlVector2 point, CUlVector2 a, CUlVector2 b)
{
    const CUlVector2 along = Unit(b - a);
    return SquaredLength(point - a - along * Dot(point - a, along)) <= kFlatSquared;
}

/// Appends the vertices of the segment from one point to the next, without the first point's own.
struct SSegmentBuilder
{
    void Append() const
    {
        const SVertexPair end = VertexOn(to, 1);
        if (from.mSpline || to.mSpline)
            SubdivideSegment(VertexOn(from, 0), end, 0);
        outline.push_back(end);
    }

    SVertexPair VertexOn(const CPointPair& point, double t) const
    {
        return BoundBand({Bounded(point.mInner.position), Bounded(point.mOuter.position), t,
                          point.mFalloffExponent, point.mFalloffWeight, point.mDetached, index},
                         longestBand);
    }

    SVertexPair VertexAt(double t, bool detached) const
    {
        const CUlVector2 inner = Bezier(from.mInner, to.mInner, t);
        return BoundBand(
            {inner, from.mDetached || to.mDetached ? Bezier(from.mOuter, to.mOuter, t) : inner, t,
             Lerp(from.mFalloffExponent, to.mFalloffExponent, t),
             Lerp(from.mFalloffWeight, to.mFalloffWeight, t), detached, index},
            longestBand);
    }

    /// Appends what lies strictly between a and b.
    void SubdivideSegment(const SVertexPair& a, const SVertexPair& b, int level) const
    {
        const bool isShort = SquaredLength(b.inner - a.inner) <= kShortSquared &&
                             SquaredLength(b.outer - a.outer) <= kShortSquared;
        if (level == deepest || isShort || outline.size() >= kMostVertices)
            return;

        const auto at = [&](double share) {
            return VertexAt(Lerp(a.t, b.t, share), a.detached || b.detached);
        };
        const SVertexPair quarters[] = {at(0.25), at(0.5), at(0.75)};
        if (std::ranges::all_of(quarters, [&](const SVertexPair& v) {
                return IsNearLine(v.inner, a.inner, b.inner) &&
                       IsNearLine(v.outer, a.outer, b.outer);
            }))
            return;

        const SVertexPair* previous = &a;
        for (const SVertexPair& vertex : quarters) {
            SubdivideSegment(*previous, vertex, level + 1);
            outline.push_back(vertex);
            previous = &vertex;
        }
        SubdivideSegment(*previous, b, level + 1);
    }

    std::vector<SVertexPair>& outline;
    const CPointPair& from;
    const CPointPair& to;
    uint32_t index;
    double longestBand;
    int deepest;
};

/// An outline that reaches the most vertices is traced again a level shallower, so that every
/// segment keeps its share instead of the first ones taking all and the last ones none. That
/// happens only where a feather or a curve lies far beyond a real picture.
std::vector<SVertexPair> TraceOutline(const std::vector<CPointPair>& points, double longestBand)
{
    std::vector<SVertexPair> outline;
    for (int deepest = kDeepestLevel; deepest >= 0; --deepest) {
        outline.clear();
        for (uint32_t i = 0; points.size() >= 2 && i < points.size(); ++i)
            SSegmentBuilder{outline, points[i],   points[(i + 1) % points.size()],
                            i,       longestBand, deepest}
                .Append();
        if (outline.size() < kMostVertices)
            break;
    }
    return outline;
}

} // namespace

const std::vector<SVertexPair>& CContour::BuildOutline()
{
    if (!mOutline)
        mOutline = TraceOutline(Points(), std::numeric_limits<double>::infinity());
    return *mOutline;
}

std::vector<SVertexPair>& CContour::BuildRasterOutline()
{
    if (mRasterOutline)
        return *mRasterOutline;
    BuildOutline();
    if (std::ranges::all_of(*mOutline, [&](const SVertexPair& vertex) {
            return Length(vertex.outer - vertex.inner) <= mLongestRasterBand;
        }))
        return *mOutline;
    return mRasterOutline.emplace(TraceOutline(Points(), mLongestRasterBand));
}

void CContour::PrepareRasterOutline(double length)
{
    if (length != mLongestRasterBand) {
        mRasterOutline.reset();
        mDeviceSetup.reset();
    }
    mLongestRasterBand = length;
    BuildRasterOutline();
}

} // namespace Kestrine
