/*
 * Draws shading masks on the GPU and holds the coverage to a formula, to the CPU rasteriser or to
 * a value known beforehand. AddPolygon fills a contour with the corners from Regular; Draw or
 * DrawOnCpu turns the mask into a picture, which PicturesAgree compares with the expected one. For
 * feathered polygons that one comes from Growth, which says how far out a pixel lies, and
 * MaskFalloff. The formulas and DrawOnCpu both sample at kSample, where the kernel does, so that a
 * difference is an error of coverage and not of position.
 */
#include "engine/gpu/mask/SDeviceSetup.h"
#include "tests/support_formulas/Formulas.h"
#include "tests/support_gpu/GpuTest.h"

#include <numbers>

namespace Kestrine {
namespace {

using namespace Formulas;
using namespace Testing;

// Coverage lies in 0..1, so a -7 left in a buffer shows a pixel that was never written.
constexpr float kUnwritten = -7;
/// Where the kernel samples a pixel: its centre, less the nudge that the vertices get.
constexpr CUlVector2 kSample{0.5 - 0.11, 0.5 - 0.17};

/// With `feather` the outer outline is the inner one grown about `centre`.
void AddPolygon(CContour& contour, const std::vector<CUlVector2>& corners, double feather = 0,
                CUlVector2 centre = {})
{
    // A corner at distance r from the centre gets its outer point at r * (1 + feather): with 0.8,
    // a corner 10 away has its outer point 18 away. With 0 both outlines coincide and the point
    // stays attached.
    for (const CUlVector2 corner : corners) {
        CPointPair point(corner, 0);
        point.mDetached = feather != 0;
        point.mOuter.position = corner + (corner - centre) * feather;
        point.mFalloffExponent = 0.6;
        point.mFalloffWeight = 0.3;
        point.SetKeys(0);
        contour.AppendPoint(std::move(point));
    }
}

std::vector<CUlVector2> Regular(int count, CUlVector2 centre, CUlVector2 radii, double turn = 0)
{
    std::vector<CUlVector2> corners;
    for (int i = 0; i < count; ++i) {
        const double angle = turn + 2 * std::numbers::pi * i / count;
        corners.push_back(centre +
                          CUlVector2{radii.x * std::cos(angle), radii.y * std::sin(angle)});
    }
    return corners;
}

/// By how much a convex polygon must grow about `centre` to reach the point.
double Growth(const std::vector<CUlVector2>& corners, CUlVector2 centre, CUlVector2 point)
{
    // The ratio compares the point's distance from the centre, measured square to an edge, with
    // that of the edge itself; the largest ratio decides. In a square reaching 10 from its centre,
    // a point 15 to the right gives 300 / 200 = 1.5. A reversed winding flips the sign of both
    // products, so the ratio stays. The centre must lie inside, or a divisor may be 0.
    const auto cross = [](CUlVector2 u, CUlVector2 v) { return u.x * v.y - u.y * v.x; };
    double growth = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
        const CUlVector2 edge = corners[(i + 1) % corners.size()] - corners[i];
        growth = std::max(growth, cross(point - centre, edge) / cross(corners[i] - centre, edge));
    }
    return growth;
}

/// In the mask's own row order.
Picture Draw(CUlShadingMask& mask, int width, int height, CUlVector2 scale = {1, 1},
             CUlVector2 offset = {}, bool symmetric = false)
{
    // The extra float at the end catches a kernel that writes past the plane. The device stores
    // the rows bottom up, hence height - 1 - y below.
    const GpuArray<float> out(std::vector<float>(width * height + 1, kUnwritten));
    Require(mask.RasterizeOnDevice(Gpu(), out.Get(), width, height, scale, offset, symmetric));
    const std::vector<float> plane = out.Read();
    EXPECT_EQ(plane.back(), kUnwritten);
    return Picture::Make(width, height,
                         [&](int x, int y) { return Vec(plane[(height - 1 - y) * width + x]); });
}

Picture DrawOnCpu(CUlShadingMask& mask, int width, int height, bool collectSpans = false)
{
    std::vector<float> plane(width * height);
    // Preparation has to precede the rows, and both must be told the same about collecting spans.
    // Pixels that no row touches stay 0.
    mask.PrepareRasterization(CUlRect(0, 0, width, height), collectSpans);
    for (int y = 0; y < height; ++y)
        mask.RasterizeRow(y + kSample.y, kSample.x, width + kSample.x, width, y, plane.data(),
                          collectSpans);
    return Picture::Make(width, height, [&](int x, int y) { return Vec(plane[y * width + x]); });
}

TEST(MaskOnDevice, AFeatheredPolygonOfEitherWindingFollowsItsFalloffWhereverItIsMapped)
{
    const CUlVector2 centre{40, 25};
    auto corners = Regular(5, centre, {31, 17}, 0.3);
    for (int winding = 0; winding < 2; ++winding, std::ranges::reverse(corners)) {
        CUlShadingMask mask;
        AddPolygon(*mask.GetActiveContour(), corners, 0.8, centre);
        auto second = std::make_unique<CContour>();
        // This diamond holds everything that the first contour and its feather reach, so the
        // expected picture is the first one's alone. Were contours united instead of intersected,
        // the coverage would be 1 here.
        AddPolygon(*second, Regular(4, {70, 50}, {200, 200}));
        mask.MakeDataUnique().AddContour(std::move(second));

        for (const auto& [scale, offset] : {std::pair<CUlVector2, CUlVector2>{{1, 1}, {0, 0}},
                                            {{1, 1}, {-45, 30}},
                                            {{2.5, 0.7}, {-45, 30}}}) {
            // Mapping goes from mask to frame as at * scale + offset, so the pixel is taken back
            // before it is measured. The ramp is 1 on the inner outline and 0 at a growth of 1.8;
            // a growth of 1.4 gives 1 - 0.4 / 0.8 = 0.5.
            const Picture expected = Picture::Make(149, 75, [&](int x, int y) {
                const CUlVector2 at{(x + kSample.x - offset.x) / scale.x,
                                    (y + kSample.y - offset.y) / scale.y};
                const double ramp = 1 - (Growth(corners, centre, at) - 1) / 0.8;
                return Vec(MaskFalloff(std::clamp(ramp, 0.0, 1.0), 0.6, 0.3));
            });
            EXPECT_TRUE(PicturesAgree(Draw(mask, 149, 75, scale, offset), expected, 1e-4));
        }
    }
}

TEST(MaskOnDevice, ANewFalloffReachesTheDevice)
{
    const CUlVector2 centre{40, 25};
    const auto corners = Regular(6, centre, {24, 15}, 0.2);
    CUlShadingMask mask;
    AddPolygon(*mask.GetActiveContour(), corners, 0.6, centre);
    // The picture is dropped: this drawing only makes the mask prepare its device data with the
    // old falloff, which the next one must not reuse.
    Draw(mask, 80, 50);
    // The mean exponent 0.6 goes to 0.1 and the mean weight 0.3 to 0.9.
    mask.GetActiveContour()->SetSelectionFalloff(0.1, 0.9, false, true);
    const Picture expected = Picture::Make(80, 50, [&](int x, int y) {
        const double ramp =
            1 - (Growth(corners, centre, CUlVector2{x + kSample.x, y + kSample.y}) - 1) / 0.6;
        return Vec(MaskFalloff(std::clamp(ramp, 0.0, 1.0), 0.1, 0.9));
    });
    EXPECT_TRUE(PicturesAgree(Draw(mask, 80, 50), expected, 1e-4));
}

TEST(MaskOnDevice, LargeFramesHaveNoPinholes)
{
    for (int trial = 0; trial < 4; ++trial) {
        // It holds the whole frame, and its long diagonals cross it.
        CUlShadingMask mask;
        // The farthest frame corner gives 0.64² + 0.6² = 0.77, below 1 and so inside the ellipse.
        // The trial number serves as the turn in radians, which moves the diagonals to other
        // pixels.
        AddPolygon(*mask.GetActiveContour(), Regular(401, {960, 540}, {1500, 900}, trial));
        const Picture coverage = Draw(mask, 1920, 1080);
        // Negating the comparison counts a NaN as a hole too.
        EXPECT_EQ(std::ranges::count_if(coverage.pixels, [](Vec v) { return !(v.x > 0.999); }), 0);
    }
}

TEST(MaskOnDevice, ATileWithMoreTrianglesThanAQueueHoldsDrawsThemAll)
{
    const CUlVector2 centre{48, 16};
    const auto corners = Regular(300, centre, {9, 7});
    CUlShadingMask mask;
    AddPolygon(*mask.GetActiveContour(), corners, 0.6, centre);
    // A queue holds 256 triangles, so more than two layers means that some tile received over 512.
    EXPECT_GT(mask.GetActiveContour()->PrepareDeviceTriangles(70, 40, {1, 1}, {}).GetLayerCount(),
              2u);
    EXPECT_TRUE(PicturesAgree(Draw(mask, 70, 40), DrawOnCpu(mask, 70, 40), 2e-3));
}

TEST(MaskOnDevice, QueuesFillOneLayerAfterAnotherAndUselessTrianglesAreDropped)
{
    CContour::SDeviceSetup setup(40, 10, {1, 1}, {});
    const auto add = [&](double left, double right) {
        setup.SetupMaskTriangle({{{{left, 1}}, {{right, 1}}, {{left, 5}}}});
    };
    // A sliver between two samples, one triangle on each side of the frame, a NaN and a coordinate
    // beyond the range of float: none may take a place in the list or a queue.
    add(35, 35.003), add(-9, -1), add(70, 80), add(1, NAN), add(1, 1e300);
    EXPECT_TRUE(setup.GetTriangles().empty());

    for (uint32_t count = 1; count <= 257; ++count) {
        add(35, 39);
        ASSERT_EQ(setup.GetLayerCount(), count <= 256 ? 1u : 2u);
    }
    // Two tiles by two layers of 256 slots make 1024, of which 257 are filled and the rest hold
    // UINT32_MAX. Layers follow one another, tiles within them. The triangles lie in the second
    // tile, so number 255 ends its first queue at slot 511 and number 256 opens its next one at
    // slot 768.
    const std::vector<uint32_t>& bins = setup.GetBins();
    EXPECT_EQ(std::ranges::count(bins, UINT32_MAX), 4 * 256 - 257);
    EXPECT_EQ(bins[256 + 255], 255u);
    EXPECT_EQ(bins[3 * 256], 256u);
}

TEST(MaskOnDevice, AParametricShapeIsMirroredFromAQuarterAndFollowsItsParameters)
{
    CUlShadingMask mask(EMaskShape::Parametric);
    for (const auto& [width, height] : {std::pair(100, 60), {100, 60}, {37, 19}, {1, 5}}) {
        // The midpoint changes before every drawing, and 100 by 60 comes twice, so a shape kept
        // for an unchanged size would be caught.
        mask.mParameters.midpoint -= 10;
        const Picture mirrored = Draw(mask, width, height, {1, 1}, {}, true);
        const Picture whole = Draw(mask, width, height);
        // At a width of 100, columns 0 to 50 are computed and 51 copies 49, down to 99, which
        // copies 1. Column 0 has no partner.
        const auto computed = [](int i, int size) { return i <= (size + 1) / 2 ? i : size - i; };
        const Picture expected = Picture::Make(width, height, [&](int x, int y) {
            return whole.At(computed(x, whole.width), computed(y, whole.height));
        });
        EXPECT_TRUE(PicturesAgree(mirrored, expected, 1e-5)) << width;
        // The CPU ramps along rows and not across triangles, which shows on a coarse outline.
        if (width == 100) {
            EXPECT_TRUE(PicturesAgree(whole, DrawOnCpu(mask, width, height), 1e-2));
        }
    }
}

TEST(MaskOnDevice, AMaskWithoutContoursClearsTheBuffer)
{
    CUlShadingMask mask;
    mask.MakeDataUnique().DeleteAllContours();
    const Picture zeros = Picture::Make(5, 3, [](int, int) { return Vec(0); });
    EXPECT_TRUE(PicturesAgree(Draw(mask, 5, 3), zeros, 0));
    // Having nothing to draw does not excuse a null buffer.
    EXPECT_TRUE(KVL::Failed(mask.RasterizeOnDevice(Gpu(), nullptr, 5, 3, {1, 1}, {}, false)));
}

TEST(MaskOnDevice, CollectedSpansGiveTheCpusCoverageOnce)
{
    // The second centre puts the polygon far outside the frame: no coverage is left, yet the
    // buffer must still be cleared.
    for (const CUlVector2 centre : {CUlVector2{40, 25}, {40, -500}}) {
        CUlShadingMask mask;
        AddPolygon(*mask.GetActiveContour(), Regular(5, centre, {31, 17}, 0.3), 0.8, centre);
        const Picture expected = DrawOnCpu(mask, 91, 47);
        // Only the spans that this leaves in the mask matter, not the picture.
        DrawOnCpu(mask, 91, 47, true);

        const GpuArray<float> out(std::vector<float>(91 * 47, kUnwritten));
        Require(mask.RasterizeSpansOnDevice(Gpu(), out.Get()));
        const std::vector<float> plane = out.Read();
        EXPECT_TRUE(PicturesAgree(
            Picture::Make(91, 47, [&](int x, int y) { return Vec(plane[y * 91 + x]); }), expected,
            1e-4));
        // The first drawing used the spans up, so a second one without new rows must fail.
        EXPECT_TRUE(KVL::Failed(mask.RasterizeSpansOnDevice(Gpu(), out.Get())));
    }
}

TEST(MaskOnDevice, AFeatherFarBeyondTheFrameKeepsTheRampOfItsWholeBandOnEitherRasteriser)
{
    // Bands of 50 and 1e8 times the polygon's size, far longer than the four diagonals of the
    // frame that are drawn of them: the frame sees the ramp of the whole band.
    const CUlVector2 centre{40, 25};
    const auto corners = Regular(6, centre, {24, 15}, 0.2);
    // At a growth of 2 the ramp is 1 - 1 / 50 = 0.98 for the first band and almost exactly 1 for
    // the second. A ramp that ended where the band is cut off would fall much faster.
    for (const double feather : {50.0, 1e8}) {
        SCOPED_TRACE(feather);
        CUlShadingMask mask;
        AddPolygon(*mask.GetActiveContour(), corners, feather, centre);
        const Picture expected = Picture::Make(80, 50, [&](int x, int y) {
            const CUlVector2 at{x + kSample.x, y + kSample.y};
            const double ramp = 1 - (Growth(corners, centre, at) - 1) / feather;
            return Vec(MaskFalloff(std::clamp(ramp, 0.0, 1.0), 0.6, 0.3));
        });
        EXPECT_TRUE(PicturesAgree(Draw(mask, 80, 50), expected, 1e-4));
        EXPECT_TRUE(PicturesAgree(DrawOnCpu(mask, 80, 50), expected, 1e-4));
    }
}

TEST(MaskOnDevice, ACurvedOutlineWithAFarFeatherIsFilledWithoutPinholes)
{
    // The outline drawn of so far a band is divided otherwise than the whole one: the device's fill
    // must meet its feather triangles all the same, as the CPU's rows do.
    constexpr double kInner = 20, kFar = 1e8, kArc = (std::numbers::sqrt2 / 2 - 0.5) * 4 / 3;
    const CUlVector2 centre{40, 25};
    CUlShadingMask mask;
    CContour& contour = *mask.GetActiveContour();
    for (const CUlVector2 outward : {CUlVector2{1, 0}, {0, -1}, {-1, 0}, {0, 1}}) {
        // A quarter turn of outward, which points toward the next of the four points; the handles
        // named next therefore run along it and the previous ones against it.
        const CUlVector2 forward{outward.y, -outward.x};
        CPointPair point(centre + outward * kInner, 0);
        point.mOuter = {centre + outward * kFar, forward * (-kFar * kArc), forward * (kFar * kArc)};
        point.mInner.previous = forward * (-kInner * kArc);
        point.mInner.next = forward * (kInner * kArc);
        point.mDetached = point.mSpline = point.mSmooth = true;
        point.SetKeys(0);
        contour.AppendPoint(point);
    }
    EXPECT_TRUE(PicturesAgree(Draw(mask, 80, 50), DrawOnCpu(mask, 80, 50), 1e-3));
}

TEST(MaskOnDevice, AnAnimatedMaskReusesItsBuffers)
{
    CUlShadingMask mask(EMaskShape::Parametric);
    Draw(mask, 100, 60);
    const HX::DeviceStatistics afterFirst = Gpu()->GetStatistics();
    // The size stays and only the parameters move, so the device's statistics must not change at
    // all after the first frame.
    for (int frame = 0; frame < 50; ++frame) {
        mask.mParameters = {double(frame), frame * 2 - 50.0, 50};
        Draw(mask, 100, 60);
    }
    EXPECT_TRUE(Gpu()->GetStatistics() == afterFirst);
}

} // namespace
} // namespace Kestrine
