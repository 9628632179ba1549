/*
 * Answers two questions about a contour: which place on its outline is nearest to a position, and
 * where some point inside it lies. Both work on the closed polygon from BuildOutline, whose last
 * vertex joins the first, and give up below three vertices. The nearest place can be on the inner
 * or outer side, while the interior is judged by the inner side alone.
 */
#include "engine/mask/geometry/PlaneMath.h"
#include "engine/mask/model/CPointPair.h"

#include <cstdlib>

namespace Kestrine {
namespace {

using SVertexPair = CContour::SVertexPair;

constexpr int kInteriorAttempts = 1000;

// The outline must not be empty. Starting from the last vertex makes the closing edge the first
// one tested.
CContour::SOutlineLocation NearestOn(const std::vector<SVertexPair>& outline,
                                     CUlVector2 SVertexPair::*side, CUlVector2 target)
{
    const SVertexPair* previous = &outline.back();
    CContour::SOutlineLocation best{previous->*side, previous->segment, previous->t};
    for (const SVertexPair& vertex : outline) {
        const CUlVector2 edge = previous->*side - vertex.*side;
        // The share runs from 0 at this vertex to 1 at the previous one. For a vertex (0, 0),
        // previous (10, 0) and target (3, 4) it is 30 / 100 = 0.3, and the foot is (3, 0).
        const double share = Saturate(Dot(target - vertex.*side, edge) / SquaredLength(edge));
        const CUlVector2 foot = vertex.*side + edge * share;
        // A segment's vertices leave out its starting point, so the previous vertex may be the end
        // of the segment before, with t = 1. Here that same point counts as 0.
        if (SquaredLength(foot - target) < SquaredLength(best.position - target))
            best = {foot, vertex.segment,
                    Lerp(vertex.t, previous->segment == vertex.segment ? previous->t : 0, share)};
        previous = &vertex;
    }
    return best;
}

// Each edge that the ray meets flips the result, so an odd number means inside.
bool Encloses(const std::vector<SVertexPair>& outline, CUlVector2 point)
{
    bool inside = false;
    for (size_t i = 0; i < outline.size(); ++i)
        inside ^= RayMeetsEdge(point, outline[i].inner, outline[(i + 1) % outline.size()].inner);
    return inside;
}

double RandomShare()
{
    constexpr int kSteps = 65535;
    return double(std::rand() % (kSteps + 1)) / kSteps;
}

} // namespace

std::optional<CContour::SOutlineLocation>
CContour::FindNearestOutlinePoint(CUlVector2 position, double maxDistance, EPointChoice which)
{
    const std::vector<SVertexPair>& outline = BuildOutline();
    if (outline.size() < 3)
        return std::nullopt;

    std::optional<SOutlineLocation> nearest;
    const auto consider = [&](CUlVector2 SVertexPair::*side) {
        const SOutlineLocation location = NearestOn(outline, side, position);
        // The limit shrinks to the best distance so far, so the outer side replaces the inner one
        // only if it is no farther away.
        if (const double distance = Length(location.position - position); distance <= maxDistance) {
            nearest = location;
            maxDistance = distance;
        }
    };
    if (which != EPointChoice::Outer)
        consider(&SVertexPair::inner);
    if (which != EPointChoice::Inner)
        consider(&SVertexPair::outer);
    return nearest;
}

bool CContour::FindInteriorPoint(CUlVector2& position)
{
    const std::vector<SVertexPair>& outline = BuildOutline();
    if (outline.size() < 3)
        return false;

    CUlVector2 low = outline.front().inner;
    CUlVector2 high = low;
    for (const SVertexPair& vertex : outline) {
        low = {std::min(low.x, vertex.inner.x), std::min(low.y, vertex.inner.y)};
        high = {std::max(high.x, vertex.inner.x), std::max(high.y, vertex.inner.y)};
    }
    // Draws points in the bounding box until one is inside. The limit ends the search for an
    // outline with hardly any area; position then holds the last miss.
    for (int attempt = 0; attempt < kInteriorAttempts; ++attempt) {
        position.y = Lerp(low.y, high.y, RandomShare());
        position.x = Lerp(low.x, high.x, RandomShare());
        if (Encloses(outline, position))
            return true;
    }
    return false;
}

} // namespace Kestrine
