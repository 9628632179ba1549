// The offset copy, the affine warp and its filters, against formulas in double precision.
#include "engine/cpu/engine/FrameWarp.h"
#include "tests/engine/cpu/engine/EngineRig.h"

#include <cmath>

namespace Testing {
namespace {

using namespace Kestrine;

// Compares the resampling code with values computed independently in the test. The filter kernels
// are sampled first; ReferenceWarp then recomputes a whole warp pixel by pixel and serves as the
// expectation for both the centred warp and the warp into a crop. The remaining tests pin what a
// tolerance would hide: the weights of a whole-pixel shift, refusal of singular transforms, and
// the paths that copy instead of filtering. Destinations are often filled with 9 beforehand, so
// that a pixel left unwritten, or written when it must not be, stands out.
TEST(ResampleFilters, EachIdGivesItsKernelAndRadius)
{
    const struct
    {
        uint32_t id;
        double radius;
        // Offsets are signed, which matters for id 0: it takes -0.5 but not 0.5, so a point midway
        // between two pixels counts one of them and not both. Ids 10 and 0xFFFFFFFF expect its
        // radius as well.
        std::vector<std::pair<float, double>> samples;
    } cases[] = {
        {0, 0.5, {{-0.5f, 1}, {0.5f, 0}, {0.2f, 1}}},
        {10, 0.5, {{0.49f, 1}}},
        {0xFFFFFFFF, 0.5, {{0.7f, 0}}},
        {1, 1, {{-0.25f, 0.75}, {0.25f, 0.75}, {1, 0}}},
        {2, 1, {{0.5f, std::exp(-0.5) * 0.7978846}, {1, 0}}},
        {3, 1, {{0, 1}, {0.5f, 0.42 - 0.08}}},
        {4, 1, {{0.5f, 0.5}, {-0.5f, 0.5}}},
        {5, 1, {{0.5f, 1 - 2 * 0.92 * 0.25}}},
        {6, 2, {{0, 1}, {0.5f, 0.625}, {1.5f, -0.125}, {2, 0}}},
        {7, 2, {{0.5f, 0.5625}, {1.5f, -0.0625}, {-1.5f, -0.0625}}},
        {8, 2, {{0, 0.8888889}, {1, 0.0555556}}},
        {9,
         3,
         {{0, 1},
          {3.0001f, 0},
          {1.5f, (std::sin(M_PI / 2) / (M_PI / 2)) * (std::sin(1.5 * M_PI) / (1.5 * M_PI))}}},
    };
    for (const auto& c : cases) {
        double radius = 0;
        const ResampleKernel kernel = SelectResampleFilter(c.id, radius);
        EXPECT_EQ(radius, c.radius) << c.id;
        for (const auto& [x, weight] : c.samples)
            EXPECT_NEAR(kernel(x), weight, 1e-6) << "filter " << c.id << " at " << x;
    }
}

/// The warp as its definition states it, in double precision with the exact cubic kernel.
Rgba ReferenceWarp(const CUl2DTransform& transform, const CUlComplexFrameBuffer& source,
                   uint32_t dW, uint32_t dH, uint32_t x, uint32_t y)
{
    // Signed sizes, because a destination larger than the source gives a negative offset below,
    // which unsigned arithmetic would wrap.
    const int32_t sW = int32_t(source.GetWidth()), sH = int32_t(source.GetHeight());
    // The halving is done in integers and drops the half: 13 source rows and 12 destination rows
    // give oy = 0, not 0.5.
    const double ox = (sW - int32_t(dW)) / 2, oy = (sH - int32_t(dH)) / 2;
    // Centre on the origin, undo the transform, and go to the source's place.
    const CUlVector2 p = transform.mInverse.TransformPoint({x - dW * 0.5, y - dH * 0.5});
    // The row offset is measured from the other edge than the column offset. With no transform, 23
    // by 13 into 17 by 12 puts destination pixel (0, 0) at u = 3 and v = 13 - 0 - 12 = 1.
    const double u = p.x + ox + dW * 0.5, v = p.y + (sH - oy - dH) + dH * 0.5;
    // Shrinking widens the filter so that no source pixel is skipped: scale 0.5 reaches 4 pixels
    // to each side. Enlarging keeps the kernel's own radius of 2.
    const auto support = [](double scale) {
        return std::fabs(scale) < 1 ? 2 / std::fabs(scale) : 2.0;
    };
    const double sx = support(transform.mScaleX), sy = support(transform.mScaleY);
    // The same curve as filter 6 in the test above: 0.625 at 0.5 and -0.125 at 1.5.
    const auto cubic = [](double d) {
        d = std::fabs(d);
        return d < 1 ? 1 - 2 * d * d + d * d * d : d < 2 ? 4 - 8 * d + 5 * d * d - d * d * d : 0;
    };
    double sum[4] = {}, weights = 0;
    // Starts at the first row strictly above v - sy: v = 3.5 with sy = 2 takes rows 2 to 5, while
    // v = 3 takes 2 to 4, as the kernel is zero at distance 2.
    for (int r = int(std::floor(v - sy)) + 1; r < v + sy; ++r)
        for (int c = int(std::floor(u - sx)) + 1; c < u + sx; ++c) {
            const double w = cubic((c - u) * 2 / sx) * cubic((r - v) * 2 / sy);
            // Counted before the bounds check on purpose of the definition: taps outside the
            // source add weight but no colour, so the picture fades to black at its edges instead
            // of being renormalised.
            weights += w;
            if (c < 0 || c >= sW || r < 0 || r >= sH)
                continue;
            const Rgba pixel = PixelOf(source, uint32_t(c), uint32_t(r));
            for (size_t k = 0; k < 4; ++k)
                sum[k] += w * pixel[k];
        }
    return {float(sum[0] / weights), float(sum[1] / weights), float(sum[2] / weights),
            float(sum[3] / weights)};
}

TEST(Warp, ScalingAndRotationMatchTheDoublePrecisionDefinition)
{
    const auto source = PatternFrame(23, 13);
    const struct
    {
        CUlVector2 scale;
        double rotation;
        CUlVector2 shift;
        uint32_t width, height;
    } cases[] = {
        {{2, 1.5}, 0, {0, 0}, 21, 15},
        {{0.5, 0.75}, 0, {1.5, -2.25}, 17, 12},
        {{1.25, 1.25}, 0.3, {-3, 2}, 19, 11},
    };
    for (const auto& c : cases) {
        CUl2DTransform transform;
        transform.Scale(c.scale);
        transform.Rotate(c.rotation);
        transform.Translate(c.shift);
        auto destination = MakeFrame(
            c.width, c.height, [](uint32_t, uint32_t) { return Rgba{}; }, false);
        ASSERT_TRUE(WarpFrameBufferCentred(transform, *source, *destination));
        double worst = 0;
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x) {
                const Rgba got = PixelOf(*destination, x, y);
                const Rgba want = ReferenceWarp(transform, *source, c.width, c.height, x, y);
                for (size_t k = 0; k < 4; ++k)
                    worst = std::max(worst, double(std::fabs(got[k] - want[k])));
            }
        // The filter table holds the kernel at 1024 points of its radius.
        EXPECT_LT(worst, 3e-3) << c.scale.x << " " << c.rotation;
    }
}

TEST(Warp, AnIntegerShiftThroughTheFilterMixesInATouchOfTheNeighbours)
{
    const auto source = PatternFrame(9, 7);
    CUl2DTransform transform;
    transform.Scale({1.0000001, 1}); // past the shortcut, yet a shift by whole pixels
    transform.Translate({1, 0});
    auto destination = MakeFrame(9, 7, [](uint32_t, uint32_t) { return Rgba{}; });
    ASSERT_TRUE(WarpFrameBuffer(transform, *source, 0, 0, *destination));
    // Taps at distance 1 read table entry 511, the kernel at 0.9990225, in both directions.
    const double side = 1 - 2 * std::pow(0.9990225, 2) + std::pow(0.9990225, 3);
    // Entry 511 of 1024 over a radius of 2 lies at 511 * 2 / 1023 = 0.9990225. The exact kernel is
    // 0 at distance 1, but here each side tap weighs about 0.00098.
    const double weights[3] = {side, 1, side};
    // Starts at 2 so that the leftmost tap, x - 2, is still inside the source; at x = 1 it would
    // be column -1.
    for (uint32_t x = 2; x < 7; ++x)
        for (size_t k = 0; k < 4; ++k) {
            double sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += weights[dx + 1] * weights[dy + 1] * Pattern(x - 1 + dx, 3 + dy)[k];
            EXPECT_NEAR(PixelOf(*destination, x, 3)[k], sum / std::pow(1 + 2 * side, 2), 2e-6);
        }
    // Its centre tap falls on source column -1, so only the faint side taps on column 0 remain:
    // nearly black, not exactly.
    ExpectNear(PixelOf(*destination, 0, 3), {}, 2e-3f);
}

TEST(Warp, ASingularTransformFailsAndLeavesTheDestinationAlone)
{
    const auto source = PatternFrame(9, 7);
    // A zero scale on either axis leaves the transform without an inverse.
    for (const CUlVector2 scale : {CUlVector2{0, 1}, CUlVector2{1, 0}}) {
        CUl2DTransform transform;
        transform.Scale(scale);
        auto destination = MakeFrame(5, 5, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
        EXPECT_FALSE(WarpFrameBufferCentred(transform, *source, *destination));
        ExpectNear(PixelOf(*destination, 2, 2), {9, 9, 9, 9});
        EXPECT_FALSE(TranslateFrameBuffer(transform, *source, 0, 0, *destination));
    }
}

TEST(Warp, IntoACropTheWindowReceivesTheWarpCentredAndTheRestTurnsBlack)
{
    const auto source = PatternFrame(23, 13);
    CUl2DTransform transform;
    transform.Scale({2, 1.5});
    transform.Translate({1.5, -1});
    // Allocates eight rows for a height of seven. A view that starts at column 3 and keeps the
    // full stride ends 3 pixels beyond the seventh row, which the eighth has room for.
    const auto withSpareRow = [] {
        SFrameBufferFormat format = FloatFormat();
        format.AlignLineStride(11);
        format.bufferSize = uint64_t(7 + 1) * format.lineStride;
        return CUlComplexFrameBuffer::Create(11, 7, format);
    };
    const struct
    {
        // Right and bottom are exclusive. The warp is centred on the clamped window, not on the
        // one asked for: {-2, -1, 4, 20} is centred as 4 by 7.
        CUlRect crop, clamped;
    } cases[] = {
        {{2, 1, 7, 4}, {2, 1, 7, 4}},
        {{3, 2, 11, 7}, {3, 2, 11, 7}}, // the view's last row ends in the spare row
        {{-2, -1, 4, 20}, {0, 0, 4, 7}},
        {{5, 3, 5, 6}, {}}, // nothing left: all black
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            fmt::format("crop {} {} {} {}", c.crop.left, c.crop.top, c.crop.right, c.crop.bottom));
        auto destination = withSpareRow();
        ASSERT_TRUE(destination);
        Rgba nine{9, 9, 9, 9};
        for (uint32_t y = 0; y < 7; ++y)
            for (uint32_t x = 0; x < 11; ++x)
                destination->WritePixel(x, y, nine.data());
        ASSERT_TRUE(WarpFrameBufferIntoCrop(transform, *source, c.crop, *destination));
        const CUlRect& w = c.clamped;
        for (uint32_t y = 0; y < 7; ++y)
            for (uint32_t x = 0; x < 11; ++x) {
                SCOPED_TRACE(fmt::format("pixel {}, {}", x, y));
                const bool inside = !w.IsEmpty() && int32_t(x) >= w.left && int32_t(x) < w.right &&
                                    int32_t(y) >= w.top && int32_t(y) < w.bottom;
                // The reference works in window coordinates: for the crop {2, 1, 7, 4},
                // destination pixel (4, 2) is pixel (2, 1) of a 5 by 3 picture.
                const Rgba want = inside ? ReferenceWarp(transform, *source, uint32_t(w.Width()),
                                                         uint32_t(w.Height()), x - uint32_t(w.left),
                                                         y - uint32_t(w.top))
                                         : Rgba{};
                ExpectNear(PixelOf(*destination, x, y), want, 3e-3f);
            }
    }
    // Without the spare row the view works on a copy, and the picture is the same.
    const CUlRect last{3, 2, 11, 7};
    auto spare = withSpareRow();
    auto tight = MakeFrame(11, 7, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
    ASSERT_TRUE(WarpFrameBufferIntoCrop(transform, *source, last, *spare));
    ASSERT_TRUE(WarpFrameBufferIntoCrop(transform, *source, last, *tight));
    EXPECT_EQ(PixelsOf(*tight), PixelsOf(*spare));
    auto bytes = CUlComplexFrameBuffer::Create(
        11, 7, {PixelType::RGBA, SamplePrecision::Int8, ChannelOrder::RGB, false, true});
    EXPECT_FALSE(WarpFrameBufferIntoCrop(transform, *source, last, *bytes));
}

TEST(Warp, TheOffsetCopyAndTheTranslationPathMoveThePictureTheSameWay)
{
    const auto source = PatternFrame(9, 7);
    auto copied = MakeFrame(6, 4, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
    // Destination (x, y) shows source (x - 2, y + 5), so (2, 0) receives (0, 5). Columns 0 and 1
    // and rows 2 and 3 have no source and must turn black.
    ASSERT_TRUE(CopyFrameBufferWithOffset(*source, -2, 5, *copied));
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 6; ++x) {
            const bool inside = x >= 2 && y + 5 < 7;
            ExpectNear(PixelOf(*copied, x, y), inside ? Pattern(x - 2, y + 5) : Rgba{});
        }
    // Nothing to warp: the centred copy, exactly.
    auto centred = MakeFrame(6, 4, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
    auto unwarped = MakeFrame(6, 4, [](uint32_t, uint32_t) { return Rgba{9, 9, 9, 9}; });
    ASSERT_TRUE(CopyFrameBufferCentred(*source, *centred));
    ASSERT_TRUE(WarpFrameBufferCentred(CUl2DTransform{}, *source, *unwarped));
    EXPECT_EQ(PixelsOf(*unwarped), PixelsOf(*centred));
    ExpectNear(PixelOf(*centred, 0, 0), Pattern(1, 1));

    // A whole-pixel shift down: both paths put source row 1 on destination row 3.
    CUl2DTransform down;
    down.Translate({0, 2});
    auto general = MakeFrame(9, 7, [](uint32_t, uint32_t) { return Rgba{}; });
    auto translated = MakeFrame(9, 7, [](uint32_t, uint32_t) { return Rgba{}; });
    // The tiny scale keeps the general warp off its shortcut so that the filter really runs; it
    // acts on x alone and leaves the shift of 2 rows whole.
    down.Scale({1.0000001, 1});
    ASSERT_TRUE(WarpFrameBuffer(down, *source, 0, 0, *general));
    ASSERT_TRUE(TranslateFrameBuffer(down, *source, 0, 0, *translated));
    for (uint32_t x = 1; x < 8; ++x) {
        // The filtered result carries the touch of its neighbours, hence the wider tolerance than
        // for the translation path, which is held to the source itself.
        ExpectNear(PixelOf(*general, x, 3), PixelOf(*translated, x, 3), 2e-3f);
        ExpectNear(PixelOf(*translated, x, 3), Pattern(x, 1), 1e-5f);
    }
}

} // namespace
} // namespace Testing
