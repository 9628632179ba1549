// The mosaic steps against their formulas worked here in double precision, in every build.
#include "engine/foundation/simd/SimdBuild.h"
#include "tests/engine/cpu/shader/ShaderRig.h"

#include <random>

namespace Testing {
namespace {

using namespace Kestrine;

// One float channel per site: the steps read the same 32-bit values as the double formulas, so
// only the arithmetic can differ.
constexpr SFrameBufferFormat kFloatMosaic{PixelType::Intensity, SamplePrecision::Float32};
// Both sizes are odd, so the last column (36) and last row (22) have even parity, like the first
// ones.
constexpr int kWidth = 37, kHeight = 23;

// Sites lie row by row and start empty. Whoever builds one must push width * height values before
// the first lookup.
struct Mosaic
{
    int width = kWidth, height = kHeight;
    std::vector<double> sites;

    /// Taps beyond the picture repeat its edge.
    double operator()(int x, int y) const
    {
        // The clamp ignores the pattern: x = -1 reads column 0, a site of the other parity and so
        // of another colour. The formulas need this same border to agree with the steps at the
        // edges.
        return sites[std::clamp(y, 0, height - 1) * width + std::clamp(x, 0, width - 1)];
    }

    std::unique_ptr<Frame> ToFrame() const
    {
        auto frame = Frame::Create(width, height, kFloatMosaic);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Only the run of pixels keeps R in a float mosaic: one pixel takes the luminance.
                const float rgba[4] = {float((*this)(x, y)), 0, 0, 1};
                // WritePixels takes the row before the column, while ReadPixel in the tests below
                // takes x before y.
                frame->WritePixels(y, x, 1, rgba);
            }
        return frame;
    }
};

Mosaic RandomMosaic(uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    Mosaic m;
    // The cast to float rounds each value before it is kept, so the formulas start from exactly
    // what ToFrame stores and not from a finer double.
    for (int i = 0; i < m.width * m.height; ++i)
        m.sites.push_back(float(value(random)));
    return m;
}

// The values double as channel indices: FlatMosaic uses them to pick from an Rgb, which is ordered
// red, green, blue.
enum Colour
{
    kR,
    kG,
    kB
};

/// The pattern's colour of each parity class, (even, even), (odd, even), (even, odd), (odd, odd).
struct Pattern
{
    const char* name;
    Colour sites[4];

    // Only parity counts, so a position beyond the picture still has a colour. For GBRG, (4, 3)
    // gives index 0 + 2 * 1 = 2, which is red.
    Colour At(int x, int y) const { return sites[(x & 1) + 2 * (y & 1)]; }
};

constexpr Pattern kPatterns[] = {{"GBRG", {kG, kB, kR, kG}},
                                 {"BGGR", {kB, kG, kG, kR}},
                                 {"RGGB", {kR, kG, kG, kB}},
                                 {"GRBG", {kG, kR, kB, kG}}};

/// Each site takes its own channel of the colour.
Mosaic FlatMosaic(const Pattern& pattern, const std::array<double, 3>& rgb)
{
    Mosaic m;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            m.sites.push_back(float(rgb[pattern.At(x, y)]));
    return m;
}

using Rgb = std::array<double, 3>;

/// Red and blue of a green site: whether red lies in its row.
bool RedInRow(const Pattern& p, int x, int y)
{
    // Holds only for green sites, whose two row neighbours share one colour. The lookup is by
    // parity and not clamped, so it also answers in the last column, where x + 1 is outside.
    return p.At(x + 1, y) == kR;
}

// Averages the nearest sites of each missing colour. A red site has green on its four sides and
// blue on its diagonals; a green site has one colour in its row and the other in its column.
Rgb Bilinear(const Mosaic& m, const Pattern& p, int x, int y)
{
    const double c = m(x, y), across = (m(x - 1, y) + m(x + 1, y) + m(x, y - 1) + m(x, y + 1)) / 4;
    const double diagonal =
        (m(x - 1, y - 1) + m(x + 1, y - 1) + m(x - 1, y + 1) + m(x + 1, y + 1)) / 4;
    const double row = (m(x - 1, y) + m(x + 1, y)) / 2, column = (m(x, y - 1) + m(x, y + 1)) / 2;
    switch (p.At(x, y)) {
    case kR:
        return {c, across, diagonal};
    case kB:
        return {diagonal, across, c};
    default:
        return RedInRow(p, x, y) ? Rgb{row, c, column} : Rgb{column, c, row};
    }
}

// Bilinear estimates corrected by how the site's own colour bends. Each set of weights sums to 1,
// for instance 0.5 + 4 * 0.25 - 4 * 0.125 for green, and the weights on the other colours cancel,
// so a flat colour is kept. Nothing is clamped, so results may leave 0..1.
Rgb GradientCorrected(const Mosaic& m, const Pattern& p, int x, int y)
{
    const double c = m(x, y);
    const double direct = m(x - 1, y) + m(x + 1, y) + m(x, y - 1) + m(x, y + 1);
    const double diagonal = m(x - 1, y - 1) + m(x + 1, y - 1) + m(x - 1, y + 1) + m(x + 1, y + 1);
    const double farRow = m(x - 2, y) + m(x + 2, y), farColumn = m(x, y - 2) + m(x, y + 2);
    const double green = 0.5 * c + 0.25 * direct - 0.125 * (farRow + farColumn);
    const double opposite = 0.75 * c + 0.25 * diagonal - 0.1875 * (farRow + farColumn);
    const double row = 0.625 * c + 0.5 * (m(x - 1, y) + m(x + 1, y)) - 0.125 * diagonal -
                       0.125 * farRow + 0.0625 * farColumn;
    const double column = 0.625 * c + 0.5 * (m(x, y - 1) + m(x, y + 1)) - 0.125 * diagonal -
                          0.125 * farColumn + 0.0625 * farRow;
    switch (p.At(x, y)) {
    case kR:
        return {c, green, opposite};
    case kB:
        return {opposite, green, c};
    default:
        return RedInRow(p, x, y) ? Rgb{row, c, column} : Rgb{column, c, row};
    }
}

/// Green at a red or blue site, by the smaller gradient, or both estimates where they are close.
double EdgeDirectedGreen(const Mosaic& m, int x, int y)
{
    // The result is not clamped: with c = 0, all four sides 0 and the far taps 1, curveV is -2 and
    // gV is -0.5.
    const double c = m(x, y), down = m(x, y + 1), up = m(x, y - 1), left = m(x - 1, y),
                 right = m(x + 1, y);
    const double curveV = 2 * c - m(x, y + 2) - m(x, y - 2);
    const double curveH = 2 * c - m(x - 2, y) - m(x + 2, y);
    const double gV = (down + up) / 2 + curveV / 4, gH = (left + right) / 2 + curveH / 4;
    const double gradientV = std::abs(curveV) + std::abs(down - up);
    const double gradientH = std::abs(curveH) + std::abs(left - right);
    // Eight taps times 0.0125 make a tenth of their mean, so "close" scales with brightness. On an
    // all-black patch the threshold is 0, the strict comparison fails and gH is returned, which is
    // 0 as well.
    const double threshold =
        0.0125 * (m(x, y + 2) + down + m(x - 2, y) + left + m(x, y - 2) + up + m(x + 2, y) + right);
    if (std::abs(gradientV - gradientH) < threshold)
        return (gV + gH) / 2;
    return gradientV < gradientH ? gV : gH;
}

// Finds green first, then adds to it the averaged difference between colour and green at the
// neighbours. The two HQ programs that ProgramOf names are checked against this single function.
Rgb EdgeDirected(const Mosaic& m, const Pattern& p, int x, int y)
{
    const int w = m.width, h = m.height;
    const auto green = [&](int sx, int sy) {
        // Coordinates are clamped before the colour is looked up, so a neighbour beyond the edge
        // becomes the edge site with that site's own colour. Clamping only inside m would pair the
        // value with the wrong parity.
        sx = std::clamp(sx, 0, w - 1);
        sy = std::clamp(sy, 0, h - 1);
        return p.At(sx, sy) == kG ? m(sx, sy) : EdgeDirectedGreen(m, sx, sy);
    };
    // Zero at a green site. At a green site with x = 0, difference(-1, 0) lands on the site itself
    // and adds nothing, so row becomes g plus half the right neighbour's difference.
    const auto difference = [&](int dx, int dy) {
        const int sx = std::clamp(x + dx, 0, w - 1), sy = std::clamp(y + dy, 0, h - 1);
        return m(sx, sy) - green(sx, sy);
    };
    const double g = green(x, y);
    // Only the two interpolated colours are limited to 0..1. The green estimate g and the site's
    // own value go out as they are.
    const auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
    const double row = clamp01(g + (difference(-1, 0) + difference(1, 0)) / 2);
    const double column = clamp01(g + (difference(0, -1) + difference(0, 1)) / 2);
    const double diagonal = clamp01(
        g + (difference(-1, -1) + difference(1, -1) + difference(-1, 1) + difference(1, 1)) / 4);
    switch (p.At(x, y)) {
    case kR:
        return {m(x, y), g, diagonal};
    case kB:
        return {diagonal, g, m(x, y)};
    default:
        return RedInRow(p, x, y) ? Rgb{row, g, column} : Rgb{column, g, row};
    }
}

struct Quality
{
    const char* prefix;
    Rgb (*formula)(const Mosaic&, const Pattern&, int, int);
};

constexpr Quality kQualities[] = {
    {"LQ", Bilinear}, {"SQ", GradientCorrected}, {"HQ", EdgeDirected}};

/// The program that the frame buffers' debayer runs for the pattern and quality.
std::vector<CUlString> ProgramOf(const Quality& quality, const Pattern& pattern)
{
    // The string_view makes this compare characters; comparing the two const char pointers would
    // compare addresses. LQ and SQ are one program each, such as LQDeBayerGBRG.
    if (std::string_view(quality.prefix) != "HQ")
        return {CUlString(quality.prefix) + "DeBayer" + pattern.name};
    // The first HQ name depends on whether red and blue sit where x and y have equal parity, the
    // second on whether red is in the even rows. GBRG has green first and red in row 1, giving
    // HQDeBayerGC, then HQDeBayerBR.
    const bool colourSitesAgree = pattern.sites[0] != kG;
    const bool redInEvenRows = pattern.sites[0] == kR || pattern.sites[1] == kR;
    return {colourSitesAgree ? "HQDeBayerCG" : "HQDeBayerGC",
            redInEvenRows ? "HQDeBayerRB" : "HQDeBayerBR"};
}

class BayerSteps : public EveryBuild
{
protected:
    // The steps must hold at least one name, since the failure message reads steps[0]. A failed
    // run is recorded but still returns the frame, so the pixel checks after it go on.
    std::unique_ptr<Frame> Run(const Mosaic& mosaic, const std::vector<CUlString>& steps)
    {
        auto out = Frame::Create(mosaic.width, mosaic.height, kFloatRgba);
        EXPECT_TRUE(rig.Run(*out, *mosaic.ToFrame(), steps)) << std::string(steps[0].View());
        return out;
    }

    // GoogleTest builds a new fixture for each test, so variables defined on this rig by one test
    // do not reach the next.
    ShaderRig rig;
};

TEST_P(BayerSteps, DemosaicsMatchTheirFormulasEdgesIncluded)
{
    const Mosaic mosaic = RandomMosaic(15);
    for (const Quality& quality : kQualities)
        for (const Pattern& pattern : kPatterns) {
            const auto out = Run(mosaic, ProgramOf(quality, pattern));
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    float got[4];
                    out->ReadPixel(x, y, got);
                    // The border is compared too, which works because the formulas repeat edge
                    // sites through the same clamp.
                    const Rgb want = quality.formula(mosaic, pattern, x, y);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(got[c], want[c], 2e-6)
                            << quality.prefix << pattern.name << " at " << x << "," << y
                            << " channel " << c;
                    ASSERT_EQ(got[3], 1.0f);
                }
        }
}

TEST_P(BayerSteps, AFlatColourSurvivesAwayFromTheBorder)
{
    const Rgb colour = {0.8, 0.35, 0.1};
    for (const Quality& quality : kQualities)
        for (const Pattern& pattern : kPatterns) {
            const auto out = Run(FlatMosaic(pattern, colour), ProgramOf(quality, pattern));
            // The HQ formula reaches three sites: one to the neighbour and two more for that
            // neighbour's green. Closer to the border a repeated site brings in the wrong colour,
            // and a flat colour no longer comes back.
            for (int y = 3; y < kHeight - 3; ++y)
                for (int x = 3; x < kWidth - 3; ++x) {
                    float got[4];
                    out->ReadPixel(x, y, got);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(got[c], colour[c], 1e-6)
                            << quality.prefix << pattern.name << " at " << x << "," << y;
                }
        }
}

TEST_P(BayerSteps, RawGainMultipliesEachParityClassByItsOwnGain)
{
    const Mosaic mosaic = RandomMosaic(7);
    const double gains[4] = {2.0, 0.5, 1.25, 3.0};
    // Defines gain4.x to gain4.w before the run, one for each parity class in the order of
    // Pattern::sites.
    for (int i = 0; i < 4; ++i)
        rig.variables.DefineVariable(std::string("gain4.") + "xyzw"[i], nullptr, gains[i]);
    const auto out = Run(mosaic, {"RAWGain"});
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            float got[4];
            out->ReadPixel(x, y, got);
            // Pixel (3, 2) is class 1 and is halved. Class 3 is tripled, so values above 1 must
            // come through unclipped.
            ASSERT_NEAR(got[0], mosaic(x, y) * gains[(x & 1) + 2 * (y & 1)], 1e-6);
        }
}

TEST_P(BayerSteps, NoPatternSpreadsTheSiteIntoAllFourChannels)
{
    const Mosaic mosaic = RandomMosaic(3);
    const auto out = Run(mosaic, {"DeBayerNONE"});
    float got[4];
    out->ReadPixel(5, 4, got);
    for (float channel : got)
        EXPECT_FLOAT_EQ(channel, mosaic(5, 4));
}

TEST_P(BayerSteps, ArtifactRemoverSoftensOnlyAPixelThatStandsOutOfAllItsNeighbours)
{
    constexpr int kSize = 9;
    // A gentle slope rather than a flat field, so the four neighbours differ and their mean is
    // really tested.
    Formulas::Picture picture = Formulas::Picture::Make(kSize, kSize, [](int x, int y) {
        const double t = 0.01 * (x + 2 * y);
        return Formulas::Vec(0.4 + t, 0.6 - t, 0.5, 1);
    });
    const auto at = [&](int x, int y) -> Formulas::Vec& { return picture.pixels[y * kSize + x]; };
    const Formulas::Vec lone(1.0, 0.0, 0.75, 0.5);
    at(4, 4) = lone;
    // A pair: neither of them stands out of both.
    at(1, 1) = at(2, 1) = Formulas::Vec(1.0, 0.0, 0.75, 1);
    const Formulas::Picture out =
        rig.Render(picture, {"ArtifactRemoverPass1", "ArtifactRemoverPass2"});

    for (int c = 0; c < 3; ++c) {
        const double mean = (at(3, 4)[c] + at(5, 4)[c] + at(4, 3)[c] + at(4, 5)[c]) / 4;
        // Red works out as 1 / 6 + 0.52 * 5 / 6 = 0.6, where 0.52 is the mean of the neighbours.
        // Alpha, checked below, stays at 0.5.
        EXPECT_NEAR(out.At(4, 4)[c], lone[c] / 6 + mean * 5 / 6, 1e-5) << c;
    }
    EXPECT_NEAR(out.At(4, 4)[3], lone[3], 1e-6);
    // Both pixels of the pair and an ordinary pixel of the slope must come back unchanged, alpha
    // included.
    for (const auto& [x, y] : {std::pair{1, 1}, {2, 1}, {6, 6}})
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(out.At(x, y)[c], at(x, y)[c], 1e-6) << x << "," << y;
}

IN_EVERY_BUILD(BayerSteps);

} // namespace
} // namespace Testing
