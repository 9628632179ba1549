/*
 * Checks the transformation widget's hit test, its drags and typed operations, and the overlay
 * drawn with OpenGL. The contour tests build the same square, let its widget act on it and follow
 * one outer point, then apply the matching reset and expect the point back. The overlay tests draw
 * into an off-screen context and read pixels back, so they depend on LookAtPixels making one
 * drawing unit equal one pixel. Widget visibility is shared by all widgets, so a test that hides
 * them shows them again before it ends.
 */
#include "tests/engine/mask/MaskSupport.h"
#include "tests/support_gl/OpenGLContext.h"

#include <GL/gl.h>

namespace Kestrine {
namespace {

using EHandle = CUlTransformationWidget::EHandle;
using EOperation = CUlTransformationWidget::EOperation;

// The centre is (100, 100). The tests follow the point at index 1, which lies at (20, -20) from
// it.
const std::vector<CUlVector2> kSquare = {{80, 80}, {120, 80}, {120, 120}, {80, 120}};

TEST(Widget, HandlesAreFoundInTheirOrderAndSharedEdgesBelongToNeither)
{
    // The second widget has its optional handles switched off, so the feather and shear places
    // find nothing there, while moving, scaling and turning work as before.
    const CUlTransformationWidget all(true, true, true), plain(false, false, false);
    const struct
    {
        CUlVector2 local;
        EHandle withAll, plain;
    } cases[] = {{{0, 0}, EHandle::Move, EHandle::Move},
                 // On the edge between two triangles of the disc, which counts for neither.
                 {{-0.1, 0.1}, EHandle::None, EHandle::None},
                 {{0.1, -0.1}, EHandle::None, EHandle::None},
                 {{-0.1, 0.1001}, EHandle::Move, EHandle::Move},
                 {{0.2, 0.2}, EHandle::Move, EHandle::Move},
                 {{-0.25, 1.9}, EHandle::ScaleY, EHandle::ScaleY},
                 {{1.9, -0.25}, EHandle::ScaleX, EHandle::ScaleX},
                 {{0, 1.9}, EHandle::None, EHandle::None},
                 {{0.6, 0.7}, EHandle::ScaleUniform, EHandle::ScaleUniform},
                 {{-0.7, -0.3}, EHandle::Rotate, EHandle::Rotate},
                 {{0.5, 1.4}, EHandle::Feather, EHandle::None},
                 {{-0.9, 1.1}, EHandle::ShearY, EHandle::None},
                 {{1.1, -0.9}, EHandle::ShearX, EHandle::None}};
    for (const auto& c : cases) {
        EXPECT_EQ(all.FindHandle(c.local), c.withAll) << c.local.x << ", " << c.local.y;
        EXPECT_EQ(plain.FindHandle(c.local), c.plain) << c.local.x << ", " << c.local.y;
    }
}

TEST(Widget, EachHandleDragsTheContourAndItsResetTakesThatBack)
{
    // Scaling goes by (100 + end) / (100 + start), measured along the handle's axis. For the x
    // handle that is 168 / 140 = 1.2, taking 20 to 24. On the diagonal, (26, -24) and (36, -34)
    // project to 25√2 and 35√2, which gives about 1.104.
    const double diagonalRatio = (100 + 35 * std::sqrt(2.0)) / (100 + 25 * std::sqrt(2.0));
    // The feather drag travels 10√2 along the diagonal, and 10 / 101 of that, about 1.4, is added
    // to both coordinates of the outer point.
    const double feather = 10 * std::sqrt(2.0) * 10 / 101;
    const struct
    {
        CUlVector2 from, to; // relative to the centre
        CUlVector2 corner;   // where the outer point of (20, -20) goes
        EOperation reset;
    } cases[] = {
        {{2, 1}, {9, -4}, {27, -25}, EOperation::ResetPosition},
        {{40, 6}, {68, 30}, {24, -20}, EOperation::ResetScale},
        {{-6, -40}, {0, -68}, {20, -24}, EOperation::ResetScale},
        {{26, -24}, {36, -34}, {20 * diagonalRatio, -20 * diagonalRatio}, EOperation::ResetScale},
        {{-20, 2}, {2, 20}, {-20, -20}, EOperation::ResetRotation},
        {{41, -39}, {51, -49}, {20 + feather, -20 - feather}, EOperation::ResetFeather},
        {{25, 22}, {75.5, 22}, {10, -20}, EOperation::ResetShear},
        {{-22, -25}, {-22, -75.5}, {20, -10}, EOperation::ResetShear}};
    const CUlVector2 centre{100, 100};
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        CContour contour;
        AddPolygon(contour, kSquare);
        CUlTransformationWidget& widget = contour.GetWidget();
        // The place where the drag begins decides which handle is held for the whole drag, so the
        // start points must fall on the handles found around the polygon's centre.
        widget.BeginDrag(centre + c.from, {1, 1});
        widget.Drag(centre + c.to, false, {});
        EXPECT_TRUE(IsAt(contour.GetPoints()[1].mOuter.position - centre, c.corner));
        widget.ApplyOperation(c.reset, {1, 1}, false, {});
        EXPECT_TRUE(IsAt(contour.GetPoints()[1].mOuter.position, kSquare[1]));
    }
}

TEST(Widget, TypedOperationsMoveTheContourAndTheirResetsTakeThatBack)
{
    const CUlVector2 centre{100, 100};
    const struct
    {
        EOperation operation;
        CUlVector2 delta;
        EOperation reset;
        std::optional<CUlVector2> corner; // where the outer point of (20, -20) goes
    } cases[] = {// A turn by a takes d to (dx cos a + dy sin a, dy cos a - dx sin a).
                 {EOperation::Rotate, {90, 0}, EOperation::ResetRotation, CUlVector2{-20, -20}},
                 {EOperation::Rotate, {-90, 0}, EOperation::ResetRotation, CUlVector2{20, 20}},
                 {EOperation::Shear, {3, 0.5}, EOperation::ResetShear, std::nullopt},
                 {EOperation::Shear, {0.5, -3}, EOperation::ResetShear, std::nullopt},
                 {EOperation::Feather, {2, 0}, EOperation::ResetFeather, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        CContour contour;
        AddPolygon(contour, kSquare);
        CUlTransformationWidget& widget = contour.GetWidget();
        widget.ApplyOperation(c.operation, c.delta, false, {});
        const CUlVector2 moved = contour.GetPoints()[1].mOuter.position;
        // Without this, an operation that did nothing would pass, since its reset would then find
        // the point in place.
        EXPECT_FALSE(IsAt(moved, kSquare[1]));
        if (c.corner) {
            EXPECT_TRUE(IsAt(moved - centre, *c.corner));
        }
        widget.ApplyOperation(c.reset, {1, 1}, false, {});
        EXPECT_TRUE(IsAt(contour.GetPoints()[1].mOuter.position, kSquare[1]));
    }
}

TEST(Widget, EditsNothingOffKeyAloneOrThroughZero)
{
    CContour contour;
    AddPolygon(contour, kSquare);
    CUlTransformationWidget& widget = contour.GetWidget();
    // This holds the x scale handle at 40 from the centre and pulls it to -150. The factor would
    // be (100 - 150) / 140, which is below zero, so the drag must leave the points alone.
    widget.BeginDrag({140, 106}, {1, 1});
    widget.Drag({-50, 106}, false, {});
    // The contour's only key is at frame 0, so at 5 an ordinary move changes nothing. With the
    // third argument true only the pivot moves, which is allowed off a key and leaves the points
    // untouched.
    contour.SetTime(5);
    widget.ApplyOperation(EOperation::Move, {3, 3}, false, {});
    widget.ApplyOperation(EOperation::Move, {7, 0}, true, {});
    EXPECT_TRUE(IsAt(contour.GetPoints()[1].mInner.position, kSquare[1]));

    // The pivot is remembered for each selection.
    contour.SelectAll(true);
    // This shift belongs to the selection that is active now. Once the selection is cleared, the
    // pivot is back at (107, 100), without the 9.
    widget.ApplyOperation(EOperation::Move, {0, 9}, true, {});
    contour.SelectAll(false);
    EXPECT_TRUE(IsAt(widget.GetPosition(), {107, 100}));
}

// glOrtho multiplies onto the current matrix, so this needs a fresh projection and is called once
// for each context. Clearing alpha to 0 lets the tests tell drawn pixels from untouched ones.
void LookAtPixels(int width, int height)
{
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, width, 0, height, -2, 2);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

TEST(MaskOverlay, TheWidgetIsDrawnWhereTheHitTestFindsIt)
{
    const Testing::OpenGLContext context(200, 160);
    LookAtPixels(200, 160);
    CUlTransformationWidget widget(true, true, true);
    // On screen this is (40 · 2 + 15, 150 · 0.5 + 5) = (95, 80), near the middle of the picture,
    // so the handles have room around them.
    widget.SetPosition({40, 150}, 0.6);
    const CUlVector2 scale{2, 0.5}, offset{15, 5};
    widget.Draw(scale, offset, true);

    const auto pixels = context.ReadPixels();
    int hits = 0;
    for (int i = 0; i < 200 * 160; ++i) {
        int around = 0;
        for (int k = 0; k < 25; ++k) {
            // The 25 samples run from half a pixel before the pixel to half a pixel past it.
            // Screen places are taken back to the widget's own space by subtracting the offset and
            // multiplying by (0.5, 2), the inverse of the scale.
            const CUlVector2 screen{i % 200 + k % 5 * 0.5 - 0.5, i / 200 + k / 5 * 0.5 - 0.5};
            around += widget.IsOverHandle(Scaled(screen - offset, {0.5, 2}), scale);
        }
        hits += around == 25;
        // Only pixels wholly on or wholly off a handle are judged; those on a border depend on how
        // the edge is rasterised and are skipped. Inside, alpha must be set; outside, green must
        // be absent.
        if (around == 25 || around == 0) {
            // The black outline may hide the fill, and reaches a little beyond it.
            ASSERT_EQ(pixels[i][around ? 3 : 1] > 0, around == 25) << i % 200 << ", " << i / 200;
        }
    }
    // Guards against a pass in which no pixel was ever found on a handle.
    EXPECT_GT(hits, 3000);
}

TEST(MaskOverlay, PointsAndShadingLieInTheViewport)
{
    const Testing::OpenGLContext context(100, 80);
    LookAtPixels(100, 80);
    CUlShadingMask mask;
    mask.mWidth = mask.mHeight = 200;
    AddPolygon(*mask.GetActiveContour(), {{40, 40}, {160, 40}, {160, 120}, {40, 120}},
               {{0, 40}, {200, 40}, {200, 120}, {0, 120}});
    const SMaskView view{{20, 10, 70, 60}, {0, 0, 100, 100}, {100, 100}};
    const auto at = [&](int x, int y) { return context.ReadPixels()[y * 100 + x]; };

    mask.SetTime(1);
    // Hides the widget so that its handles can't cover the pixels being checked.
    CUlTransformationWidget::SetVisible(false);
    mask.DrawOverlay(view, true);
    CUlTransformationWidget::SetVisible(true);
    EXPECT_NEAR(at(62, 42)[0], 0.75, 0.01); // red, since it has no key here
    // The contour's line falls on the border between rows 19 and 20, so either row may hold it,
    // and their sum is tested.
    EXPECT_GT(at(45, 20)[1] + at(45, 19)[1], 0.5);
    EXPECT_EQ(at(45, 30)[3], 0);

    const CUlRect textures[] = {view.image, view.image};
    mask.DrawShaded(view, textures, 1, true);
    EXPECT_EQ(at(45, 30), (std::array<float, 4>{0, 0, 1, 0}));
    // The image is a quarter of the mask's size, so the centre of this pixel lies at (22.5 - 20) ·
    // 4 = 10 of the 40 units of feather. Coverage is 0.25 there, and alpha holds the rest, 0.75.
    EXPECT_NEAR(at(22, 30)[3], 0.75, 0.01);
    EXPECT_NEAR(at(22, 30)[1], 0.5, 0.01);
}

TEST(MaskOverlay, ASplinePointShowsHandlesAtItsPositionPlusEachTangent)
{
    const Testing::OpenGLContext context(100, 80);
    // Mask units are twice the view's pixels: (60, 100) is drawn at (30, 50).
    const SMaskView view{{0, 0, 100, 80}, {0, 0, 100, 80}, {100, 80}};
    const auto at = [&](int x, int y) { return context.ReadPixels()[y * 100 + x]; };
    CUlTransformationWidget::SetVisible(false);
    LookAtPixels(100, 80);
    for (const bool spline : {false, true}) {
        SCOPED_TRACE(spline);
        glClear(GL_COLOR_BUFFER_BIT);
        CUlShadingMask mask;
        mask.mWidth = 200;
        mask.mHeight = 160;
        CContour& contour = *mask.GetActiveContour();
        for (const CUlVector2 corner : {CUlVector2{60, 100}, {140, 100}, {100, 40}}) {
            CPointPair point(corner, 0);
            if (corner.x == 60) {
                point.mSpline = spline;
                // Tangents are offsets from the point: (60, 100) + (-40, 0) is drawn at (10, 50),
                // and (60, 100) + (0, 40) at (30, 70). The first pass gives the same tangents to a
                // point that is not a spline, and nothing may appear for them.
                point.mInner.previous = {-40, 0};
                point.mInner.next = {0, 40};
                point.mOuter = point.mInner;
            }
            point.SetKeys(0);
            contour.AppendPoint(point);
        }
        mask.DrawOverlay(view, true);
        // The handle squares at (10, 50) and (30, 70), and the line up to the second.
        for (const auto& [x, y] : {std::pair{10, 50}, {30, 70}, {30, 62}}) {
            if (spline) {
                EXPECT_GT(at(x, y)[1], 0.3) << x << ", " << y;
            } else {
                EXPECT_EQ(at(x, y)[1], 0) << x << ", " << y;
            }
        }
        // This is where both tangents added together would land, so a handle here would mean that
        // they were not applied separately.
        EXPECT_EQ(at(10, 70)[1], 0);
    }
    CUlTransformationWidget::SetVisible(true);
}

} // namespace
} // namespace Kestrine
