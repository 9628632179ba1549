/*
 * Checks the operations that change the size, orientation or extent of a fast frame buffer:
 * resizing, flipping, canvas changes, region copies and reshaping. Expected samples come from slow
 * formulas that work on single samples in picture coordinates and repeat the integer rounding, so
 * integer results are compared exactly. Sources are noise in several types, storages and
 * orientations. Plain copies of a source start on the same planes, so comparing with the source
 * afterwards also shows whether an operation wrote into shared memory. Tests on FastGeometry are
 * parameterised by build.
 */
#include "engine/framebuffer/fast/ResampleRow.h"
#include "engine/framebuffer/fast/kernels/ScalingKernels.h"
#include "tests/engine/framebuffer/fast/FastFrames.h"

using namespace Testing;
using enum CUlFastDataType;
using enum FastFilter;
using Flip = Fast::FlipMode;

namespace {

using FastGeometry = EveryBuild;

/// Each size of sample, in both storages.
std::vector<SFastShape> Formats(uint32_t width, uint32_t height)
{
    std::vector<SFastShape> shapes;
    for (const Type type : kTypeOfEachSize)
        for (const bool planar : {false, true})
            shapes.push_back(Shape(width, height, type, planar, Order::BGRA));
    return shapes;
}

std::vector<SFastShape> FormatsAndOrientations(uint32_t width, uint32_t height)
{
    std::vector<SFastShape> shapes;
    for (const SFastShape& s : Formats(width, height))
        for (const int turn : {0, 1, 2, 3})
            shapes.push_back(
                Shape(width, height, s.dataType, s.planar, s.pixelFormat, turn & 1, turn & 2));
    return shapes;
}

// Gives the centre of target pixel i in the source, in 1/4096 of a pixel. From 64 to 23 pixels the
// step is 11397, so pixel 0 is at 5698, inside source pixel 1. The limit matters once half a pixel
// is taken off for bilinear: the left neighbour is then at most from - 2, with remainder 4095, and
// the right one stays inside the row.
int Position(int i, int from, int to)
{
    const int step = 4096 * from / to;
    return std::min(step / 2 + i * step, from * 4096 - 2049);
}

// Integers round halves up, so 3 and 4 give 4.
double Mean(Type type, double a, double b)
{
    return White(type) == 1 ? (a + b) / 2 : std::ceil((a + b) / 2);
}

// Takes a quarter of far and three quarters of near through two means. Both round up, so integers
// lower far by one first: 11 and 10 give 10, while without that they would give 11. Where both are
// equal, the value stays as it is.
double ThreeQuarters(Type type, double far, double near)
{
    return Mean(type, Mean(type, White(type) == 1 ? far : std::max(far - 1, 0.), near), near);
}

// Blends across two rows first and then between them. Integers are cut to whole codes in between,
// so the order of the two passes changes results and must follow the code under test.
double BilinearAt(const Fast& source, int width, int height, int x, int y, int c)
{
    const Type type = source.GetShape().dataType;
    const int w = source.GetWidth(), h = source.GetHeight();
    const auto across = [&](int row) {
        // Integer weights are raised by one and run from 1 to 4096. From 64 to 23 pixels, x = 0
        // gives p = 3650, so the left neighbour weighs 445 and the right one 3651.
        const int p = std::max(Position(x, w, width) - 2048, 0), f = p % 4096 + (type != Float32);
        // An unchanged width, or a source with one column, has nothing to blend; the latter has no
        // right neighbour to read either.
        if (w == width || w == 1)
            return Get(source, w == 1 ? 0 : x, row, c);
        const double v =
            (Get(source, p / 4096, row, c) * (4096 - f) + Get(source, p / 4096 + 1, row, c) * f) /
            4096;
        return type == Float32 ? v : std::floor(v);
    };
    const int p = std::max(Position(y, h, height) - 2048, 0), f = p % 4096;
    if (h == height || h == 1)
        return across(h == 1 ? 0 : y);
    const double a = across(p / 4096), b = across(p / 4096 + 1), white = White(type);
    // Stretches 0 to 4095 to the full range of the type: 4095 becomes 255 for 8 bits and 65535 for
    // 16. From 9 to 4 rows, y = 0 has f = 2560 and the 8-bit weight 160.
    const int weight = type == UInt8 ? f / 16 : f * 16 + f % 2 * 15;
    // Adding white before dividing by white + 1 keeps equal rows unchanged: for 200 and 200 in 8
    // bits, (200 * 255 + 255) / 256 is cut to 200.
    return type == Float32 ? a + (b - a) * f / 4095
                           : std::floor((a * (white - weight) + b * weight + white) / (white + 1));
}

} // namespace

TEST_P(FastGeometry, NearestAndBilinearMeetTheirFormulas)
{
    ExpectBuild(Kestrine::ScalingKernels());
    // The sizes cover shrinking, enlarging, a source of one pixel, a change of height alone, and
    // targets of one column or one row.
    const int sizes[][4] = {{64, 9, 23, 4}, {23, 4, 150, 11}, {1, 1, 5, 3},  {16, 5, 16, 7},
                            {70, 3, 1, 3},  {32, 2, 31, 1},   {2, 2, 40, 40}};
    for (const auto [w, h, width, height] : sizes)
        for (const SFastShape& shape : Formats(w, h)) {
            const Fast source = Noise(shape);
            Fast nearest = source, bilinear = source;
            ASSERT_TRUE(nearest.Resize(width, height, Nearest, Nearest));
            EXPECT_TRUE(Matches(nearest, [&](int x, int y, int c) {
                return Get(source, Position(x, w, width) / 4096, Position(y, h, height) / 4096, c);
            }));

            // Planar floats have no linear filter across a row, but can still be blended between
            // rows when the width stays. A refused resize must leave the picture as it was.
            const bool refused = shape.planar && shape.dataType == Float32 && w != width;
            ASSERT_NE(bilinear.Resize(width, height, Bilinear, Bilinear), refused);
            const auto expected = [&](int x, int y, int c) {
                return BilinearAt(source, width, height, x, y, c);
            };
            EXPECT_TRUE(refused ? SamePicture(bilinear, source)
                                : Matches(bilinear, expected, 1e-6));
        }
}

TEST_P(FastGeometry, HalvingAndDoublingMeetTheirFormulas)
{
    // Odd sizes lose their last column or row when halved: 33 x 5 becomes 16 x 2.
    for (const int w : {2, 16, 33, 67})
        for (const SFastShape& shape : FormatsAndOrientations(w, 5)) {
            const Type type = shape.dataType;
            const Fast source = Noise(shape);
            Fast half = source, twice = source;
            ASSERT_NE(half.Resize(w / 2, 2, Box, Box), shape.mirrored);
            // Rows are averaged before columns, which matters because both means round up. The
            // rows 0, 2 and 1, 1 give 1 and 2 downwards and then 2; averaging across first would
            // give 1.
            const auto box = [&](int x, int y, int c) {
                const auto down = [&](int i) {
                    return Mean(type, Get(source, i, 2 * y, c), Get(source, i, 2 * y + 1, c));
                };
                return Mean(type, down(2 * x), down(2 * x + 1));
            };
            EXPECT_TRUE(shape.mirrored ? SamePicture(half, source) : Matches(half, box, 1e-6));

            Fast inTurn = source;
            // The flags stand for width and height in that order, so this halves the height first,
            // as the formula above does. Mirrored frames accept these calls, though the Box resize
            // refuses them.
            ASSERT_TRUE(inTurn.HalveSize(type, false, true) && inTurn.HalveSize(type, true, false));
            EXPECT_TRUE(shape.mirrored || SamePicture(inTurn, half));

            ASSERT_TRUE(twice.Resize(2 * w, 10, Box, Box));
            const auto tent = [&](int x, int y, int c) {
                // The farther neighbour is on the side the new pixel leans to: pixels 4 and 5 both
                // lie in source pixel 2, with 1 and 3 as their far ones. At the edges it is
                // clamped to the near pixel itself.
                const auto far = [](int i, int size) {
                    return std::clamp(i / 2 + i % 2 * 2 - 1, 0, size - 1);
                };
                const auto across = [&](int row) {
                    return ThreeQuarters(type, Get(source, far(x, w), row, c),
                                         Get(source, x / 2, row, c));
                };
                return ThreeQuarters(type, across(far(y, 5)), across(y / 2));
            };
            EXPECT_TRUE(Matches(twice, tent, 1e-6));
        }
}

TEST_P(FastGeometry, HalvesAreScaledAsFloats)
{
    const Fast source = Noise(Shape(36, 20, Float16));
    const struct
    {
        uint32_t width, height;
        FastFilter minify, magnify;
    } cases[] = {{9, 5, Box, Box},
                 {144, 80, Box, Box},
                 {11, 31, Pyramid, Bilinear},
                 {7, 7, Nearest, Nearest}};
    for (const auto& [width, height, minify, magnify] : cases)
        for (const bool keepFloat : {false, true}) {
            Fast frame = source, floats = source;
            // The reference goes to floats first, so every step of the resize runs without
            // rounding to halves.
            ASSERT_TRUE(floats.ChangeDataType(Float32) &&
                        floats.Resize(width, height, minify, magnify));
            ASSERT_TRUE(frame.Resize(width, height, minify, magnify, keepFloat));
            EXPECT_EQ(frame.GetShape().dataType,
                      keepFloat && minify != Nearest ? Float32 : Float16);
            // Halves from 0.5 to 1 are 2^-11 apart, so rounding the finished floats once is off by
            // at most 2^-12. Rounding between steps could add up to more.
            EXPECT_TRUE(SamePicture(frame, floats, keepFloat ? 0 : 0x1p-12));
        }
}

TEST(FastResize, BoxAndPyramidTakeTheirSteps)
{
    const Fast source = Noise(Shape(100, 60, UInt16, false, Order::RGBA, true));
    Fast boxed = source, steps = source;
    ASSERT_TRUE(boxed.Resize(30, 70, Box, Bilinear));
    // Box cannot halve 50 columns to 30, so the width goes from 100 to 50, is stretched to 60 and
    // is halved again. The height grows from 60 to 70, which falls to the magnifying filter.
    ASSERT_TRUE(steps.HalveSize(UInt16, true, false) && steps.Resize(60, 60, Bilinear, Bilinear) &&
                steps.HalveSize(UInt16, true, false) && steps.Resize(30, 70, Bilinear, Bilinear));
    EXPECT_TRUE(SamePicture(boxed, steps));

    Fast pyramid = source, upper = source, lower = source;
    ASSERT_TRUE(pyramid.Resize(30, 21, Pyramid, Bilinear));
    // The pyramid levels around 30 x 21 are 50 x 30 and 25 x 15. The height sets the blend: 21
    // lies 0.4 of the way from 15 to 30, so the upper level counts for 0.4.
    ASSERT_TRUE(upper.Resize(50, 30, Box, Box) && upper.Resize(30, 21, Bilinear, Bilinear) &&
                lower.Resize(25, 15, Box, Box) && lower.Resize(30, 21, Bilinear, Bilinear));
    const auto blended = [&](int x, int y, int c) {
        return std::lerp(Get(lower, x, y, c), Get(upper, x, y, c), (21. - 15) / (30 - 15));
    };
    EXPECT_TRUE(Matches(pyramid, blended, 2));
}

TEST(FastResize, EveryFilterKeepsARampInPlaceInEveryOrientation)
{
    for (const SFastShape& shape : FormatsAndOrientations(120, 80))
        for (const FastFilter minify : {Box, Nearest, Bilinear, Pyramid}) {
            if (shape.dataType != UInt16 ||
                (shape.mirrored && (minify == Box || minify == Pyramid)))
                continue;
            // A filter that weighs both sides evenly leaves a linear ramp where it is, so a
            // picture shifted by part of a pixel shows as an offset. The largest value, in channel
            // 3, is 30000 + 20000, which 16 bits can hold.
            const auto ramp = [](double x, double y, int c) {
                return 30000 * x + (5000 << c) * y / 2;
            };
            Fast frame = Poisoned(shape);
            for (int i = 0; i < 120 * 80 * 4; ++i)
                Set(frame, i / 4 % 120, i / 480, i % 4,
                    ramp((i / 4 % 120 + 0.5) / 120, (i / 480 + 0.5) / 80, i % 4));
            // One source column is worth 250 codes, and so is one row in channel 3. Nearest may be
            // off by half of each, 250 together, which the tolerance of 270 covers; Box and
            // Bilinear get about half of that.
            ASSERT_TRUE(frame.Resize(45, 37, minify, Bilinear));
            EXPECT_TRUE(Matches(
                frame, [&](int x, int y, int c) { return ramp((x + 0.5) / 45, (y + 0.5) / 37, c); },
                minify == Box || minify == Bilinear ? 130 : 270))
                << int(minify);
        }
}

TEST(FastResize, ARefusalKeepsThePicture)
{
    const Fast source = Noise(Shape(100, 100, Float16, true));
    Fast frame = source;
    EXPECT_FALSE(frame.Resize(400, 200, Box, Box));
    EXPECT_FALSE(frame.Resize(201, 201, Box, Box));
    EXPECT_FALSE(frame.Resize(30, 30, Box, Box));
    EXPECT_FALSE(frame.Resize(50, 100, Box, Box)); // halves need both directions
    EXPECT_FALSE(frame.Resize(30, 30, Unused, Nearest));
    EXPECT_FALSE(frame.Resize(30, 30, Pyramid, Bilinear)); // planar floats have no linear filter
    EXPECT_FALSE(frame.Resize(0, 30, Nearest, Nearest));
    // The temporary lives until the end of the full expression, so the resize runs while
    // allocation fails. The extra parentheses keep the macro from splitting at the comma.
    EXPECT_FALSE((OutOfMemory(), frame.Resize(30, 30, Nearest, Nearest)));
    EXPECT_EQ(frame.GetShape(), source.GetShape());
    EXPECT_TRUE(SamePicture(frame, source));
}

TEST(FastResize, IntoATargetOfAnotherTypeLeavesTheSourceAlone)
{
    // Width 12 equals the source and tests conversion alone; width 7 adds resampling and a target
    // that is bottom up.
    for (const auto& [from, to] :
         {std::pair{Float16, Float32}, {Float32, Float16}, {Float16, UInt16}})
        for (const uint32_t width : {12, 7}) {
            Fast source = Noise(Shape(12, 6, from)), expected = CopyOf(source);
            Fast target(width, 6, false, to, Layout::RGBA, Order::RGBA, width == 7);
            const SFastShape wanted = target.GetShape();
            ASSERT_TRUE(source.ResampleInto(Bilinear, Bilinear, target, false, false));
            EXPECT_EQ(target.GetShape(), wanted);
            // This must come before the resize below, which turns expected into the reference for
            // the target.
            EXPECT_TRUE(SamePicture(source, expected));
            // Keeping floats avoids a rounding to halves on the way to a float target. The other
            // targets do pass through halves here.
            ASSERT_TRUE(expected.Resize(width, 6, Bilinear, Bilinear, to == Float32) &&
                        expected.ChangeDataType(to));
            EXPECT_TRUE(SamePicture(target, expected));
        }
}

TEST_P(FastGeometry, FlipsByFlagOrByMoving)
{
    for (const int w : {1, 16, 75})
        for (const SFastShape& shape : Formats(w, 3 + w % 2))
            for (int modes = 0; modes < 16; ++modes) {
                const Fast source = Noise(shape);
                Fast frame = CopyOf(source);
                // A mode of 0 does nothing, 1 sets the flag, 2 moves the samples, and 3 does both.
                // The picture turns for 1 and 2 and looks unchanged for 3, hence the remainders by
                // 3 below, while the flag is set for 1 and 3.
                ASSERT_TRUE(frame.Flip(Flip(modes / 4), Flip(modes % 4)));
                EXPECT_EQ(frame.GetShape().bottomUp, modes / 4 % 2);
                EXPECT_EQ(frame.GetShape().mirrored, modes % 2);
                EXPECT_TRUE(Matches(frame, [&](int x, int y, int c) {
                    return Get(source, modes % 4 % 3 ? w - 1 - x : x,
                               modes / 4 % 3 ? shape.height - 1 - y : y, c);
                })) << modes;
            }
}

TEST(FastCanvas, CentresThePictureOnOpaqueBlack)
{
    // Offsets are half the difference, cut toward zero: (40 - 21) / 2 gives 9 and (8 - 21) / 2
    // gives -6, where a negative one crops. The result is upright and unmirrored whatever the
    // source was.
    for (const SFastShape& shape : FormatsAndOrientations(21, 6))
        for (const auto [width, height, left, top] :
             {std::array{40, 11, 9, 2}, {8, 9, -6, 1}, {22, 3, 0, -1}}) {
            const Fast source = Noise(shape);
            Fast frame = source;
            ASSERT_TRUE(frame.ResizeCanvas(width, height));
            EXPECT_EQ(frame.GetShape(),
                      Shape(width, height, shape.dataType, shape.planar, Order::BGRA));
            EXPECT_TRUE(Matches(frame, [&](int x, int y, int c) {
                x -= left, y -= top;
                return x >= 0 && x < 21 && y >= 0 && y < 6 ? Get(source, x, y, c)
                                                           : (c == 3) * White(shape.dataType);
            }));
        }
}

TEST_P(FastGeometry, ARegionIsCopiedAndNothingAroundIt)
{
    for (const SFastShape& shape : FormatsAndOrientations(40, 7))
        for (const Order order : {Order::BGRA, Order::GARB}) {
            Fast source = Noise(shape);
            // A second seed gives the target other noise, so a pixel written outside the region
            // shows.
            const Fast before =
                Noise(Shape(30, 9, shape.dataType, shape.planar, order, true, shape.mirrored), 2);
            Fast target = CopyOf(before);
            // The corners are given in reverse: the region covers columns 19 to 39 and rows 2 to
            // 5, and lands at 3, 1.
            ASSERT_TRUE(source.CopyRegion({40, 6, 19, 2}, &target, 3, 1));
            EXPECT_TRUE(Matches(target, [&](int x, int y, int c) {
                return x >= 3 && x < 24 && y >= 1 && y < 5 ? Get(source, x + 16, y + 1, c)
                                                           : Get(before, x, y, c);
            }));
        }

    Fast frame = Noise(Shape(8, 8, UInt8)), made,
         mirrored(8, 8, false, UInt8, Layout::RGBA, Order::RGBA, false, true);
    // Without a target the frame copies into itself. At 3, 3 source and destination share a pixel,
    // which is refused; at 4, 4 below they just touch.
    EXPECT_FALSE(frame.CopyRegion({0, 0, 4, 4}, nullptr, 3, 3));
    EXPECT_FALSE(frame.CopyRegion({0, 0, 9, 4}, &made, 0, 0));
    EXPECT_FALSE(frame.CopyRegion({0, 0, 4, 4}, nullptr, 5, 0));
    // Adding the width of 4 to this offset would overflow a 32-bit integer, so the bounds check
    // has to hold without that sum.
    EXPECT_FALSE(frame.CopyRegion({0, 0, 4, 4}, &made, INT32_MAX, 0));
    EXPECT_FALSE(frame.CopyRegion({0, 0, 4, 4}, &mirrored, 0, 0));
    // An empty target is created in the size of the region. It gets back the corner that the first
    // copy placed at 4, 4.
    ASSERT_TRUE(frame.CopyRegion({0, 0, 4, 4}, nullptr, 4, 4) &&
                frame.CopyRegion({4, 4, 8, 8}, &made, 0, 0));
    EXPECT_EQ(made.GetShape(), Shape(4, 4, UInt8));
    EXPECT_TRUE(Matches(made, [&](int x, int y, int c) { return Get(frame, x, y, c); }));
}

TEST(FastCopy, SharesUnlessRowsMustMove)
{
    const Fast source = Noise(Shape(5, 3, UInt8)), before = CopyOf(source);
    for (int flags = 0; flags < 8; ++flags) {
        const bool bottomUp = flags & 1, makeUnique = flags & 2, byFlag = flags & 4;
        Fast target(5, 3, false, UInt8, Layout::RGBA, Order::RGBA, bottomUp);
        ASSERT_TRUE(source.CopyTo(target, makeUnique, byFlag));
        // Planes are shared unless a unique copy is asked for or the rows must change order. With
        // byFlag the rows stay as stored and the picture comes out upside down instead.
        EXPECT_EQ(target.GetPlane(0) == source.GetPlane(0), !makeUnique && (!bottomUp || byFlag));
        EXPECT_TRUE(Matches(target, [&](int x, int y, int c) {
            return Get(before, x, bottomUp && byFlag ? 2 - y : y, c);
        }));
        EXPECT_TRUE(SamePicture(source, before));
    }
}

TEST(FastReshape, KeepsTheStoredSequence)
{
    // The source holds 64 x 6 = 384 pixels, so 77 x 5 = 385 is one too many. 128 x 3 and 64 x 5
    // keep the plane; 64 x 1 and 35 x 10 get another.
    for (const SFastShape& shape : FormatsAndOrientations(64, 6))
        for (const auto [width, height] : {std::array{128, 3}, {64, 5}, {64, 1}, {35, 10}}) {
            const Fast source = Noise(shape);
            Fast frame = source;
            EXPECT_FALSE(frame.Reshape(77, 5));
            ASSERT_TRUE(frame.Reshape(width, height));
            EXPECT_EQ(frame.GetPlane(0) == source.GetPlane(0), height == 3 || height == 5);
            EXPECT_TRUE(Matches(frame, [&](int x, int y, int c) {
                // The place in the picture is turned into an index along the stored rows of the
                // new shape, then back through the old one. Bottom up at 128 x 3, the top left
                // pixel is index 256, which is stored row 4 and picture row 1 of the source.
                const int i = (shape.bottomUp ? height - 1 - y : y) * width +
                              (shape.mirrored ? width - 1 - x : x);
                return Get(source, shape.mirrored ? 63 - i % 64 : i % 64,
                           shape.bottomUp ? 5 - i / 64 : i / 64, c);
            }));
        }
}

IN_EVERY_BUILD(FastGeometry);

TEST(ResampleRow, WeighsAnImpulseAsItsFilterDoes)
{
    // The filters at the distances 0.25, 0.75, 1.25 and 1.75.
    const std::pair<ResampleMode, std::array<float, 4>> cases[] = {
        {ResampleMode::Nearest, {1, 0, 0, 0}},
        {ResampleMode::Linear, {0.75, 0.25, 0, 0}},
        {ResampleMode::Cubic, {0.8671875, 0.2265625, -0.0703125, -0.0234375}},
        {ResampleMode::Lanczos2, {0.877354, 0.235347, -0.084725, -0.017905}},
        {ResampleMode::Lanczos3, {0.890067, 0.270190, -0.132871, -0.067791}}};
    const float impulse[] = {0, 0, 1, 0, 0};
    for (const auto& [mode, weights] : cases) {
        float row[10];
        // Doubling puts target pixel 5 at 2.25 in the source, a distance of 0.25 from the impulse,
        // and pixels 6 to 8 at 0.75, 1.25 and 1.75. Pixels 4 down to 1 mirror them.
        ResampleRow(impulse, row, 5, 10, mode);
        for (int i = 0; i < 4; ++i) {
            // The weights are those of the bare filter: the four of Lanczos2 add up to about 1.01,
            // and the row is not divided by that sum.
            EXPECT_NEAR(row[5 + i], weights[i], 1e-5);
            EXPECT_NEAR(row[4 - i], weights[i], 1e-5);
        }
    }
}
