// The effect steps whose results the CPU states on its own terms, by worked examples.
#include "tests/engine/cpu/shader/ShaderRig.h"

namespace Testing {
namespace {

using Formulas::Picture;
using Formulas::Vec;

using EffectSteps = EveryBuild;

Picture Row(const std::vector<Vec>& pixels)
{
    return Picture::Make(int(pixels.size()), 1, [&](int x, int) { return pixels[x]; });
}

/// As the formulas name a step: without its punctuation.
std::string Strip(std::string_view name)
{
    std::string plain;
    std::ranges::copy_if(name, std::back_inserter(plain), ::isalnum);
    return plain;
}

void ExpectNear(const Vec& got, const Vec& want, double tolerance, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
}

TEST_P(EffectSteps, DitheringMakesOpposedCheckerboardsOfMidGrey)
{
    ShaderRig rig;
    rig.Define({{"numOfColors", Vec(1)}, {"invNumOfColors", Vec(1)}});
    const Picture out = rig.Render(
        Picture::Make(4, 3, [](int, int) { return Vec(0.5, 0.5, 0.5, 0.25); }), {"fxDithering"});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // Red and blue are offset by 1/4 where column and row parities agree, else by 3/4.
            const double redBlue = (x + y) % 2 == 0 ? 0 : 1;
            ExpectNear(out.At(x, y), Vec(redBlue, 1 - redBlue, redBlue, 0.25), 0,
                       fmt::format("at {},{}", x, y));
        }
}

TEST_P(EffectSteps, KeyerCodesAGreenScreenAndPassesOtherColours)
{
    ShaderRig rig;
    rig.Define({{"screenColor", Vec(-1)}, {"scaleToOne", Vec(1)}, {"remap", Vec(1)}});
    const Picture out = rig.Render(Row({{0, 1, 0, 1}, {0.5, 0.2, 0.3, 0.8}}), {"fxKeyer"});
    ExpectNear(out.At(0, 0), Vec(2000, 2000.9995, 2000, 1), 1e-3, "green");
    ExpectNear(out.At(1, 0), Vec(0.5, 0.2, 0.3, 0.8), 1e-6, "no green excess");

    rig.Define({{"remap", Vec(0)}, {"showRange", Vec(1)}});
    const Picture shown = rig.Render(Row({{0.1, 0.9, 0.3, 0.6}}), {"fxKeyer"});
    // k = 0.6: the colour fades by it, its alpha stays.
    ExpectNear(shown.At(0, 0), Vec(0.04, 0.36, 0.12, 0.6), 1e-6, "key applied");
}

/// Luma and chroma amplitude of a colour in the PAL signal.
std::pair<double, double> PalSignal(const Vec& c)
{
    const double y = 0.299 * c.x + 0.587 * c.y + 0.114 * c.z;
    const double u = -0.147 * c.x - 0.289 * c.y + 0.436 * c.z;
    const double v = 0.615 * c.x - 0.5151 * c.y - 0.1 * c.z;
    return {y, std::hypot(u, v)};
}

TEST_P(EffectSteps, PalLegaliserKeepsLumaAndCutsTheExcursionAboveItsUpperLevel)
{
    ShaderRig rig;
    const Vec yellow(1, 1, 0, 1.5), grey(0.4, 0.6, 0.5, 0.3);
    const Picture out = rig.Render(Row({yellow, grey}), {"fxLegalizePAL"});
    const auto [lumaIn, chromaIn] = PalSignal(yellow);
    const auto [lumaOut, chromaOut] = PalSignal(out.At(0, 0));
    EXPECT_NEAR(lumaOut, lumaIn, 1e-4);
    EXPECT_GT(lumaIn + chromaIn, 1.079);
    EXPECT_NEAR(lumaOut + chromaOut, 1.079, 1e-4);
    EXPECT_EQ(out.At(0, 0).w, 1.5) << "alpha is not clamped";

    // The reduction is clamped at 1, so a weight beyond it still leaves a grey of the same luma.
    for (const double w : {1.0, 2.0}) {
        rig.Define({{"clampScale", Vec(0, 0, 0, w)}});
        const Vec c = rig.Render(Row({grey}), {"fxLegalizePAL"}).At(0, 0);
        const double luma = PalSignal(grey).first;
        ExpectNear(c, Vec(luma, luma, luma, 0.3), 1e-4, fmt::format("weight {}", w));
    }
}

TEST_P(EffectSteps, TheLegalisersMakeBlackOfAColourWithoutChroma)
{
    ShaderRig rig;
    for (const char* step : {"fxLegalizeNTSC", "fxLegalizePAL"}) {
        const Vec c = rig.Render(Row({{0, 0, 0, 0.75}}), {step}).At(0, 0);
        ExpectNear(c, Vec(0, 0, 0, 0.75), 0, step);
    }
}

TEST_P(EffectSteps, BayerPatternSamplesGreenRedAboveBlueGreen)
{
    ShaderRig rig;
    const Picture four = Picture::Make(2, 2, [](int x, int y) {
        return Vec(0.1 + 0.2 * x + 0.4 * y, 0.15 + 0.1 * x + 0.3 * y, 0.05 + 0.3 * x + 0.2 * y,
                   0.5 + 0.1 * x);
    });
    const Picture out = rig.Render(four, {"fxBayerPatternGRBG"});
    const int channels[2][2] = {{1, 0}, {2, 1}}; // [row][column]: green, red; blue, green
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const double v = four.At(x, y)[channels[y][x]];
            ExpectNear(out.At(x, y), Vec(v, v, v, four.At(x, y).w), 0, fmt::format("{},{}", x, y));
        }
}

TEST_P(EffectSteps, TapsBelowThePixelAreTheNextRowsOnes)
{
    // Rows of 0.2, 0.5 and 0.8 from the top: the pixel in the middle has 0.8 below it.
    const Picture rows = Picture::Make(20, 3, [](int, int y) {
        const double v = 0.2 + 0.3 * y;
        return Vec(v, v, v, 0.7);
    });
    ShaderRig rig;
    rig.Define({{"embossLevel", Vec(1, 0, 0, 0)}});
    // -3 c + 1.5 t(0, 1) + 1.5 t(-1, 0), where t(-1, 0) = c.
    const double emboss = -3 * 0.5 + 1.5 * 0.8 + 1.5 * 0.5 + 1.0 / 3;
    ExpectNear(rig.Render(rows, {"fxEmboss"}).At(10, 1), Vec(emboss, emboss, emboss, 0.7), 1e-6,
               "emboss");

    // Left of the pixel, 0.75 above its row, 0.5 in it and 0.25 below: the two left quadrants
    // have the same variance, exactly, in sixteenths. Right of it, a checkerboard. The tie goes to
    // the quadrants above the pixel, whose mean is 11/16.
    const Picture quadrants = Picture::Make(9, 9, [](int x, int y) {
        const double v = x > 4 ? (x + y) % 2 : y < 4 ? 0.75 : y == 4 ? 0.5 : 0.25;
        return Vec(v, v, v, 1);
    });
    ExpectNear(rig.Render(quadrants, {"fxKuwaharaFilter(7x7)"}).At(4, 4),
               Vec(11.0 / 16, 11.0 / 16, 11.0 / 16, 1), 1e-6, "kuwahara");
}

/// Values for every uniform that the two-pass effects read. Day for night blurs twice at once, by
/// the x and by the y components of the weights.
std::map<std::string, Vec, std::less<>> TwoPassParameters()
{
    std::map<std::string, Vec, std::less<>> parameters = {{"threshold", Vec(0.6)},
                                                          {"negThreshold", Vec(-0.6)},
                                                          {"intensity", Vec(1.5)},
                                                          {"blend", Vec(0.7, 0.8, 0.9, 1)},
                                                          {"amplif", Vec(2)},
                                                          {"bleachBypass", Vec(0.4)},
                                                          {"colorTone", Vec(0.6, 0.7, 1.1, 1)},
                                                          {"desat", Vec(0.1)},
                                                          {"maxDiff3", Vec(0.3, 0.6, 0)},
                                                          {"maxDiff5", Vec(0.4, 0.8, 0)},
                                                          {"strength", Vec(0.6)}};
    Vec total(1, 1, 1, 1);
    for (int k = 1; k <= 7; ++k) {
        const Vec weight(0.9 / k, 0.5 / k, 0.7 / k, 0.3 / k);
        parameters["w" + std::to_string(k)] = weight;
        if (k <= 4)
            total = total + 2 * weight;
    }
    parameters["invSum"] = Vec(1 / total.x, 1 / total.y, 1 / total.z, 1 / total.w);
    return parameters;
}

struct TwoPasses
{
    const char* first;
    const char* second;
};

const TwoPasses kTwoPassEffects[] = {
    {"fxBloomH", "fxBloomV"},
    {"fxGlowH", "fxGlowV"},
    {"fxDay2NiteH", "fxDay2NiteV"},
    {"fxDegrainPass1", "fxDegrainPass2"},
    {"fxAntiAliasH", "fxAntiAliasComposerH"},
    {"fxAntiAliasV", "fxAntiAliasComposerV"},
};

TEST_P(EffectSteps, SecondPassesReadTheFirstOnUnitZeroAndTheProgramSourceOnUnitOne)
{
    Formulas::Inputs inputs{.parameters = TwoPassParameters(), .onCpu = true};
    // Above 1 in places, so that bloom and glow spread; thin lines, so that anti-aliasing marks.
    inputs.source = Picture::Make(37, 13, [&](int x, int y) {
        const Vec base = Formulas::TestPicture(37, 13, 5).At(x, y) * 1.6;
        return y == 6 ? Vec(0.9, 0.2, 0.1, 1) : x == 20 ? Vec(0.1, 0.8, 0.3, 1) : base;
    });
    ShaderRig rig;
    rig.Define(inputs.parameters);
    for (const auto& [first, second] : kTwoPassEffects) {
        Formulas::Inputs secondPass = inputs;
        secondPass.source = Formulas::Render(Strip(first), inputs);
        secondPass.second = inputs.source;
        const Picture expected = Formulas::Render(Strip(second), secondPass);
        EXPECT_TRUE(PicturesAgree(rig.Render(inputs.source, {first, second}), expected, 2e-4))
            << first << " then " << second;
    }
}

IN_EVERY_BUILD(EffectSteps);

} // namespace
} // namespace Testing
