// The inside of a contour as triangles, by the GLU tessellator and the non-zero winding rule.
#include "engine/mask/geometry/PlaneMath.h"
#include "engine/mask/model/CPointPair.h"

#include <algorithm>
#include <deque>
#include <numeric>

#include <GL/glu.h>

namespace Kestrine {
namespace {

using SPrimitive = CContour::SPrimitive;

struct STessellation
{
    std::vector<SPrimitive> primitives;
    std::deque<CUlVector3> vertices; ///< the tessellator holds pointers to them
};

void OnTessBegin(GLenum type, STessellation* result)
{
    result->primitives.push_back({type});
}

void OnTessVertex(const CUlVector3* vertex, STessellation* result)
{
    result->primitives.back().vertices.push_back({(*vertex)[0], (*vertex)[1]});
}

void OnTessCombine(const GLdouble* position, void**, const GLfloat*, void** vertex,
                   STessellation* result)
{
    *vertex = &result->vertices.emplace_back(CUlVector3{position[0], position[1], 0});
}

// In pixels squared. A vertex this close to the polygon without it changes no picture and no
// area, yet the tessellator meets each such coincident or collinear pair of edges as an overlap to
// resolve, in a time that grows with the square of their count. An outer outline far away divides
// its segments finely, and a straight or tiny inner outline takes all those vertices along.
constexpr double kSameSquared = 1e-12;
// The tessellator's time grows faster than its vertices where edges nearly overlap or cross, and an
// outline may hold 65,536. Beyond this count the inner polygon is thinned evenly; a real picture's
// masks stay well below it.
constexpr size_t kMostTessellated = 4096;
// The tessellator spends about 20 ns for each crossing and each edge it holds at once, so a polygon
// whose crossings times vertices stay below this takes at most a fifth of a second. A star of 4,096
// vertices that crosses itself a million times would take minutes. A real picture's masks cross
// themselves a few times; any polygon of 256 vertices or fewer stays below it.
constexpr size_t kMostCrossingWork = size_t{1} << 23;

/// The outline without the vertices that lie on the polygon through the others: those on the
/// vertex kept before them, and those that continue a straight run in its own direction.
std::vector<CUlVector2> WithoutRedundantVertices(const std::vector<CContour::SVertexPair>& outline)
{
    std::vector<CUlVector2> kept;
    CUlVector2 direction{}; // of the run from the last but one kept vertex
    for (const CContour::SVertexPair& pair : outline) {
        const CUlVector2 p = pair.inner;
        if (!kept.empty() && SquaredLength(p - kept.back()) <= kSameSquared)
            continue;
        if (kept.size() >= 2) {
            const double offLine = Cross(p - kept[kept.size() - 2], direction);
            if (offLine * offLine <= kSameSquared && Dot(p - kept.back(), direction) > 0) {
                kept.back() = p;
                continue;
            }
        }
        if (!kept.empty())
            direction = Unit(p - kept.back());
        kept.push_back(p);
    }
    if (kept.size() >= 2 && SquaredLength(kept.back() - kept.front()) <= kSameSquared)
        kept.pop_back();
    return kept;
}

/// Keeps the first vertex of every `step`.
void Thin(std::vector<CUlVector2>& polygon, size_t step)
{
    for (size_t i = 0; i * step < polygon.size(); ++i)
        polygon[i] = polygon[i * step];
    polygon.resize((polygon.size() + step - 1) / step);
}

/// The pairs of edges that cross each other, counted up to one more than `most`. Edges are taken in
/// the order of their left ends, and each is tested against those that begin before it ends.
size_t CountCrossings(const std::vector<CUlVector2>& polygon, size_t most)
{
    const size_t count = polygon.size();
    const auto end = [&](size_t edge) { return polygon[(edge + 1) % count]; };
    std::vector<size_t> byLeft(count);
    std::iota(byLeft.begin(), byLeft.end(), size_t{0});
    const auto left = [&](size_t edge) { return std::min(polygon[edge].x, end(edge).x); };
    std::ranges::sort(byLeft, {}, left);

    size_t crossings = 0;
    for (size_t first = 0; first < count; ++first) {
        const size_t e = byLeft[first];
        const CUlVector2 a = polygon[e], b = end(e);
        const double right = std::max(a.x, b.x);
        for (size_t second = first + 1; second < count && left(byLeft[second]) <= right; ++second) {
            const size_t f = byLeft[second];
            const size_t apart = e > f ? e - f : f - e;
            if (apart == 1 || apart == count - 1)
                continue; // neighbours share a vertex
            const CUlVector2 c = polygon[f], d = end(f);
            if (Cross(b - a, c - a) * Cross(b - a, d - a) < 0 &&
                Cross(d - c, a - c) * Cross(d - c, b - c) < 0 && ++crossings > most)
                return crossings;
        }
    }
    return crossings;
}

/// The inner outline that the tessellator gets, thinned evenly until it finishes soon: first to
/// the most vertices, then by halves until its crossings fit.
std::vector<CUlVector2> InnerPolygon(const std::vector<CContour::SVertexPair>& outline)
{
    std::vector<CUlVector2> kept = WithoutRedundantVertices(outline);
    if (kept.size() > kMostTessellated)
        Thin(kept, (kept.size() + kMostTessellated - 1) / kMostTessellated);
    const auto crossesTooOften = [](const std::vector<CUlVector2>& polygon) {
        const size_t most = kMostCrossingWork / polygon.size();
        return CountCrossings(polygon, most) > most;
    };
    while (kept.size() > 3 && crossesTooOften(kept))
        Thin(kept, 2);
    return kept;
}

/// Counts the vertices that the tessellator added where the outline crosses itself.
std::vector<SPrimitive> Triangulate(const std::vector<CContour::SVertexPair>& outline,
                                    uint32_t& added)
{
    added = 0;
    const std::vector<CUlVector2> polygon = InnerPolygon(outline);
    if (polygon.size() < 3)
        return {};
    const std::unique_ptr<GLUtesselator, decltype(&gluDeleteTess)> owner(gluNewTess(),
                                                                         gluDeleteTess);
    GLUtesselator* tessellator = owner.get();
    if (!tessellator)
        return {};
    gluTessProperty(tessellator, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessCallback(tessellator, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(OnTessBegin));
    gluTessCallback(tessellator, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(OnTessVertex));
    gluTessCallback(tessellator, GLU_TESS_COMBINE_DATA,
                    reinterpret_cast<_GLUfuncptr>(OnTessCombine));

    STessellation result;
    gluTessBeginPolygon(tessellator, &result);
    gluTessBeginContour(tessellator);
    for (const CUlVector2 point : polygon) {
        CUlVector3& vertex = result.vertices.emplace_back(CUlVector3{point.x, point.y, 0});
        gluTessVertex(tessellator, vertex.data(), &vertex);
    }
    gluTessEndContour(tessellator);
    gluTessEndPolygon(tessellator);
    added = static_cast<uint32_t>(result.vertices.size() - polygon.size());
    return std::move(result.primitives);
}

std::vector<std::array<CUlVector2, 3>> TrianglesOf(const std::vector<SPrimitive>& primitives)
{
    std::vector<std::array<CUlVector2, 3>> triangles;
    for (const SPrimitive& primitive : primitives) {
        const std::vector<CUlVector2>& v = primitive.vertices;
        for (size_t i = 2; i < v.size(); i += primitive.type == GL_TRIANGLES ? 3 : 1) {
            if (primitive.type == GL_TRIANGLE_FAN)
                triangles.push_back({v[0], v[i - 1], v[i]});
            else if (primitive.type == GL_TRIANGLE_STRIP && i % 2 == 1)
                triangles.push_back({v[i - 1], v[i - 2], v[i]});
            else
                triangles.push_back({v[i - 2], v[i - 1], v[i]});
        }
    }
    return triangles;
}

} // namespace

const std::vector<SPrimitive>& CContour::Tessellate()
{
    if (!mPrimitives)
        mPrimitives = Triangulate(BuildOutline(), mCrossingVertexCount);
    return *mPrimitives;
}

std::vector<std::array<CUlVector2, 3>> CContour::GetTriangles()
{
    return TrianglesOf(Tessellate());
}

std::vector<std::array<CUlVector2, 3>> CContour::GetRasterTriangles()
{
    const std::vector<SVertexPair>& outline = BuildRasterOutline();
    if (&outline == &*mOutline)
        return GetTriangles();
    uint32_t added = 0;
    return TrianglesOf(Triangulate(outline, added));
}

double CContour::GetArea()
{
    double area = 0;
    for (const auto& [a, b, c] : GetTriangles())
        area += std::abs(Cross(b - a, c - a)) / 2;
    return area;
}

} // namespace Kestrine
