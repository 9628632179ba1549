// The shapes of the handles, which are both hit-tested and drawn. They are in widget units, y
// upward. Each is one half of a figure that is symmetric about the diagonal: its mirror has x and y
// exchanged.
#include "engine/mask/geometry/PlaneMath.h"
#include "engine/mask/widget/CUlTransformationWidget.h"

#include <algorithm>
#include <numbers>
#include <vector>

#include <GL/gl.h>

namespace {

using Shape = std::vector<STriangle2D>;
using Polyline = std::vector<CUlVector2>;

constexpr int kStepDegrees = 9;
constexpr double kBodyRadius = 0.5;
constexpr double kRingRadius = 1;
constexpr CUlVector2 kHornTip{-1, 1.3660254038};
constexpr CUlVector2 kHornFoot{-0.5, 0.8628118661668};
constexpr double kFeatherEdge = 1.75;

constexpr CUlVector2 kFeatherQuads[2][4] = {{{0, 1.25}, {0, 1.5}, {1.5, 1.5}, {1.25, 1.25}},
                                            {{0.15, 1.5}, {-0.05, 1.75}, {1.75, 1.75}, {1.5, 1.5}}};

/// Rounded to 13 significant digits, so that the points on the axes and on the diagonals lie
/// exactly there.
CUlVector2 OnCircle(double radius, int degrees)
{
    const auto rounded = [](double v) {
        if (std::abs(v) < 1e-9)
            return 0.0;
        const double scale = std::pow(10.0, 12 - std::floor(std::log10(std::abs(v))));
        return std::round(v * scale) / scale;
    };
    const double angle = degrees * std::numbers::pi / 180;
    return {rounded(radius * std::cos(angle)), rounded(radius * std::sin(angle))};
}

/// From one angle to the other, either way round.
Polyline Arc(double radius, int fromDegrees, int toDegrees)
{
    const int step = toDegrees < fromDegrees ? -kStepDegrees : kStepDegrees;
    Polyline arc;
    for (int degrees = fromDegrees; degrees != toDegrees + step; degrees += step)
        arc.push_back(OnCircle(radius, degrees));
    return arc;
}

/// The triangles given, and a fan from the apex over the rim. A point on an edge that two
/// triangles share falls in neither or in one of them by the way round that the edge is taken, so
/// the tables keep the order of their points.
Shape WithFan(Shape shape, CUlVector2 apex, const Polyline& rim)
{
    for (size_t i = 1; i < rim.size(); ++i)
        shape.push_back({apex, rim[i - 1], rim[i]});
    return shape;
}

Shape RotationRing()
{
    Shape ring = WithFan({{{{-0.5, 0}, OnCircle(kRingRadius, 126), kHornFoot}}}, {-0.5, 0},
                         Arc(kRingRadius, 180, 126));
    const Polyline inner = Arc(kBodyRadius, 180, 225);
    const Polyline outer = Arc(kRingRadius, 180, 225);
    for (size_t i = 1; i < inner.size(); ++i) {
        ring.push_back({inner[i], outer[i], outer[i - 1]});
        ring.push_back({outer[i - 1], inner[i - 1], inner[i]});
    }
    return ring;
}

struct SShapes
{
    Shape body = WithFan({}, {}, Arc(kBodyRadius, 225, 45));
    Shape axisScale =
        WithFan({{{{-0.65, 1.5}, {-0.25, 2}, {0.15, 1.5}}}, {{{-0.5, 1.5}, {0, 1.5}, {0, 0.5}}}},
                {-0.5, 1.5}, Arc(kBodyRadius, 90, 180));
    Shape uniformScale = WithFan({{{{0, 1.25}, {0.35, 0.35}, OnCircle(kBodyRadius, 54)}},
                                  {{{0, 1.25}, {1.25, 1.25}, {0.35, 0.35}}}},
                                 {0, 1.25}, Arc(kBodyRadius, 54, 90));
    Shape rotation = RotationRing();
    Shape shear = WithFan({{{OnCircle(kRingRadius, 126), kHornTip, kHornFoot}}}, kHornTip,
                          Arc(kRingRadius, 126, 180));
    Shape feather = {{{{0, 1.25}, {0, 1.5}, {0.15, 1.5}}},
                     {{{0, 1.25}, {0.15, 1.5}, {1.25, 1.25}}},
                     {{{1.25, 1.25}, {0.15, 1.5}, {1.75, 1.75}}},
                     {{{1.75, 1.75}, {0.15, 1.5}, {-0.05, 1.75}}}};

    Polyline shearOutline = {{-1, 0}, kHornTip, kHornFoot};
    Polyline featherOutline = {{1.75, 1.75}, {-0.05, 1.75}};
    std::vector<Polyline> outlines = {
        Arc(kBodyRadius, 45, 225),
        {kHornFoot, OnCircle(kRingRadius, 126)},
        Arc(kRingRadius, 126, 225),
        {{-0.5, 0}, {-0.5, 1.5}, {-0.65, 1.5}, {-0.25, 2}, {0.15, 1.5}, {0, 1.5}, {0, 0.5}},
        {{1.25, 1.25}, {0, 1.25}},
        {{0, 0.15}, {0, -0.15}}};
};

const SShapes& Shapes()
{
    static const SShapes shapes;
    return shapes;
}

CUlVector2 Mirrored(CUlVector2 v, bool mirror)
{
    return mirror ? CUlVector2{v.y, v.x} : v;
}

struct SPainter
{
    void Vertex(CUlVector2 local, bool mirror) const
    {
        const CUlVector2 v = Mirrored(local, mirror);
        const CUlVector2 screen = centre + RotateVectorBack({v.x, -v.y}, cosine, sine) *
                                               CUlTransformationWidget::GetWidgetScale();
        glVertex2d(screen.x, screen.y);
    }

    void Colour(double alpha) const
    {
        glColor4f(red, green, 0.5f, float(alpha * CUlTransformationWidget::GetOpacity()));
    }

    void DrawShape(const Shape& shape) const
    {
        for (const bool mirror : {false, true}) {
            for (const STriangle2D& triangle : shape) {
                for (const CUlVector2 corner : triangle)
                    Vertex(corner, mirror);
            }
        }
    }

    /// The band fades outward.
    void DrawFeather() const
    {
        glBegin(GL_QUADS);
        for (const auto& quad : kFeatherQuads) {
            for (const bool mirror : {false, true}) {
                for (const CUlVector2 corner : quad) {
                    Colour((kFeatherEdge - corner.y) * 0.5 + 0.05);
                    Vertex(corner, mirror);
                }
            }
        }
        glEnd();
    }

    void DrawOutline(const Polyline& line) const
    {
        for (size_t i = 1; i < line.size(); ++i) {
            for (const bool mirror : {false, true}) {
                Vertex(line[i - 1], mirror);
                Vertex(line[i], mirror);
            }
        }
    }

    CUlVector2 centre;
    double cosine;
    double sine;
    float red;
    float green;
};

} // namespace

bool PointInTriangle(CUlVector2 point, const STriangle2D& triangle)
{
    const auto& [a, b, c] = triangle;
    return RayMeetsEdge(point, a, b) + RayMeetsEdge(point, b, c) + RayMeetsEdge(point, c, a) == 1;
}

bool CUlTransformationWidget::HitShape(CUlVector2 local, std::span<const STriangle2D> shape,
                                       bool mirror)
{
    return std::ranges::any_of(shape, [&](const STriangle2D& triangle) {
        return PointInTriangle(Mirrored(local, mirror), triangle);
    });
}

CUlTransformationWidget::EHandle CUlTransformationWidget::FindHandle(CUlVector2 local) const
{
    const struct
    {
        bool present;
        const Shape& shape;
        EHandle asListed;
        EHandle mirrored;
    } areas[] = {{true, Shapes().body, EHandle::Move, EHandle::Move},
                 {true, Shapes().axisScale, EHandle::ScaleY, EHandle::ScaleX},
                 {true, Shapes().uniformScale, EHandle::ScaleUniform, EHandle::ScaleUniform},
                 {true, Shapes().rotation, EHandle::Rotate, EHandle::Rotate},
                 {mState.featherHandles, Shapes().feather, EHandle::Feather, EHandle::Feather},
                 {mState.shearHandles, Shapes().shear, EHandle::ShearY, EHandle::ShearX}};
    for (const auto& area : areas) {
        if (area.present && HitShape(local, area.shape, false))
            return area.asListed;
        if (area.present && HitShape(local, area.shape, true))
            return area.mirrored;
    }
    return EHandle::None;
}

void CUlTransformationWidget::Draw(CUlVector2 viewScale, CUlVector2 viewOffset,
                                   bool alternateColour) const
{
    const SShapes& shapes = Shapes();
    const SPainter painter{Scaled(GetPosition(), viewScale) + viewOffset, GetCosine(), GetSine(),
                           alternateColour ? 0.5f : 1.0f, alternateColour ? 1.0f : 0.5f};
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);

    glBegin(GL_TRIANGLES);
    painter.Colour(0.2);
    painter.DrawShape(shapes.body);
    painter.DrawShape(shapes.uniformScale);
    if (mState.shearHandles)
        painter.DrawShape(shapes.shear);
    painter.Colour(0.3);
    painter.DrawShape(shapes.axisScale);
    painter.DrawShape(shapes.rotation);
    glEnd();
    if (mState.featherHandles)
        painter.DrawFeather();

    glColor4f(0, 0, 0, GetOpacity() * 0.4f);
    glBegin(GL_LINES);
    if (mState.shearHandles)
        painter.DrawOutline(shapes.shearOutline);
    if (mState.featherHandles)
        painter.DrawOutline(shapes.featherOutline);
    for (const Polyline& line : shapes.outlines)
        painter.DrawOutline(line);
    glEnd();

    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
}
