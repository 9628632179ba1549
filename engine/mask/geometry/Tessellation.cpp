// The inside of a contour as triangles, by the GLU tessellator and the non-zero winding rule.
#include "engine/mask/geometry/PlaneMath.h"
#include "engine/mask/model/CPointPair.h"

#include <deque>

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

/// The inner outline without the vertices that lie on the polygon through the others: those on
/// the vertex kept before them, and those that continue a straight run in its own direction.
std::vector<CUlVector2> InnerPolygon(const std::vector<CContour::SVertexPair>& outline)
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
    if (kept.size() > kMostTessellated) {
        const size_t step = (kept.size() + kMostTessellated - 1) / kMostTessellated;
        for (size_t i = 0; i * step < kept.size(); ++i)
            kept[i] = kept[i * step];
        kept.resize((kept.size() + step - 1) / step);
    }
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
