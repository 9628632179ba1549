/*
 * Tests the drawing calls of the simple frame buffer by keeping a second picture that is painted
 * pixel by pixel from plain rules. A random round draws on a surface cropped out of a larger one,
 * marks the same pixels in the expected copy, and then compares the complete memory, margins
 * included. Fixed cases follow for line ends, clipping, extreme coordinates, blits onto the same
 * frame and the test pattern. The expected colours depend on the channel order of the frame at the
 * moment they are painted, so a test must not convert the order before that.
 */
#include "engine/framebuffer/simple/ClipLine.h"
#include "tests/engine/framebuffer/support/TestFrames.h"
#include "tests/support/EveryBuild.h"

using namespace Testing;

namespace {

constexpr int kWidth = 23, kHeight = 17;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Left and top belong to the rectangle, right and bottom do not.
bool Holds(const CUlRect& rect, int x, int y)
{
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

/// A surface cut out of a larger one, with the picture that it should hold.
class Canvas
{
public:
    // The initializers depend on each other in the order of the members: `frame` is declared
    // first, and the copy needs `mMemory`. The copy is taken before the crop and so covers the
    // larger surface.
    explicit Canvas(std::minstd_rand& random)
        : frame(NoiseSurface(kWidth + 3, kHeight + 2, 3 + random() % 2, random() % 2, random())),
          mBytes(frame->GetBytesPerPixel()), mMemory(frame->GetConstData()),
          mExpected(mMemory, mMemory + frame->GetImageSize())
    {
        // Leaves margins of 2 pixels on the left, 1 on the right and a row above and below, in
        // which stray writes show up.
        frame->Crop({2, 1, kWidth + 2, kHeight + 1});
        // Only the meaning of the bytes may change here, because the expected copy already exists.
        frame->SetChannelOrder(random() % 2 ? ChannelOrder::RGB : ChannelOrder::BGR);
    }

    uint8_t* Expected(int x, int y)
    {
        // Goes through the row pointer, so it holds whichever way the rows run in memory. The
        // position must lie inside the cropped frame.
        return &mExpected[frame->GetConstRows()[y] - mMemory + x * mBytes];
    }
    bool IsAsExpected() const { return std::equal(mExpected.begin(), mExpected.end(), mMemory); }

    // `color` has red in its low byte and alpha on top. A coverage of 256 is full.
    void ExpectPainted(int x, int y, uint32_t color, bool blend, int coverage = 256)
    {
        std::array<int, 4> c{int(color & 255), int(color >> 8 & 255), int(color >> 16 & 255),
                             int(color >> 24)};
        if (frame->GetChannelOrder() == ChannelOrder::BGR)
            std::swap(c[0], c[2]);
        // Colours are multiplied by alpha when blending and on surfaces with alpha: 255 at alpha
        // 128 becomes 255*129/256 = 128. A plain fill of a 3-byte surface takes them as given.
        for (int i = 0; i < 3 && (blend || mBytes == 4); ++i)
            c[i] = c[i] * (c[3] + 1) / 256;
        // Alpha is scaled along with the colours, so a half covered pixel also keeps more of what
        // lies under it.
        for (int& value : c)
            value = value * coverage / 256;
        uint8_t* pixel = Expected(x, y);
        // The products are at most alpha, so the sum stays within a byte: at alpha 128, 128 +
        // 255*128/256 = 255.
        for (size_t i = 0; i < mBytes; ++i)
            pixel[i] = uint8_t(c[i] + (blend ? pixel[i] * (256 - c[3]) / 256 : 0));
    }

    std::unique_ptr<CUlSimpleFrameBuffer> frame;

private:
    size_t mBytes;
    const uint8_t* mMemory;
    Bytes mExpected;
};

class Drawing : public EveryBuild
{
protected:
    // Both ends are included, and `high` may not be below `low`.
    int Between(int low, int high) { return low + int(mRandom() % (high - low + 1)); }
    CUlPoint AnyPoint() { return {Between(-6, kWidth + 6), Between(-6, kHeight + 6)}; }
    // Left can reach 9 and right can be 7, so some clips are empty.
    CUlRect AnyClip() { return {Between(-9, 9), Between(-9, 9), Between(7, 40), Between(7, 40)}; }
    uint32_t AnyColor()
    {
        // Clamping a wider range makes the extremes frequent: 41 of the 341 values give alpha 0
        // and 46 give 255.
        return (mRandom() & 0xFFFFFF) | uint32_t(std::clamp(Between(-40, 300), 0, 255)) << 24;
    }

    /// Draws many times on fresh canvases; `draw` also says what it expects.
    void Try(auto draw)
    {
        for (int round = 0; round < 400; ++round) {
            Canvas canvas(mRandom);
            const CUlRect clip = AnyClip();
            CUlRect area{0, 0, kWidth, kHeight};
            // Each fourth round passes no clip, and then the area is the whole frame. Otherwise
            // `area` is the part of the frame that the drawing may touch.
            if (round % 4 != 0)
                area.Intersect(clip);
            draw(canvas, round % 4 != 0 ? &clip : nullptr, area, AnyColor(), Between(0, 1) != 0);
            // Stops at the first bad round, because later ones would only repeat the message.
            ASSERT_TRUE(canvas.IsAsExpected()) << "round " << round;
        }
    }

    // The seed is fixed and the fixture is new for each test, so a failing round number can be
    // reproduced.
    std::minstd_rand mRandom{5};
};

void ForEachPixel(const CUlRect& area, auto visit)
{
    // An empty or inverted area visits nothing, so callers need not check for one.
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            visit(x, y);
}

CUlRect Spanning(CUlPoint a, CUlPoint b)
{
    // The larger coordinates are excluded, so two points in one column or row span nothing.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

TEST_P(Drawing, RectanglesCoverTheirPartOfTheClip)
{
    Try([&](Canvas& canvas, const CUlRect* clip, CUlRect area, uint32_t color, bool blend) {
        const CUlPoint a = AnyPoint(), b = AnyPoint();
        (*canvas.frame.*(blend ? &CUlSimpleFrameBuffer::BlendRect
                               : &CUlSimpleFrameBuffer::FillRect))(CUlRect::FromPoints(a, b), color,
                                                                   clip);
        area.Intersect(Spanning(a, b));
        ForEachPixel(area, [&](int x, int y) { canvas.ExpectPainted(x, y, color, blend); });
    });
}

TEST_P(Drawing, OutlinesPaintEachEdgePixelOnce)
{
    Try([&](Canvas& canvas, const CUlRect* clip, CUlRect area, uint32_t color, bool blend) {
        const CUlPoint a = AnyPoint(), b = AnyPoint();
        (*canvas.frame.*(blend ? &CUlSimpleFrameBuffer::BlendRectOutline
                               : &CUlSimpleFrameBuffer::DrawRectOutline))(CUlRect::FromPoints(a, b),
                                                                          color, clip);
        const CUlRect rect = Spanning(a, b);
        area.Intersect(rect);
        ForEachPixel(area, [&](int x, int y) {
            // The sides leave out the first and last row of the clipped area. One condition
            // decides per pixel, so a corner, or the column of a rectangle one pixel wide, is
            // expected once; blending it twice would give another colour.
            const bool side =
                (x == rect.left || x == rect.right - 1) && y > area.top && y < area.bottom - 1;
            if (side || y == rect.top || y == rect.bottom - 1)
                canvas.ExpectPainted(x, y, color, blend);
        });
    });
}

TEST_P(Drawing, LinesFollowTheirClippedSegment)
{
    Try([&](Canvas& canvas, const CUlRect* clip, CUlRect area, uint32_t color, bool blend) {
        CUlPoint a = AnyPoint(), b = AnyPoint();
        // One line in three is made exactly vertical or horizontal, because those also paint their
        // last pixel.
        b = Between(0, 2) != 0 ? b : Between(0, 1) ? CUlPoint{a.x, b.y} : CUlPoint{b.x, a.y};
        (*canvas.frame.*(blend ? &CUlSimpleFrameBuffer::BlendLine
                               : &CUlSimpleFrameBuffer::DrawLine))(a, b, color, clip);
        // Moves both ends into the area, whose last column and row are included here, hence the
        // -1. The steps below are counted from the moved ends. When nothing is left, the canvas
        // must stay as it was.
        if (!ClipLine(a, b, area.left, area.top, area.right - 1, area.bottom - 1))
            return;
        const CUlPoint d = b - a;
        const int major = std::max(std::abs(d.x), std::abs(d.y));
        const auto travelled = [=](int delta, int i) {
            // The longer axis moves one pixel a step. The other follows with rounding: for a line
            // from 0, 0 to 10, 3, step 5 gives (5+15-1)/10 = 1 and step 6 gives (5+18-1)/10 = 2.
            // When both ends meet, `major` is 0, but then the first branch is taken and nothing is
            // divided.
            const int steps = std::abs(delta) == major
                                  ? i
                                  : std::max(major / 2 + i * std::abs(delta) - 1, 0) / major;
            return delta < 0 ? -steps : steps;
        };
        // A slanted line leaves out its end, so joined segments do not blend a shared point twice.
        // A straight line has one pixel more, and a single point is drawn.
        for (int i = 0; i < major + (d.x == 0 || d.y == 0); ++i)
            canvas.ExpectPainted(a.x + travelled(d.x, i), a.y + travelled(d.y, i), color, blend);
    });
}

TEST_P(Drawing, ThickLinesFadeWithTheDistanceFromTheSegment)
{
    Try([&](Canvas& canvas, const CUlRect* clip, CUlRect area, uint32_t color, bool) {
        const CUlVector2 a{Between(-50, 300) / 10.3, Between(-50, 200) / 10.7};
        // One time in ten the segment has no length and a round dot is expected.
        const CUlVector2 d = Between(0, 9)
                                 ? CUlVector2{Between(-99, 99) / 7.1, Between(-99, 99) / 7.3}
                                 : CUlVector2{};
        const double width = Between(1, 60) / 9.7;
        canvas.frame->DrawThickLine(a, a + d, width, color, clip);
        ForEachPixel(area, [&](int x, int y) {
            const double length = d.x * d.x + d.y * d.y;
            // The nearest point of the segment, as a fraction of its way. `length` is the squared
            // length, and 0 has to be kept out of the division.
            const double t =
                length > 0 ? std::clamp(((x - a.x) * d.x + (y - a.y) * d.y) / length, 0.0, 1.0) : 0;
            const double distance = std::hypot(a.x + t * d.x - x, a.y + t * d.y - y);
            // The edge fades over one pixel: with a width of 2, a distance of 1.25 gives 1 + 0.5 -
            // 1.25 = 0.25 and so 64 of 256. A pixel exactly on the line is full however thin the
            // line is.
            const int coverage =
                distance == 0 ? 256 : int(std::clamp(width / 2 + 0.5 - distance, 0.0, 1.0) * 256);
            canvas.ExpectPainted(x, y, color, true, coverage);
        });
    });
}

TEST_P(Drawing, BlitsPlaceEachSourcePixelWhateverTheClip)
{
    Try([&](Canvas& canvas, const CUlRect* clip, CUlRect area, uint32_t, bool blend) {
        const auto source = NoiseSurface(19, 11, Between(0, 3) ? 4 : 3, Between(0, 1), mRandom());
        canvas.frame->SetHighResolution(Between(0, 1));
        source->SetHighResolution(Between(0, 3) == 0);
        CUlRect from{Between(-2, 5), Between(-2, 5), Between(4, 22), Between(4, 14)};
        const CUlPoint at{Between(-9, 15), Between(-9, 12)};
        canvas.frame->Blit(*source, from, at, clip, blend);

        // A normal source on a high resolution frame is drawn at double size.
        const int scale = canvas.frame->IsHighResolution() && !source->IsHighResolution() ? 2 : 1;
        const size_t toBytes = canvas.frame->GetBytesPerPixel(),
                     fromBytes = source->GetBytesPerPixel();
        // Intersect also trims `from` to the source. Doubling is expected only between two
        // surfaces of 4 bytes; with other pairs nothing is drawn.
        if (!from.Intersect({0, 0, 19, 11}) || (scale == 2 && toBytes + fromBytes != 8))
            return;
        // The trimmed part still starts at `at`: a `from` that begins at -2 does not shift the
        // picture by 2.
        const CUlRect placed{at.x, at.y, at.x + scale * from.Width(), at.y + scale * from.Height()};
        ForEachPixel(area, [&](int x, int y) {
            if (!Holds(placed, x, y))
                return;
            const uint8_t* s = source->GetConstRows()[from.top + (y - at.y) / scale] +
                               (from.left + (x - at.x) / scale) * fromBytes;
            uint8_t* d = canvas.Expected(x, y);
            // Bytes are copied in their stored order, whatever the channel orders say. The index
            // equals `fromBytes` only when 3 bytes go to 4, where alpha becomes 255.
            for (size_t i = 0; i < toBytes; ++i)
                d[i] = i == fromBytes
                           ? 255
                           : s[i] + (blend && fromBytes == 4 ? d[i] * (256 - s[3]) / 256 : 0);
        });
    });
}

TEST_P(Drawing, WholeImageOperationsStayInsideACroppedFrame)
{
    Try([&](Canvas& canvas, const CUlRect*, CUlRect, uint32_t color, bool clears) {
        CUlSimpleFrameBuffer& frame = *canvas.frame;
        const bool redFirst = frame.GetChannelOrder() == ChannelOrder::RGB;
        const CUlPoint dot = AnyPoint();
        if (clears)
            frame.Clear(color);
        // The dot may lie outside the frame, and then no pixel may change.
        frame.SetPixel(dot, ~color);
        frame.Tint(0x00FF7F00);
        frame.SetAlpha(77);
        ForEachPixel({0, 0, kWidth, kHeight}, [&](int x, int y) {
            // SetPixel comes after Clear, so the dot wins. The later steps are applied to the
            // expected pixel in the order of the calls: tint, alpha, and the swap for the
            // conversion.
            if (clears || dot == CUlPoint{x, y})
                canvas.ExpectPainted(x, y, dot == CUlPoint{x, y} ? ~color : color, false);
            uint8_t* pixel = canvas.Expected(x, y);
            pixel[redFirst ? 0 : 2] = 0;
            // The tint's 0x7F halves green, its 0 removes red and its 0xFF keeps blue.
            pixel[1] /= 2;
            std::swap(pixel[0], pixel[2]);
            if (frame.HasAlpha())
                pixel[3] = 77;
        });
        // Has to come last, because ExpectPainted above still asks the frame for the old order.
        frame.ConvertChannelOrder(redFirst ? ChannelOrder::BGR : ChannelOrder::RGB);
    });
}

IN_EVERY_BUILD(Drawing);

TEST(Lines, ASlantedLineOmitsItsEnd)
{
    CUlSimpleFrameBuffer frame;
    frame.Allocate(11, 4, 3, false);
    frame.Clear(0);
    frame.BlendLine({0, 0}, {10, 3}, kWhite);
    std::string picture;
    const Bytes bytes = PixelBytes(frame);
    // Looks at the first byte of each 3-byte pixel, which is enough for white on black. The end at
    // 10, 3 stays empty.
    for (size_t i = 0; i < bytes.size(); i += 3)
        picture += bytes[i] ? '#' : '.';
    EXPECT_EQ(picture, "##........."
                       "..####....."
                       "......###.."
                       ".........#.");
}

TEST(Lines, ClippingRoundsHalvesAwayFromZeroAndTakesAnyCoordinates)
{
    // The line crosses x = 0 at y = 1.5. Going down the step from 0 is +1.5, rounded to 2; going
    // up the step from 3 is -1.5, rounded to -2, which gives 1. So the step is rounded, not the
    // coordinate.
    CUlPoint a{-1, 0}, b{1, 3};
    EXPECT_TRUE(ClipLine(a, b, 0, 0, 9, 9));
    EXPECT_EQ(a, (CUlPoint{0, 2}));
    a = {-1, 3}, b = {1, 0};
    EXPECT_TRUE(ClipLine(a, b, 0, 0, 9, 9));
    EXPECT_EQ(a, (CUlPoint{0, 1}));
    // Passes the corner outside: x + y is -2 all along the line.
    a = {-5, 3}, b = {3, -5};
    EXPECT_FALSE(ClipLine(a, b, 0, 0, 9, 9));
    // The difference of these ends does not fit in 32 bits, so the clipping has to calculate in
    // something wider.
    a = {INT32_MAX, INT32_MAX}, b = {INT32_MIN, INT32_MIN};
    EXPECT_TRUE(ClipLine(a, b, 2, 0, 9, 7));
    EXPECT_EQ(CUlRect::FromPoints(a, b), (CUlRect{7, 7, 2, 2}));
}

TEST(Lines, WildCoordinatesDrawNothing)
{
    const auto frame = NoiseSurface(9, 7, 4, true);
    const Bytes before = PixelBytes(*frame);
    frame->DrawThickLine({NAN, 1}, {5, 5}, 2, kWhite);
    frame->DrawThickLine({1e300, 1}, {-1e300, 5}, 2, kWhite);
    frame->DrawThickLine({1, 1}, {5, 5}, -1, kWhite);
    // Adding the size to this position would overflow a 32-bit integer.
    frame->Blit(*NoiseSurface(3, 3, 4, true), {0, 0, 3, 3}, {INT32_MAX, INT32_MIN}, nullptr, false);
    // The four edges lie far outside the frame, and the inside of an outline is not painted.
    frame->BlendRectOutline({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, kWhite);
    EXPECT_EQ(PixelBytes(*frame), before);
}

TEST(Blit, AFrameMayBeItsOwnSource)
{
    // Equal arguments give equal noise. The twin is drawn from a source that does not change, so
    // the frame fails to match if it reads pixels it has already blended.
    const auto frame = NoiseSurface(9, 7, 4, true), twin = NoiseSurface(9, 7, 4, true);
    twin->Blit(*frame, {0, 0, 9, 7}, {1, 2}, nullptr, true);
    frame->Blit(*frame, {0, 0, 9, 7}, {1, 2}, nullptr, true);
    EXPECT_EQ(PixelBytes(*frame), PixelBytes(*twin));
}

TEST(TestPattern, TilesTurnGreenToTheRightAndBlueDownwards)
{
    const auto frame = NoiseSurface(100, 70, 4, false);
    frame->SetChannelOrder(ChannelOrder::BGR);
    frame->DrawTestPattern();
    const auto at = [&](uint32_t x, uint32_t y) {
        Bytes p(4);
        frame->GetPixel8(x, y, p[0], p[1], p[2], p[3]);
        return p;
    };
    // Pixels 31 and 32 lie on either side of the first tile's border. A step to the right moves 85
    // from red to green, so the fourth column, at x = 99, has no red left.
    EXPECT_EQ(at(31, 31), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(at(32, 32), (Bytes{170, 85, 128, 255}));
    EXPECT_EQ(at(99, 69), (Bytes{0, 255, 0, 255}));

    // With a width of 31 not even one tile fits, and the frame must keep its noise.
    const auto narrow = NoiseSurface(31, 70, 4, false);
    narrow->DrawTestPattern();
    EXPECT_EQ(PixelBytes(*narrow), PixelBytes(*NoiseSurface(31, 70, 4, false)));
}

} // namespace
