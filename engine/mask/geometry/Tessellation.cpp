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

/// Counts the vertices that the tessellator added where the outline crosses itself.
std::vector<SPrimitive> Triangulate(const std::vector<CContour::SVertexPair>& outline,
                                    uint32_t& added)
{
    added = 0;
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
    for (const CContour::SVertexPair& pair : outline) {
        CUlVector3& vertex =
            result.vertices.emplace_back(CUlVector3{pair.inner.x, pair.inner.y, 0});
        gluTessVertex(tessellator, vertex.data(), &vertex);
    }
    gluTessEndContour(tessellator);
    gluTessEndPolygon(tessellator);
    added = static_cast<uint32_t>(result.vertices.size() - outline.size());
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
