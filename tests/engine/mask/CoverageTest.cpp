/*
 * Tests how mask contours are built from preset shapes, divided into outlines, triangulated and
 * rasterised. Expected values come from formulas and small tables held here, so results are
 * compared with geometry and not with stored images. A test fills a contour, by adopting a render
 * size, building a shape or appending point pairs, then reads back its points, area, triangles or
 * a plane of coverage. In a pair the inner position bounds full coverage and the outer one ends
 * the feather. Planes are indexed y * width + x; with a background of -1, an untouched pixel
 * differs from one written as 0.
 */
#include "tests/engine/mask/MaskSupport.h"

#include <limits>
#include <numbers>
#include <numeric>

namespace Kestrine {
namespace {

// Checks the second point against fixed numbers and covers the rest by symmetry about the centre
// of the frame. The parametric rows reach all four branches of TabledShape: ellipse, stadium in
// either direction, and rounded rectangle.
TEST(MaskShapes, EachKindBuildsItsPoints)
{
    // This is (sqrt(0.5) - 0.5) * 4 / 3, half of the 0.5523 of the radius at which a cubic's
    // control points stand for a quarter circle. Tangents in these tests are therefore half as
    // long as the usual control arm.
    constexpr double k = 0.2761423749;
    const struct
    {
        EMaskShape shape;
        CUlPoint size;
        SShapeParameters parameters;
        size_t count;
        CUlVector2 inner, outer, innerNext, outerPrevious; // of the second point
    } cases[] = {
        {EMaskShape::Square, {200, 100}, {}, 4, {125, 75}, {125, 75}, {}, {}},
        {EMaskShape::Circle, {200, 100}, {}, 4, {100, 25}, {100, 25}, {-25 * k, 0}, {25 * k, 0}},
        {EMaskShape::FeatheredEllipse,
         {200, 100},
         {},
         4,
         {100, 24.7018},
         {100, 18.3772},
         {-50.5964 * k, 0},
         {63.2456 * k, 0}},
        {EMaskShape::Parametric,
         {200, 100},
         {50, 0, 50},
         4,
         {100, 22.75},
         {100, -22.75},
         {-77.25 * k, 0},
         {122.75 * k, 0}},
        {EMaskShape::Parametric,
         {200, 100},
         {90, 100, 0},
         4,
         {100, -46.525},
         {100, -48.475},
         {-96.525 * k, 0},
         {98.475 * k, 0}},
        {EMaskShape::Parametric,
         {200, 100},
         {50, -100, 0},
         8,
         {199.9, 10},
         {200.1, 10},
         {0, -9.9 * k},
         {}},
        {EMaskShape::Parametric,
         {200, 100},
         {90, -50, 0},
         6,
         {214.35, 50},
         {215.65, 50},
         {0, -64.35 * k},
         {0, 65.65 * k}},
        {EMaskShape::Parametric,
         {100, 200},
         {10, -50, 0},
         6,
         {50, 15.35},
         {50, 14.65},
         {-34.65 * k, 0},
         {35.35 * k, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        CUlShadingMask mask(c.shape);
        mask.mParameters = c.parameters;
        mask.AdoptRenderSize(c.size.x, c.size.y);
        // Adopting the size that the mask already has must not count as a change of coverage, so
        // the stamp read after the first call has to survive the second one.
        const uint64_t stamp = mask.GetCoverageStamp();
        mask.AdoptRenderSize(c.size.x, c.size.y);
        EXPECT_EQ(mask.GetCoverageStamp(), stamp);

        const auto& points = mask.GetActiveContour()->GetPoints();
        ASSERT_EQ(points.size(), c.count);
        EXPECT_TRUE(IsAt(points[1].mInner.position, c.inner, 1e-3));
        EXPECT_TRUE(IsAt(points[1].mOuter.position, c.outer, 1e-3));
        EXPECT_TRUE(IsAt(points[1].mInner.next, c.innerNext, 1e-3));
        EXPECT_TRUE(IsAt(points[1].mOuter.previous, c.outerPrevious, 1e-3));
        // Points half a contour apart mirror each other through the centre, so their positions add
        // up to the frame size and their next tangents cancel. The circle in a 200 x 100 frame has
        // outer points at (100, 25) and (100, 75), which add up to (200, 100).
        for (size_t i = 0; i < c.count; ++i) {
            const SKnot& a = points[i].mOuter;
            const SKnot& opposite = points[(i + c.count / 2) % c.count].mOuter;
            EXPECT_TRUE(IsAt(a.position + opposite.position, {double(c.size.x), double(c.size.y)}));
            EXPECT_TRUE(IsAt(a.next, -opposite.next));
        }
    }
}

/// A point of the parametric shape: inner and outer position, then the inner previous and next
/// tangents and the outer ones.
using ShapeRow = std::array<CUlVector2, 6>;

/// The parametric shape as its tables give it, point by point.
std::vector<ShapeRow> TabledShape(double w, double h, const SShapeParameters& p)
{
    const double k = (std::sqrt(0.5) - 0.5) * 4 / 3;
    // Feather becomes the half width of the band as a share of the radius: 0 gives 0.01, 50 gives
    // 0.455 and 100 gives 0.9. The band therefore keeps some width even at a feather of 0.
    const double F = p.feather * 0.01 * 0.89 + 0.01, r = p.roundness * 0.01;
    // The midpoint grows or shrinks the shape around a neutral 50: 90 gives m = 0.3 and 10 gives m
    // = -0.3.
    const double m = (p.midpoint - 50) * 0.0075, cx = w / 2, cy = h / 2;
    // A zero tangent marks the end of a straight side. The stadium and rounded rectangle rows use
    // it on the side of a point that faces its straight neighbour.
    const CUlVector2 o{};
    if (r >= 0) {
        // Roundness moves both half axes towards their mean c, so 0 keeps the ellipse of the frame
        // and 100 gives a circle. For 200 x 100 with midpoint 90, roundness 100 and feather 0, c
        // is 75, a and b are 97.5 and f is 0.975, which puts the top inner point at 50 - 97.5 +
        // 0.975 = -46.525.
        const double c = (cx + cy) / 2, a = ((c - cx) * r + cx) * (1 + m);
        const double b = ((c - cy) * r + cy) * (1 + m), f = F * std::min(a, b);
        const double bi = (b - f) * k, bo = (b + f) * k, ai = (a - f) * k, ao = (a + f) * k;
        return {{{{cx + a - f, cy}, {cx + a + f, cy}, {0, bi}, {0, -bi}, {0, bo}, {0, -bo}}},
                {{{cx, cy - b + f}, {cx, cy - b - f}, {ai, 0}, {-ai, 0}, {ao, 0}, {-ao, 0}}},
                {{{cx - a + f, cy}, {cx - a - f, cy}, {0, -bi}, {0, bi}, {0, -bo}, {0, bo}}},
                {{{cx, cy + b - f}, {cx, cy + b + f}, {-ai, 0}, {ai, 0}, {-ao, 0}, {ao, 0}}}};
    }
    // For negative roundness q is the corner radius before the midpoint acts, M * (1 + 0.9 * r) /
    // 2. With M = 200, a roundness of -50 gives 55 and -100 gives 10.
    const double M = std::max(w, h), q = (M - M * -0.9 * r) * 0.5;
    // Once q reaches half the short side, the two corners on that side merge into one cap and two
    // of the eight points vanish. In a 100 x 200 frame at roundness -50, q = 55 exceeds cx = 50,
    // so the caps sit at the top and bottom.
    if (std::min(cx, cy) <= q && w <= h) {
        // The cap has two radii: R across the short side and q + d along the long one, so its
        // tangents differ by direction. With midpoint 10 and cx = 50, d is -15, R is 35 and f is
        // 0.35, which puts the top inner point at 0.35 + 15 = 15.35.
        const double d = m * cx, R = cx + d, f = F * R;
        const double ri = (R - f) * k, ro = (R + f) * k, qi = (q + d - f) * k, qo = (q + d + f) * k;
        return {{{{w + d - f, q}, {w + d + f, q}, o, {0, -qi}, o, {0, -qo}}},
                {{{cx, f - d}, {cx, -d - f}, {ri, 0}, {-ri, 0}, {ro, 0}, {-ro, 0}}},
                {{{f - d, q}, {-d - f, q}, {0, -qi}, o, {0, -qo}, o}},
                {{{f - d, h - q}, {-d - f, h - q}, o, {0, qi}, o, {0, qo}}},
                {{{cx, h + d - f}, {cx, h + d + f}, {-ri, 0}, {ri, 0}, {-ro, 0}, {ro, 0}}},
                {{{w + d - f, h - q}, {w + d + f, h - q}, {0, qi}, o, {0, qo}, o}}};
    }
    // The same stadium lying on its side, with the caps at the left and right. For 200 x 100,
    // midpoint 90, roundness -50 and feather 0, d is 15, R is 65 and f is 0.65, so the rightmost
    // inner x is 200 + 15 - 0.65 = 214.35.
    if (std::min(cx, cy) <= q) {
        const double d = m * cy, R = cy + d, f = F * R;
        const double ri = (R - f) * k, ro = (R + f) * k, qi = (q + d - f) * k, qo = (q + d + f) * k;
        return {{{{w - q, h + d - f}, {w - q, h + d + f}, o, {qi, 0}, o, {qo, 0}}},
                {{{w + d - f, cy}, {w + d + f, cy}, {0, ri}, {0, -ri}, {0, ro}, {0, -ro}}},
                {{{w - q, f - d}, {w - q, -d - f}, {qi, 0}, o, {qo, 0}, o}},
                {{{q, f - d}, {q, -d - f}, o, {-qi, 0}, o, {-qo, 0}}},
                {{{f - d, cy}, {-d - f, cy}, {0, -ri}, {0, ri}, {0, -ro}, {0, ro}}},
                {{{q, h + d - f}, {q, h + d + f}, {-qi, 0}, o, {-qo, 0}, o}}};
    }
    // Here the corners stay apart and one radius serves both directions. For 200 x 100 at
    // roundness -100, midpoint 50 and feather 0, R is 10 and f is 0.1, so the second point has its
    // inner x at 199.9 and its outer x at 200.1.
    const double d = m * q, R = q + d, f = F * R, ri = (R - f) * k, ro = (R + f) * k;
    return {{{{w + d - f, h - q}, {w + d + f, h - q}, {0, ri}, o, {0, ro}, o}},
            {{{w + d - f, q}, {w + d + f, q}, o, {0, -ri}, o, {0, -ro}}},
            {{{w - q, f - d}, {w - q, -d - f}, {ri, 0}, o, {ro, 0}, o}},
            {{{q, f - d}, {q, -d - f}, o, {-ri, 0}, o, {-ro, 0}}},
            {{{f - d, q}, {-d - f, q}, {0, -ri}, o, {0, -ro}, o}},
            {{{f - d, h - q}, {-d - f, h - q}, o, {0, ri}, o, {0, ro}}},
            {{{q, h + d - f}, {q, h + d + f}, {-ri, 0}, o, {-ro, 0}, o}},
            {{{w - q, h + d - f}, {w - q, h + d + f}, o, {ri, 0}, o, {ro, 0}}}};
}

TEST(MaskShapes, EveryParametricPointIsTheTabledOne)
{
    const struct
    {
        CUlPoint size;
        SShapeParameters parameters;
        size_t count; // ellipse 4, stadium 6, rounded rectangle 8
    } cases[] = {{{200, 100}, {50, 0, 50}, 4},
                 {{333, 187}, {71, 40, 13}, 4},
                 {{200, 100}, {90, 100, 0}, 4},
                 {{100, 200}, {10, -50, 0}, 6},
                 {{187, 333}, {64, -20, 80}, 6},
                 {{200, 100}, {90, -50, 0}, 6},
                 {{333, 187}, {22, -10, 35}, 6},
                 {{200, 100}, {50, -100, 0}, 8},
                 {{333, 187}, {77, -90, 100}, 8},
                 {{187, 333}, {31, -75, 60}, 8},
                 // Wider than the tables' range, and still within what touches the frame.
                 {{200, 100}, {50, 0, 300}, 4},
                 {{187, 333}, {64, -20, 250}, 6},
                 {{333, 187}, {77, -90, 400}, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        CUlShadingMask mask(EMaskShape::Parametric);
        mask.mParameters = c.parameters;
        mask.AdoptRenderSize(c.size.x, c.size.y);
        const auto& points = mask.GetActiveContour()->GetPoints();
        const std::vector<ShapeRow> table = TabledShape(c.size.x, c.size.y, c.parameters);
        // The table is counted before the points, so a row listed under the wrong kind of shape
        // fails by itself, and the indexing below stays within both vectors.
        ASSERT_EQ(table.size(), c.count);
        ASSERT_EQ(points.size(), c.count);
        for (size_t i = 0; i < c.count; ++i) {
            const CPointPair& point = points[i];
            EXPECT_TRUE(point.mDetached && point.mSpline && point.mSmooth);
            // The order must be that of ShapeRow, since the column number printed on failure
            // counts along it.
            const ShapeRow got{point.mInner.position, point.mOuter.position, point.mInner.previous,
                               point.mInner.next,     point.mOuter.previous, point.mOuter.next};
            for (size_t j = 0; j < got.size(); ++j)
                EXPECT_TRUE(IsAt(got[j], table[i][j], 1e-9)) << "point " << i << ", column " << j;
        }
    }
}

TEST(MaskShapes, AFeatherFarBeyondTheFrameCoversAllOfIt)
{
    // So wide a band folds the inner outline through the centre until the frame lies within it,
    // where every pixel is 1, whatever the falloff.
    for (const char* feather : {"00000005000000000", "1e5", "-5e9", "1e300"}) {
        // At 640 x 360, 0 and 60 give ellipses, while -50 and -100 give rounded rectangles: q is
        // 176 for -50, just below the half height of 180. By the table's formula, a feather of 1e5
        // at roundness 0 makes f about 160,202, so the inner half axes turn negative and far
        // exceed the frame.
        for (const char* roundness : {"0", "60", "-50", "-100"}) {
            SCOPED_TRACE(fmt::format("feather {}, roundness {}", feather, roundness));
            CUlXMLFile xml = Opened(fmt::format("<Mask><roundness>\"{}\"</roundness>"
                                                "<feather>\"{}\"</feather></Mask>",
                                                roundness, feather));
            std::unique_ptr<CUlError> error;
            const auto mask = CUlShadingMask::ReadXML(xml, error);
            ASSERT_TRUE(mask);
            // The background of -1 would expose a pixel that no band or interior reached, and the
            // comparison with 1 below allows no rounding.
            const std::vector<float> plane = Rasterise(*mask, 640, 360, -1);
            EXPECT_EQ(std::ranges::count(plane, 1.0f), std::ssize(plane));
        }
    }
}

TEST(MaskCoverage, AFeatherFarBeyondTheFrameKeepsTheRampOfItsWholeBand)
{
    // A circle whose feather points lie far away: rasterised as it is, its thousands of thin quads
    // would cross every row, so a band longer than four diagonals of the frame is rasterised
    // shorter. The frame still sees the ramp of the whole band, where a linear falloff is
    // 1 - (r - inner) / (far - inner) at the distance r from the centre; an exponent of 1 and a
    // weight of 0 give that value cubed.
    constexpr int kWidth = 320, kHeight = 180;
    constexpr double kInner = 20, kArc = (std::numbers::sqrt2 / 2 - 0.5) * 4 / 3;
    const CUlVector2 centre{kWidth / 2.0, kHeight / 2.0};
    const double diagonal = std::hypot(kWidth, kHeight);
    // With an outer radius of 1e8 the ramp falls by less than 2e-6 inside the frame. Ten
    // diagonals, about 3,672, make a slope that can be measured: at a corner, 183.6 from the
    // centre, the ramp is 1 - 163.6 / 3,651.5, or about 0.955.
    for (const auto& [far, exponent] : {std::pair(1e8, 0.0), {1e8, 1.0}, {10 * diagonal, 0.0}}) {
        SCOPED_TRACE(fmt::format("outer radius {}, falloff exponent {}", far, exponent));
        CUlShadingMask mask;
        CContour& contour = *mask.GetActiveContour();
        for (const CUlVector2 outward : {CUlVector2{1, 0}, {0, -1}, {-1, 0}, {0, 1}}) {
            // A quarter turn of the outward direction, pointing along the contour: from (1, 0) it
            // gives (0, -1), which is where the next point lies. The order of the four directions
            // and this sign must agree, or the arcs loop.
            const CUlVector2 forward{outward.y, -outward.x};
            CPointPair point(centre + outward * kInner, contour.GetTime());
            point.mOuter = {centre + outward * far, forward * (-far * kArc),
                            forward * (far * kArc)};
            point.mInner.previous = forward * (-kInner * kArc);
            point.mInner.next = forward * (kInner * kArc);
            point.mDetached = point.mSpline = point.mSmooth = true;
            point.mFalloffExponent = exponent;
            point.mFalloffWeight = 0;
            point.SetKeys(contour.GetTime());
            contour.AppendPoint(point);
        }
        const std::vector<float> plane = Rasterise(mask, kWidth, kHeight, -1);
        for (int y = 0; y < kHeight; y += 3) {
            for (int x = 0; x < kWidth; x += 3) {
                const double r = Length(CUlVector2{double(x), double(y)} - centre);
                const double ramp = r <= kInner ? 1 : 1 - (r - kInner) / (far - kInner);
                // An exponent of 0 leaves the ramp as it is and 1 cubes it. The tolerance is less
                // than a tenth of the 0.045 by which the ramp of ten diagonals falls towards a
                // corner.
                ASSERT_NEAR(plane[y * kWidth + x], std::pow(ramp, 2 * exponent + 1), 4e-3)
                    << x << ", " << y;
            }
        }
    }
}

TEST(MaskOutline, IsDividedByFlatnessAndCoversTheAnalyticArea)
{
    // The circle's radius is a quarter of the shorter side, so these are radii of 5, 25 and 100.
    // They take 4, 4 and 16 vertices per quarter: a larger curve needs more pieces to stay equally
    // flat.
    for (const auto& [side, vertices] : {std::pair(20, 16u), {100, 16u}, {400, 64u}}) {
        CContour contour;
        contour.BuildShapeContour(EMaskShape::Circle, {800, double(side)}, {});
        EXPECT_EQ(contour.BuildOutline().size(), vertices);
    }

    CUlShadingMask mask;
    CContour& contour = *mask.GetActiveContour();
    contour.BuildShapeContour(EMaskShape::Circle, {401, 400}, {});
    // The circle of radius 100 around (200.5, 200) becomes an ellipse with half axes of 150 and
    // 100. Scaling about x = 200 also moves its centre, to 200 + 0.5 * 1.5 = 200.75, which the
    // check of the interior point relies on.
    contour.Scale({1.5, 1}, {200, 200}, 1, 0, kEveryPoint);
    const double area = std::numbers::pi * 150 * 100;
    const std::vector<float> plane = Rasterise(mask, 401, 333);
    EXPECT_NEAR(std::accumulate(plane.begin(), plane.end(), 0.0), area, area / 100);
    EXPECT_NEAR(contour.GetArea(), area, area / 100);

    CUlVector2 inside;
    ASSERT_TRUE(contour.FindInteriorPoint(inside));
    // Dividing by the half axes turns the ellipse into a unit circle, so one length tells whether
    // the point lies inside.
    EXPECT_LT(Length(Scaled(inside - CUlVector2{200.75, 200}, {1 / 150.0, 1 / 100.0})), 1.001);

    // Of the four points, at heights 200, 100, 200 and 300, the rectangle holds the first three.
    // The one left over encloses nothing, so there must be no triangles.
    contour.SelectInRectangle({0, 0}, {500, 250}, ESelectMode::Replace, EPointChoice::Inner);
    contour.DeleteSelectedPoints(true);
    EXPECT_EQ(contour.GetPoints().size(), 1u);
    EXPECT_TRUE(contour.Tessellate().empty());
}

TEST(MaskOutline, HostileCoordinatesTessellateToTheirArea)
{
    // Far, tiny, non-finite or overlapping places and tangents, and an outline that crosses itself
    // without end: each mask finishes, with the area that its inner polygon has. A far outer
    // outline divides every segment thousands of times, and a straight or tiny inner outline takes
    // those vertices along, collinear or coincident.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN(), kArc = 0.2761423749;
    struct SKnots
    {
        CUlVector2 inner, outer, innerNext = {}, outerNext = {};
        double previousSign = -1; ///< 1 turns the curve back along the way it came
    };
    const auto circle = [&](double inner, double outer) {
        std::vector<SKnots> knots;
        for (const CUlVector2 outward : {CUlVector2{1, 0}, {0, -1}, {-1, 0}, {0, 1}}) {
            const CUlVector2 forward{outward.y, -outward.x};
            knots.push_back({outward * inner, outward * outer, forward * (inner * kArc),
                             forward * (outer * kArc)});
        }
        return knots;
    };
    // Every step-th of `count` points on a circle, joined by straight edges: they cross
    // count * (step - 1) times. By the non-zero rule it covers its outer star, whose inner corners
    // lie where the edges from two neighbouring points meet.
    const auto star = [](int count, int step, double radius) {
        std::vector<SKnots> knots;
        for (int i = 0; i < count; ++i) {
            // Step and count must share no factor, or the walk returns to its start before it has
            // visited every point. With 7 and 3 the order is 0, 3, 6, 2, 5, 1, 4.
            const double angle = 2 * std::numbers::pi * (i * step % count) / count;
            const CUlVector2 place =
                CUlVector2{32, 18} + CUlVector2{std::cos(angle), std::sin(angle)} * radius;
            knots.push_back({place, place});
        }
        return knots;
    };
    const auto starArea = [](int count, int step, double radius) {
        const double pi = std::numbers::pi;
        // The star consists of 2 * count triangles around the centre, each with an angle of pi /
        // count between a tip and an inner corner. Five points with a step of 2 give 1.12257 *
        // radius², the factor that the five-pointed star of a later test uses.
        return count * radius * radius * std::sin(pi / count) * std::cos(pi * step / count) /
               std::cos(pi * (step - 1) / count);
    };
    // Areas are those of the inner polygon alone. The three places in one row give 8, half of a
    // base of 8 by a height of 2. For places at 1e300 the expected 2e18 is the triangle with its
    // corners held at 1e9 from the origin on both axes.
    const struct
    {
        const char* name;
        std::vector<SKnots> knots;
        double area;
        double tolerance;
    } cases[] = {
        {"a straight inner outline, far feather",
         {{{20, 4}, {1e8, 0}, {}, {0, 5e7}}, {{16, 2}, {16, -1e8}}, {{12, 0}, {-1e8, 4}}},
         0,
         1e-6},
        {"a triangle, far feather",
         {{{20, 4}, {1e8, 4}, {}, {0, 5e7}}, {{16, 2}, {16, -1e8}}, {{12, 4}, {-1e8, 4}}},
         8,
         1e-6},
        {"a circle of 1e-300", circle(1e-300, 1e8), 0, 1e-9},
        {"a circle of 20, feather at 1e9", circle(20, 1e9), std::numbers::pi * 400, 0.4},
        {"a circle of 1e8", circle(1e8, 1e8), std::numbers::pi * 1e16, 1e13},
        {"places beyond 1e9",
         {{{-1e300, -1e300}, {}}, {{1e300, -1e300}, {}}, {{1e300, 1e300}, {}}},
         2e18,
         1e6},
        {"a feather that is no number",
         {{{0, 5}, {nan, nan}}, {{10, 0}, {nan, 0}}, {{10, 10}, {0, nan}}},
         50,
         1e-9},
        // Two chains of 10,000 vertices that lie within half a pixel of each other.
        {"one arc, there and back",
         {{{-1e7, 0}, {-1e7, 0}, {0, -5e6}, {0, -5e6}, 1},
          {{1e7, 0}, {1e7, 0}, {0, 5e6}, {0, 5e6}, 1}},
         0,
         1e9},
        {"a star of 7 points", star(7, 3, 16), starArea(7, 3, 16), 1e-3},
        // 1.1 million crossings, drawn as a star of 256 points that crosses itself 3,072 times.
        {"a star of 4,096 points", star(4096, 269, 16), starArea(4096, 269, 16), 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CUlShadingMask mask;
        mask.AdoptRenderSize(64, 36);
        CContour& contour = *mask.GetActiveContour();
        for (const SKnots& knots : c.knots) {
            CPointPair point(knots.inner, contour.GetTime());
            // The previous tangent is derived from the next one. The usual sign of -1 lets the
            // curve run straight through the point, and 1 makes a cusp with both arms on the same
            // side.
            point.mInner = {knots.inner, knots.innerNext * knots.previousSign, knots.innerNext};
            point.mOuter = {knots.outer, knots.outerNext * knots.previousSign, knots.outerNext};
            point.mDetached = point.mSpline = true;
            point.SetKeys(contour.GetTime());
            contour.AppendPoint(point);
        }
        EXPECT_NEAR(contour.GetArea(), c.area, c.tolerance);
        // A value that is not a number fails both comparisons, so this check rejects it as well.
        for (const float value : Rasterise(mask, 64, 36))
            ASSERT_TRUE(value >= 0 && value <= 1);
    }
}

TEST(MaskCoverage, FollowsTheFalloffCurve)
{
    const struct
    {
        double exponent, weight;
        // Halfway through the band, at z = 0.5, the four curves give 0.5, 0.5, 0.875 and about
        // 0.354. The weight has no effect at an exponent of 0, hence the arbitrary 0.9 there.
        double (*curve)(double z);
    } cases[] = {{0, 0.9, [](double z) { return z; }},
                 {1, 0.5, [](double z) { return z * z * (3 - 2 * z); }},
                 {1, 1, [](double z) { return 1 - std::pow(1 - z, 3); }},
                 {0.25, 0, [](double z) { return std::pow(z, 1.5); }}};
    for (const auto& c : cases) {
        CUlShadingMask mask;
        AddPolygon(*mask.GetActiveContour(), {{20, 20}, {70, 20}, {70, 50}, {20, 50}},
                   {{10, 12}, {90, 12}, {90, 55}, {10, 55}});
        mask.GetActiveContour()->SetSelectionFalloff(c.exponent, c.weight, false, true);
        const std::vector<float> plane = Rasterise(mask, 97, 61, -1);
        for (int y = 0; y < 61; ++y) {
            for (int x = 0; x < 97; ++x) {
                // The band is 10 wide on the left, 20 on the right, 8 at the top and 5 at the
                // bottom. The smallest of the four ramps counts, because neighbouring bands meet
                // where their ramps are equal: at (15, 16), on the line between the top left
                // corners, the left and top ramps are both 0.5.
                const double z = std::min(
                    {(x - 10) / 10.0, (90 - x) / 20.0, (y - 12) / 8.0, (55 - y) / 5.0, 1.0});
                ASSERT_NEAR(plane[y * 97 + x], z > 0 ? c.curve(z) : -1, 1e-5) << x << ", " << y;
            }
        }
    }
}

/// The ramp inside a triangle, 0 outside.
double RampIn(CUlVector2 p, const STriangle2D& t, const std::array<double, 3>& ramps)
{
    double ramp = 0;
    for (int i = 0; i < 3; ++i) {
        // The barycentric share of corner i: the triangle of p and the opposite edge over the
        // whole triangle. Both areas carry the sign of the winding, so either winding works. The
        // triangle must have an area, and a point on its edge counts as inside.
        const double share =
            Cross(t[(i + 1) % 3] - p, t[(i + 2) % 3] - p) / Cross(t[1] - t[0], t[2] - t[0]);
        if (share < 0)
            return 0;
        ramp += share * ramps[i];
    }
    return ramp;
}

TEST(MaskCoverage, DentedAndTwistedBandsAreRampsOverTheirTriangles)
{
    // The band along the top edge, from A to B; the other corners have no feather.
    const CUlVector2 a{20.3, 40.2}, b{80.1, 40.4};
    const struct
    {
        CUlVector2 outerA, outerB;
        CContour::EFeatherClass featherClass;
    } cases[] = {{{55.2, 33.3}, {90.2, 5.1}, CContour::EFeatherClass::SplitFromOuterA},
                 {{10.2, 5.1}, {45.2, 33.3}, CContour::EFeatherClass::SplitFromInnerA},
                 {{70.2, 10.1}, {30.2, 10.3}, CContour::EFeatherClass::Twisted}};
    for (const auto& c : cases) {
        CUlShadingMask mask;
        AddPolygon(*mask.GetActiveContour(), {a, b, {50, 90}}, {c.outerA, c.outerB, {50, 90}});
        mask.PrepareRasterization({0, 0, 100, 40}, true);
        for (int y = 0; y < 40; ++y)
            mask.RasterizeRow(y, 0, 100, 100, y, nullptr, true);
        const std::vector<float> plane = Rasterise(mask, 100, 40);
        EXPECT_EQ(mask.GetActiveContour()->BuildOutline()[0].featherClass, c.featherClass);
        // The highest corner lies at 5.1 or below it, so rows 0 to 4 add no spans and row 5 still
        // starts at index 0. The entry after the last row closes the table.
        EXPECT_EQ(mask.GetSpanTable().rowStarts[5], 0u);
        EXPECT_EQ(mask.GetSpanTable().rowStarts[40], mask.GetSpanTable().spans.size());

        const bool fromOuterA = c.featherClass == CContour::EFeatherClass::SplitFromOuterA;
        for (int i = 0; i < 4000; ++i) {
            const CUlVector2 p{double(i % 100), double(i / 100)};
            // Inner and outer outline share the corner at (50, 90), so the bands along the other
            // two edges are single triangles. Pixels they reach are left out, since there more
            // than one band may write.
            double wanted = std::max(RampIn(p, {c.outerA, a, {50, 90}}, {0, 1, 1}),
                                     RampIn(p, {c.outerB, b, {50, 90}}, {0, 1, 1}));
            if (wanted > 0)
                continue; // the neighbouring bands reach here
            if (c.featherClass == CContour::EFeatherClass::Twisted) {
                // The lines from a and b to their outer points cross about 0.4 of the way in from
                // the outer side, at a height near 22.1. Below that, the middle column is checked
                // against a straight rise from 0 at 10.2 to 1 at 40.3.
                const double twist = Lerp(c.outerA.y, a.y, 0.4);
                if (p.y > twist + 1 && std::abs(p.x - 50) < 1) {
                    ASSERT_NEAR(plane[i], (p.y - 10.2) / 30.1, 0.01) << p.y;
                }
                continue;
            }
            // The diagonal runs from the outer point of A to b, or from a to the outer point of B.
            // One triangle holds the inner edge at 1 and the other the outer edge at 0; the
            // maximum joins them, as RampIn is 0 outside. The interior starts below row 39 and
            // cannot interfere.
            wanted = std::max(RampIn(p, {a, b, fromOuterA ? c.outerA : c.outerB}, {1, 1, 0}),
                              RampIn(p, {c.outerA, c.outerB, fromOuterA ? b : a}, {0, 0, 1}));
            ASSERT_NEAR(plane[i], wanted, 1e-4) << p.x << ", " << p.y;
        }
    }
}

TEST(MaskCoverage, CrossingOutlinesAreEvenOddAndLaterContoursOverwrite)
{
    CUlShadingMask mask;
    std::vector<CUlVector2> star;
    for (int i = 0; i < 5; ++i)
        star.push_back({50.3 + 45 * std::sin(i * 0.8 * std::numbers::pi),
                        50.2 - 45 * std::cos(i * 0.8 * std::numbers::pi)});
    AddPolygon(*mask.GetActiveContour(), star);
    auto hole = std::make_unique<CContour>();
    AddPolygon(*hole, {{46.5, 15.5}, {53.5, 15.5}, {53.5, 25.5}, {46.5, 25.5}});
    hole->SetPositive(false);
    mask.MakeDataUnique().AddContour(std::move(hole));

    const std::vector<float> plane = Rasterise(mask, 100, 100, -1);
    // The edges wind twice around the middle, which is an even count, so it stays at the
    // background. The later negative contour writes 0 over the arm instead of restoring -1.
    EXPECT_EQ(plane[50 * 100 + 50], -1); // the pentagon in the middle
    EXPECT_EQ(plane[30 * 100 + 50], 1);
    EXPECT_EQ(plane[20 * 100 + 50], 0);
    EXPECT_EQ(plane[20 * 100 + 5], -1);
    // The triangles, by contrast, fill the whole star, with a vertex at each of its 5 crossings.
    CContour& outlined = *mask.GetActiveContour();
    // The size has to be read before GetArea, which makes the triangles that the contour then
    // keeps. The growth is 64 bytes for each triangle and 40 for each of the 5 added vertices.
    const uint32_t bytes = outlined.GetMemorySize();
    EXPECT_NEAR(outlined.GetArea(), 1.1225699 * 45 * 45, 0.01);
    EXPECT_EQ(outlined.GetMemorySize() - bytes, 64 * outlined.Tessellate().size() + 40 * 5);
}

} // namespace
} // namespace Kestrine
