// The kernels of the program ShadingMask.
#include "tests/support_formulas/Formulas.h"
#include "tests/support_gpu/GpuTest.h"

#include <bit>
#include <gmock/gmock.h>

namespace Testing {
namespace {

using namespace Formulas;
using testing::FloatNear;
using testing::Pointwise;

// Output buffers are filled with this before a kernel runs, so an element that still holds it was
// not written.
constexpr float kUnwritten = -7;

// The defaults let a test give positions alone; such a triangle is expected to yield a mask of 1
// wherever it covers.
struct Vertex
{
    double x, y, intensity = 1, exponent = 1, weight = 1;
};

/// Wound so that (P1 - P0) x (P2 - P0) is not positive.
using Triangle = std::array<Vertex, 3>;

// Keeps the bits of each value as a float, so that floats and integer indices can share one buffer
// of words. The double is narrowed first: 1 is stored as 0x3F800000.
void Append(std::vector<uint32_t>& words, std::initializer_list<double> values)
{
    for (double value : values)
        words.push_back(std::bit_cast<uint32_t>(float(value)));
}

// A record is 18 words: three edges of three coefficients each, then the three intensities, the
// three exponents and the three weights. Members are grouped by kind and not by vertex.
void AppendRecord(std::vector<uint32_t>& words, const Triangle& t)
{
    for (int k = 0; k < 3; ++k) {
        // Edge k lies opposite vertex k, so its value belongs with that vertex's members. a * x +
        // b * y + c is 0 along the edge and positive inside for the winding that Triangle asks
        // for. For (0, 0), (0, 1), (1, 0), edge 0 is -x - y + 1, which gives 1 at vertex 0, twice
        // the area.
        const Vertex &p = t[(k + 1) % 3], &q = t[(k + 2) % 3];
        const double a = q.y - p.y, b = p.x - q.x;
        Append(words, {a, b, -(b * q.y + a * q.x)});
    }
    for (auto member : {&Vertex::intensity, &Vertex::exponent, &Vertex::weight})
        Append(words, {t[0].*member, t[1].*member, t[2].*member});
}

/// The queues, each triangle listed in the bins that its bounding box touches.
std::vector<uint32_t> SortIntoBins(const std::vector<Triangle>& triangles, int binsAcross, int bins)
{
    // UINT32_MAX fills the places without a triangle. A queue that is exactly full has no such
    // place left to mark its end.
    constexpr size_t kQueueLength = 256;
    std::vector<uint32_t> words(bins * kQueueLength, UINT32_MAX);
    for (int bin = 0; bin < bins; ++bin) {
        const int left = bin % binsAcross * 32, top = bin / binsAcross * 32;
        size_t count = 0;
        for (uint32_t n = 0; n < triangles.size(); ++n) {
            const Triangle& t = triangles[n];
            const Vec xs(t[0].x, t[1].x, t[2].x), ys(t[0].y, t[1].y, t[2].y);
            // The comparisons let a box that merely touches a bin's border through. One that ends
            // at x = 32 is listed in the bin at 0 and in the bin at 32.
            if (Max3(xs) < left || Min3(xs) > left + 32 || Max3(ys) < top || Min3(ys) > top + 32)
                continue;
            const size_t round = count / kQueueLength;
            // Storage grows by whole rounds, each with one queue for every bin. The maximum
            // matters: a later bin starts again at round 0 and would otherwise cut off rounds that
            // an earlier bin has filled.
            words.resize(std::max(words.size(), (round + 1) * bins * kQueueLength), UINT32_MAX);
            // With 2 bins, the 257th triangle of bin 1 has count 256 and round 1, so it goes to (1
            // * 2 + 1) * 256 + 0 = 768, the start of that bin's second queue.
            words[(round * bins + bin) * kQueueLength + count++ % kQueueLength] = n;
        }
    }
    return words;
}

/// The mask in the coordinates of the triangles. The padding of the buffer must stay untouched.
Picture Rasterize(const std::vector<Triangle>& triangles, uint32_t width, uint32_t height,
                  bool mirrored = false)
{
    const cl_uint4 frame = {{0, 0, width, height}};
    // A mirrored launch computes about half of each side: 36 columns of 70. For a width of 1 the
    // region is 2 wide and reaches past the frame, which the kernel has to respect.
    const cl_uint4 region =
        mirrored ? cl_uint4{{0, 0, (width + 1) / 2 + 1, (height + 1) / 2 + 1}} : frame;
    const cl_int2 symmetry = mirrored ? cl_int2{{int(width), int(height)}} : cl_int2{};
    // Both counts round up and are taken from the region, not from the frame. 70 x 41 pixels need
    // 3 x 2 bins; the mirrored 36 columns need 2.
    const int binsAcross = (region.s[2] + 31) / 32, bins = binsAcross * ((region.s[3] + 31) / 32);

    std::vector<uint32_t> words = SortIntoBins(triangles, binsAcross, bins);
    // Has to be counted before the records are appended, as these would pass for further rounds.
    // The records then begin right after the last queue.
    const int rounds = int(words.size()) / 256 / bins;
    for (const Triangle& triangle : triangles)
        AppendRecord(words, triangle);

    // Two spare columns and one spare row give the kernel something to spoil if it mistakes the
    // width for the stride or runs too far.
    const uint32_t stride = width + 2;
    const GpuArray<uint32_t> data(words);
    const GpuArray<float> out(std::vector<float>(stride * (height + 1), kUnwritten));
    KernelCall("ShadingMask", "RasterizationKernel")
        .Add(out.Get(), data.Get(), stride, region, frame, symmetry, binsAcross, bins, rounds)
        .Run(region.s[2], region.s[3]);

    const std::vector<float> mask = out.Read();
    // Exactly the padding may remain unwritten: for 70 x 41 that is 72 * 42 - 70 * 41 = 154
    // elements. A pixel left out raises the count, a write into the padding lowers it.
    EXPECT_EQ(std::count(mask.begin(), mask.end(), kUnwritten), mask.size() - width * height);
    // The buffer's rows run against the y of the triangles, hence the flip.
    return Picture::Make(width, height,
                         [&](int x, int y) { return Vec(mask[(height - 1 - y) * stride + x]); });
}

/// By solving for the point's coordinates in each triangle; no pixel centre may lie on an edge.
double Coverage(const std::vector<Triangle>& triangles, int x, int y)
{
    double best = 0, value = 0;
    for (const Triangle& t : triangles) {
        const double ax = t[1].x - t[0].x, ay = t[1].y - t[0].y, bx = t[2].x - t[0].x,
                     by = t[2].y - t[0].y;
        const double px = x + 0.5 - t[0].x, py = y + 0.5 - t[0].y, area = ax * by - ay * bx;
        // u and v are the shares of the second and third vertex, found by Cramer's rule. The three
        // shares add up to 1, and all are positive just inside the triangle.
        const double u = (px * by - py * bx) / area, v = (ax * py - ay * px) / area;
        const Vec shares(1 - u - v, u, v);
        const auto at = [&](double Vertex::*m) {
            return Dot3(shares, {t[0].*m, t[1].*m, t[2].*m});
        };
        // Intensities are compared before the falloff, and the winner alone is shaped, with its
        // own exponent and weight at that point. A shaped value from another triangle does not
        // count even if it is higher. Since `best` starts at 0, an intensity of 0 leaves the pixel
        // at 0.
        if (area < 0 && Min3(shares) > 0 && at(&Vertex::intensity) > best) {
            best = at(&Vertex::intensity);
            value = MaskFalloff(best, at(&Vertex::exponent), at(&Vertex::weight));
        }
    }
    return value;
}

// The first two overlap and reach past a frame of 70 x 41. The third would win nearly everywhere
// it lies if its winding were ignored, as its intensity is 1 throughout.
const std::vector<Triangle> kFeathered = {
    {{{-3.1, -2.3, 0, 0, 0.1}, {5.3, 44.1, 1, 2, 0.9}, {75.7, 9.2, 0.4, 0.7, 0.5}}},
    {{{60.2, 1.1, 1, 0.2, 0}, {12.9, 20.3, 0, 1.5, 1}, {66.6, 38.9, 0.9, 0, 0.3}}},
    {{{1.2, 1.1}, {40.3, 2.2}, {30.1, 30.4}}}, // of the other winding: covers nothing
};

TEST(MaskTriangles, TheHighestIntensityDecidesAndIsShapedByTheFalloff)
{
    const Picture expected =
        Picture::Make(70, 41, [](int x, int y) { return Vec(Coverage(kFeathered, x, y)); });
    EXPECT_TRUE(PicturesAgree(Rasterize(kFeathered, 70, 41), expected, 2e-5));
}

TEST(MaskTriangles, AFullBinGoesOnInTheNextRound)
{
    // The counts stand on both sides of one full queue of 256, and 513 needs a third round for a
    // single triangle.
    for (int count : {255, 256, 257, 513}) {
        // One small triangle around each of the first pixel centres of the second bin.
        std::vector<Triangle> triangles;
        // The triangles start at x = 33, so the first bin's queue stays empty while the second
        // overflows. Each covers one pixel centre and no other, so an index that gets lost shows
        // as one pixel at 0. 513 of them fill 18 rows, within the frame's 20.
        for (int n = 0; n < count; ++n) {
            const double x = 33 + n % 30, y = n / 30;
            triangles.push_back(
                {{{x + 0.25, y + 0.25}, {x + 0.5, y + 0.75}, {x + 0.75, y + 0.25}}});
        }
        const Picture expected = Picture::Make(
            63, 20, [&](int x, int y) { return Vec(x >= 33 && y * 30 + x - 33 < count ? 1 : 0); });
        EXPECT_TRUE(PicturesAgree(Rasterize(triangles, 63, 20), expected, 1e-5)) << count;
    }
}

TEST(MaskTriangles, APointOnAnEdgeBelongsToOneSideOnly)
{
    // A square whose sides and diagonal all run through pixel centres.
    const Triangle one = {{{1.5, 1.5}, {1.5, 5.5}, {5.5, 5.5}}},
                   other = {{{1.5, 1.5}, {5.5, 5.5}, {5.5, 1.5}}};
    const Picture first = Rasterize({one}, 7, 7), second = Rasterize({other}, 7, 7);
    // A centre on the diagonal would add up to 2 if both triangles took it and to 0 if neither
    // did.
    const Picture sum =
        Picture::Make(7, 7, [&](int x, int y) { return first.At(x, y) + second.At(x, y); });
    // Of the centres on the outer sides, those on the left and at the highest y count and the
    // opposite ones do not. That leaves 4 x 4 pixels, the square's area.
    const Picture square = Picture::Make(
        7, 7, [](int x, int y) { return Vec(x >= 1 && x < 5 && y > 1 && y <= 5 ? 1 : 0); });
    EXPECT_TRUE(PicturesAgree(sum, square, 1e-5));
}

TEST(MaskTriangles, AMirroredLaunchGivesEachPixelOneWriterAndKeepsToTheFrame)
{
    // The shape is not symmetric, so a mirror that lands on a computed pixel shows.
    for (const auto& size : {std::pair(70, 40), {37, 19}, {5, 4}, {1, 9}, {9, 1}, {1, 1}, {2, 2}}) {
        // Pixel i is mirrored to length - i, not to length - 1 - i. With a length of 70, column 69
        // takes column 1 and column 36 takes column 34, while 35 is computed itself. Column 0
        // would land on 70, outside the frame, and has no partner.
        const auto computed = [](int i, int length) {
            return i <= (length + 1) / 2 ? i : length - i;
        };
        const Picture expected = Picture::Make(size.first, size.second, [&](int x, int y) {
            return Vec(Coverage(kFeathered, computed(x, size.first), computed(y, size.second)));
        });
        EXPECT_TRUE(
            PicturesAgree(Rasterize(kFeathered, size.first, size.second, true), expected, 2e-5))
            << size.first << " x " << size.second;
    }
}

TEST(MaskSpans, RampsAcrossTheBandAndFillsInsideTheInnerContour)
{
    constexpr int kWidth = 8, kHeight = 4;
    // Row r owns the spans from words[r] up to words[r + 1]: two in row 0, none in row 1, one each
    // in rows 2 and 3. Four rows therefore need five numbers. The ends follow, two to a span and
    // five words to an end.
    std::vector<uint32_t> words = {0, 2, 2, 3, 4};
    const auto addEnd = [&](double x, double ramp, double exponent, double weight, bool inner) {
        Append(words, {x, ramp, exponent, weight});
        words.push_back(inner ? 2 : 0);
    };
    addEnd(0, 0, 0, 0, false), addEnd(20, 1, 0, 0, true);       // into the shape
    addEnd(35, 1, 0, 0, true), addEnd(50, 0, 0, 0, false);      // and out of it
    addEnd(0, 0.2, 2, 0, false), addEnd(40, 1, 0, 0.8, false);  // with a falloff
    addEnd(10, 0.2, 0, 0, false), addEnd(10, 0.6, 0, 0, false); // too short to interpolate

    const GpuArray<uint32_t> spans(words);
    const GpuArray<float> out(std::vector<float>(kWidth * kHeight + 1, kUnwritten));
    // The 8 columns divide the stretch from -10 to 70 into steps of 10, so column i is at x = 10 *
    // i - 10. In row 0, column 2 is at 10, halfway to the end at 20, and gives 0.5; column 4 is at
    // 30, between the two inner ends, and is filled with 1; column 5 is at 40, a third of the way
    // from 35 to 50, and gives 2/3.
    KernelCall("ShadingMask", "ShadingMaskKernel")
        .Add(out.Get(), spans.Get(), 70.0f, -10.0f, kWidth, kHeight)
        .Run(kWidth, kHeight);

    // Ramp, exponent and weight are each interpolated along the span first, and the falloff is
    // applied to the results. The span with both ends at x = 10 instead takes the mean of 0.2 and
    // 0.6.
    const auto shaped = [](double t) {
        return float(MaskFalloff(0.2 + 0.8 * t, 2 - 2 * t, 0.8 * t));
    };
    // clang-format off
    const std::vector<float> expected = {
        0, 0,         0.5,          1,           1,            2 / 3.0f,  0, 0,
        0, 0,         0,            0,           0,            0,         0, 0,
        0, shaped(0), shaped(0.25), shaped(0.5), shaped(0.75), shaped(1), 0, 0,
        0, 0,         0.4f,         0,           0,            0,         0, 0, kUnwritten};
    // clang-format on
    EXPECT_THAT(out.Read(), Pointwise(FloatNear(1e-5f), expected));
}

struct Blend
{
    const char* kernel;
    double (*weight)(double mask, double alpha);
};

// GoogleTest finds this by its name and uses it for the test names too, which may hold letters,
// digits and underscores alone.
void PrintTo(const Blend& blend, std::ostream* out)
{
    *out << blend.kernel;
}

class MaskBlend : public testing::TestWithParam<Blend>
{};

TEST_P(MaskBlend, MixesTheColoursAndKeepsTheLayersAlphaInBothFormats)
{
    constexpr int kWidth = 37, kHeight = 19;
    constexpr float kOpacity = 0.8f;
    const Picture under = TestPicture(kWidth, kHeight, 1), layer = TestPicture(kWidth, kHeight, 2);
    std::vector<float> mask;
    for (const Vec& pixel : TestPicture(kWidth, kHeight, 3).pixels)
        mask.push_back(float(pixel.y));
    const Picture expected = Picture::Make(kWidth, kHeight, [&](int x, int y) {
        const Vec top = layer.At(x, y);
        // A mask of 0.5 and an alpha of 0.2 give Mask_Blend_Normal_AInverted a weight of 0.5 * 0.8
        // = 0.4. The opacity makes it 0.32, so the result is 32 % layer and 68 % background.
        const double weight = GetParam().weight(mask[y * kWidth + x], top.w) * kOpacity;
        return WithAlpha(Mix(weight, top, under.At(x, y)), top.w);
    });

    const GpuArray<float> maskBuffer(mask);
    const auto background = MakeFrameImage(under), foreground = MakeFrameImage(layer);
    for (bool half : {false, true}) {
        const OutputFrame out(kWidth, kHeight, half);
        KernelCall call("ShadingMask", GetParam().kernel);
        // The mask is the first argument of the kernels that take one, so it has to be added ahead
        // of the rest.
        if (std::string_view(GetParam().kernel).starts_with("Mask"))
            call.Add(maskBuffer.Get());
        call.Add(out.Get(), background.get(), foreground.get(), out.pitch, out.format, kWidth,
                 kHeight, kOpacity)
            .Run(kWidth, kHeight);
        EXPECT_TRUE(PicturesAgree(out.Read(), expected, half ? 1e-3 : 1e-6));
    }
}

const Blend kBlends[] = {
    {"Blend_Normal", [](double, double a) { return a; }},
    {"Blend_Inverted", [](double, double a) { return 1 - a; }},
    {"Mask_Blend_Normal", [](double m, double) { return m; }},
    {"Mask_Blend_Inverted", [](double m, double) { return 1 - m; }},
    {"Mask_Blend_Normal_ANormal", [](double m, double a) { return m * a; }},
    {"Mask_Blend_Normal_AInverted", [](double m, double a) { return m * (1 - a); }},
    {"Mask_Blend_Inverted_ANormal", [](double m, double a) { return (1 - m) * a; }},
    {"Mask_Blend_Inverted_AInverted", [](double m, double a) { return (1 - m) * (1 - a); }},
};

INSTANTIATE_TEST_SUITE_P(All, MaskBlend, testing::ValuesIn(kBlends),
                         testing::PrintToStringParamName());

TEST(MaskCopy, TakesTheFirstStoredChannel)
{
    // The other channels hold 7, 8 and 9, which occur nowhere among the expected values, so taking
    // a wrong channel cannot pass.
    const auto image =
        MakeTableImage(Picture::Make(3, 2, [](int x, int y) { return Vec(x + 10 * y, 7, 8, 9); }));
    const GpuArray<float> out(std::vector<float>(7, kUnwritten));
    KernelCall("ShadingMask", "CopyMaskToBufferKernel").Add(image.get(), out.Get(), 3, 2).Run(3, 2);
    EXPECT_THAT(out.Read(), testing::ElementsAre(0, 1, 2, 10, 11, 12, kUnwritten));
}

} // namespace
} // namespace Testing
