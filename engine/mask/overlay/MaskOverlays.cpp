// The two OpenGL drawings of a mask for an editing view: its lines and handles, and its area as
// geometry whose colours carry the falloff to the view's own fragment program.
#include "engine/foundation/opengl/OpenGL.h"
#include "engine/mask/geometry/PlaneMath.h"
#include "engine/mask/model/CPointPair.h"

namespace Kestrine {
namespace {

using SVertexPair = CContour::SVertexPair;

// These are in view coordinates and are applied after the mapping, so the squares keep their size
// when the picture is zoomed.
constexpr double kSelectedHalfSize = 4;
constexpr double kPointHalfSize = 3;
constexpr double kHandleHalfSize = 2;

/// From mask coordinates, by way of the image, into a rectangle that shows the image.
struct SMapping
{
    SMapping(const CUlRect& target, const CUlRect& image, CUlVector2 maskScale)
    {
        // The image must not be empty, as its sides are divisors here; both callers check that
        // first. With a target at 10 of width 200 and an image at 20 of width 100, the ratio is 2
        // and the offset 10 - 20 * 2 = -30. A mask x of 50 at scale 1 then lands at 70.
        const CUlVector2 ratio{double(target.Width()) / image.Width(),
                               double(target.Height()) / image.Height()};
        scale = Scaled(ratio, maskScale);
        offset = {target.left - image.left * ratio.x, target.top - image.top * ratio.y};
    }

    CUlVector2 operator()(CUlVector2 point) const { return Scaled(point, scale) + offset; }

    CUlVector2 scale;
    CUlVector2 offset;
};

void Vertices(std::initializer_list<CUlVector2> points)
{
    for (const CUlVector2 point : points)
        glVertex2d(point.x, point.y);
}

void DrawSquare(CUlVector2 centre, double half)
{
    glBegin(GL_QUADS);
    // The corners go round the square, as GL_QUADS expects.
    Vertices({centre + CUlVector2{-half, -half}, centre + CUlVector2{half, -half},
              centre + CUlVector2{half, half}, centre + CUlVector2{-half, half}});
    glEnd();
}

void DrawHandles(const SMapping& toView, const SKnot& knot)
{
    for (const CUlVector2 tangent : {knot.previous, knot.next}) {
        glBegin(GL_LINES);
        Vertices({toView(knot.position), toView(knot.position + tangent)});
        // The line has to end here because DrawSquare opens a glBegin of its own, and these cannot
        // be nested.
        glEnd();
        // The handle stands at the tangent's end, halfway to the Bezier control point: with a
        // position of 100 and a tangent of 10 it is at 110, the control point at 120.
        DrawSquare(toView(knot.position + tangent), kHandleHalfSize);
    }
}

void DrawPoint(const SMapping& toView, const CPointPair& point)
{
    DrawSquare(toView(point.mInner.position), point.mSelected ? kSelectedHalfSize : kPointHalfSize);
    if (point.mSpline)
        DrawHandles(toView, point.mInner);
    if (point.mSpline && point.mDetached)
        DrawHandles(toView, point.mOuter);
    // An outer point that is not detached lies on the inner one and is drawn only when selected.
    if (point.mDetached || point.mOuterSelected)
        DrawSquare(toView(point.mOuter.position),
                   point.mOuterSelected ? kSelectedHalfSize : kHandleHalfSize);
}

/// Green for the active contour, white for the others.
void DrawLines(const SMapping& toView, const std::vector<SVertexPair>& outline, float paleness,
               float alpha)
{
    glBegin(GL_LINES);
    for (size_t i = 0; i < outline.size(); ++i) {
        const SVertexPair& a = outline[i];
        // The index wraps round, so the last vertex joins the first and closes the outline.
        const SVertexPair& b = outline[(i + 1) % outline.size()];
        glColor4f(paleness, 1, paleness, alpha);
        Vertices({toView(a.inner), toView(b.inner)});
        // One detached end is enough for the edge to have a feather line, drawn at half the alpha.
        if (a.detached || b.detached) {
            glColor4f(paleness, 1, paleness, alpha / 2);
            Vertices({toView(a.outer), toView(b.outer)});
        }
    }
    glEnd();
}

} // namespace

void CContour::DrawOverlay(const SMaskView& view, CUlVector2 scale, bool active, bool keyPointsOnly)
{
    if (Points().empty() || view.image.IsEmpty())
        return;
    const SMapping toView(view.viewport, view.image, scale);
    const float alpha = active ? 0.75f : 0.25f;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    DrawLines(toView, BuildOutline(), active ? 0.0f : 1.0f, alpha);

    bool widgetInUse = false;
    if (active) {
        for (const CPointPair& point : Points()) {
            const bool editable = point.mOnKey || !keyPointsOnly;
            // While anything is selected only selected points count; otherwise every editable
            // point does.
            widgetInUse |= editable && point.IsIncluded(HasSelection());
            // The flags convert to 0 or 1, giving green for an editable point and red for one
            // without a key at the current time when only key points may be edited.
            glColor4f(!editable, editable, 0, alpha);
            DrawPoint(toView, point);
        }
    }
    if (CUlTransformationWidget::IsVisible() && Points().size() > 1)
        mWidget.Draw(toView.scale, toView.offset, widgetInUse);
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
}

void CContour::DrawShaded(const SMaskView& view, CUlVector2 scale,
                          std::span<const CUlRect, 2> textures, float opacity, bool invert)
{
    const std::vector<SVertexPair>& outline = BuildOutline();
    // Fewer than three vertices enclose no area, and an empty image would make the mappings divide
    // by zero.
    if (outline.size() < 3 || view.image.IsEmpty())
        return;
    const OpenGLFunctions& gl = LoadOpenGLExtensionFunctions();
    const SMapping toView(view.viewport, view.image, scale);
    const SMapping toFirst(textures[0], view.image, scale);
    const SMapping toSecond(textures[1], view.image, scale);
    // Two reversals cancel out: a positive contour is inverted when invert is set, a negative one
    // when it is not.
    const bool inverted = invert == mPositive;
    const float innerRamp = inverted ? 0.0f : 1.0f;

    const auto vertex = [&](CUlVector2 point, float ramp, double exponent, double weight) {
        glColor4f(float(exponent), float(weight), 1 - ramp, ramp);
        glTexCoord2d(toFirst(point).x, toFirst(point).y);
        gl.glMultiTexCoord2dARB(GL_TEXTURE1, toSecond(point).x, toSecond(point).y);
        // This call must come last, because it emits the vertex with the colour and texture
        // coordinates current at that moment.
        glVertex3d(toView(point).x, toView(point).y, ramp * opacity);
    };
    const auto bandCorner = [&](const SVertexPair& pair, bool inner) {
        // Inversion swaps the two ends of the ramp, so the weight is mirrored with it: 0.3 becomes
        // 0.7.
        vertex(inner ? pair.inner : pair.outer, inner ? innerRamp : 1 - innerRamp,
               pair.falloffExponent, inverted ? 1 - pair.falloffWeight : pair.falloffWeight);
    };

    // The fog coordinate stays current until it is set again, so this one call serves the bands
    // and the primitives below.
    gl.glFogCoordfEXT(opacity);
    glBegin(GL_QUADS);
    for (size_t i = 0; i < outline.size(); ++i) {
        const SVertexPair& a = outline[i];
        const SVertexPair& b = outline[(i + 1) % outline.size()];
        if (!a.detached && !b.detached)
            continue;
        // Along the inner edge and back along the outer one, so that the quad does not cross
        // itself.
        bandCorner(a, true);
        bandCorner(b, true);
        bandCorner(b, false);
        bandCorner(a, false);
    }
    glEnd();

    for (const SPrimitive& primitive : Tessellate()) {
        glBegin(primitive.type);
        // The ramp is the same at all these vertices, so no falloff runs across a primitive and
        // the exponent and weight are passed as 0.
        for (const CUlVector2 point : primitive.vertices)
            vertex(point, innerRamp, 0, 0);
        glEnd();
    }
}

/// Gives the scale from mask coordinates to pixels of the render.
CUlVector2 CUlShadingMask::PrepareDrawing(const SMaskView& view)
{
    // A mask without a size takes this one, so at least 1 is passed to keep the divisions below
    // from having a zero divisor. A frame 1920 wide rendered at 960 gives a scale of 0.5.
    AdoptRenderSize(std::max(view.renderSize.x, 1), std::max(view.renderSize.y, 1));
    return {view.renderSize.x / mWidth, view.renderSize.y / mHeight};
}

void CUlShadingMask::DrawOverlay(const SMaskView& view, bool keyPointsOnly)
{
    // This comes before the loop because it may still build a shape into the first contour.
    const CUlVector2 scale = PrepareDrawing(view);
    for (const auto& contour : mData->mContours)
        contour->DrawOverlay(view, scale, contour.get() == GetActiveContour(), keyPointsOnly);
}

void CUlShadingMask::DrawShaded(const SMaskView& view, std::span<const CUlRect, 2> textures,
                                float opacity, bool invert)
{
    const CUlVector2 scale = PrepareDrawing(view);
    for (const auto& contour : mData->mContours)
        contour->DrawShaded(view, scale, textures, opacity, invert);
}

} // namespace Kestrine
