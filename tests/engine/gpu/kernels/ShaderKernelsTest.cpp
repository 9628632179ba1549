// Every shader kernel on a real device, against its formula and against values worked by hand.
#include "tests/support_gpu/ShaderCatalogue.h"

#include <random>
#include <set>

namespace Testing {
namespace {

using namespace Formulas;

constexpr int kWidth = 37, kHeight = 19;
constexpr double kTolerance = 3e-5;
constexpr double kLooseTolerance = 1e-3;

Inputs PicturesFor(const Shader& shader, int width, int height)
{
    return {TestPicture(width, height, 1), TestPicture(width, height, 2),
            TestCurves(shader.tableRows), TestCube(5)};
}

/// Any value but 0 switches a step on.
std::vector<int> FlagsOf(int bits, int count)
{
    std::vector<int> flags;
    for (int i = 0; i < count; ++i)
        flags.push_back((bits >> i & 1) * (i % 2 == 0 ? 256 << i : -1 - i));
    return flags;
}

/// These round, wrap a hue or compare with a threshold, so that a random pixel may land on the
/// other side of a step in single precision.
bool HasSteps(std::string_view shader)
{
    static const std::set<std::string_view> stepped = {"HueSatCurve",    "RiVodezSecondaryKey",
                                                       "SecondaryPass1", "SecondaryPass2",
                                                       "fxDegrainPass1", "fxDegrainPass2",
                                                       "fxDithering",    "fxPaletteCut",
                                                       "fxKeyer",        "fxOutline"};
    return stepped.contains(shader);
}

/// Never one of the last row, whose values lie on the steps on purpose.
void ForgiveWorstPixel(Picture& actual, const Picture& expected)
{
    const auto error = [&](int i) {
        const Vec difference = Abs(actual.pixels[i] - expected.pixels[i]);
        return std::max(Max3(difference), difference.w);
    };
    int worst = 0;
    for (int i = 1; i < actual.width * (actual.height - 1); ++i)
        worst = error(i) > error(worst) ? i : worst;
    actual.pixels[worst] = expected.pixels[worst];
}

testing::AssertionResult MatchesFormula(const Shader& shader, const Inputs& inputs,
                                        bool half = false)
{
    const Picture expected = Render(shader.name, inputs);
    Picture actual = RunShader(shader.name, inputs, half);
    if (HasSteps(shader.name) && actual.height > 1)
        ForgiveWorstPixel(actual, expected);
    // PQ's exponent of 79 magnifies rounding errors, and the hue of a near grey does so again.
    const bool keysOnPq = shader.name == "RiVodezSecondaryKey" && inputs.flags[1] != 0;
    return PicturesAgree(actual, expected, half || keysOnPq ? kLooseTolerance : kTolerance);
}

class ShaderKernel : public testing::TestWithParam<Shader>
{};

TEST_P(ShaderKernel, MatchesItsFormulaUnderEveryCombinationOfFlags)
{
    const Shader& shader = GetParam();
    Inputs inputs = PicturesFor(shader, kWidth, kHeight);
    std::mt19937 random(7);
    const int trials = shader.parameters.empty() ? 1 : std::max(12, 1 << shader.flagCount);
    for (int trial = 0; trial < trials; ++trial) {
        DrawParameters(shader, random, inputs);
        inputs.flags = FlagsOf(trial, shader.flagCount);
        ASSERT_TRUE(MatchesFormula(shader, inputs)) << fmt::format("trial and flags {:#b}", trial);
    }
    EXPECT_TRUE(MatchesFormula(shader, inputs, true)) << "half frames";

    inputs.source = inputs.second = TestPicture(1, 1, 3);
    EXPECT_TRUE(MatchesFormula(shader, inputs)) << "a frame of one pixel";
}

INSTANTIATE_TEST_SUITE_P(All, ShaderKernel, testing::ValuesIn(AllShaders()),
                         testing::PrintToStringParamName());

Picture Row(const std::vector<Vec>& pixels)
{
    return Picture::Make(int(pixels.size()), 1, [&](int x, int) { return pixels[x]; });
}

// These hold the formulas, too, to figures that do not come from us.
TEST(ShaderValues, WorkedExamples)
{
    struct Example
    {
        const char* shader;
        decltype(Inputs::parameters) parameters;
        Vec input, output;
    };
    const Example examples[] = {
        // 100 cd/m2 is 0.5081 in the tables of ST 2084.
        {"Rec709toPQ", {}, {1, 1, 1, 1}, {0.5081, 0.5081, 0.5081, 1}},
        {"Rec709toPQ", {}, {1, 0, 0, 0}, {0.4886, 0.2199, 0.1790, 0}},
        {"Rec709toPQ", {}, {-0.5, 0, 0, 2}, {-0.3627, -0.1425, -0.1124, 2}},
        {"Rec709toPQ", {}, {0.5, 0.5, 0.5, 1}, {0.3799, 0.3799, 0.3799, 1}},
        {"Linearize", {{"Gamma", 2.2}}, {0.5, -0.5, 0, -1}, {0.2176, -0.2176, 0, -1}},
        {"ColorSpace",
         {{"RCoeffs", {1, 0, 0, 0.1}}, {"GCoeffs", {0, 1, 0, 0}}, {"BCoeffs", {0, 0, 1, 0}}},
         {0.2, 0.4, 0.6, 1.5},
         {0.3, 0.4, 0.6, 1.5}},
        {"HDRLayer", {{"gain", 2}, {"newAlpha", 0.5}}, {1, 0.5, -0.25, 1}, {2, 1, -0.5, 0.5}},
        {"fxInversion", {{"inverse", {1, 1, 1, 0}}}, {0.2, 0.5, 1, 0.8}, {0.8, 0.5, 0, 0.8}},
        {"fxInversion", {{"inverse", 1}}, {1.5, 0.25, -1, 0}, {-0.5, 0.75, 2, 1}},
        // Levels of a quarter: 0.3 rounds down to 0.25 and 0.4 up to 0.5; alpha is not clamped.
        {"fxPaletteCut",
         {{"numOfColors", 4}, {"invNumOfColors", 0.25}},
         {0.3, 0.4, 1.3, 1.5},
         {0.25, 0.5, 1, 1.5}},
        {"fxPaletteCut",
         {{"numOfColors", 4}, {"invNumOfColors", 0.25}},
         {-0.2, 0, 1, -0.5},
         {0, 0, 1, -0.5}},
        {"fxTechnicolor2strip", {}, {0.2, 1, 0, 0.6}, {0.2, 0.8, 0.8, 0.6}},
        {"Gain", {{"gain", {2, 1, 0.5, 0.5}}}, {0.4, 0.3, 0.2, 0.8}, {0.8, 0.3, 0.1, 0.4}},
        {"ULVARAGainOffset",
         {{"gain", {2, 2, 2, 3}}, {"offset", {0.1, 0.1, 0.1, 0.5}}},
         {0.4, 0.3, 0.2, 0.8},
         {0.9, 0.7, 0.5, 0.8}},
        // Without saturation every channel is the Rec. 709 luma of the squared colour.
        {"ASCCombined",
         {{"slope", 1}, {"offset", 0}, {"power", 2}, {"saturation", {0, 0, 0, 1}}},
         {0.5, 0.2, 0.1, 0.7},
         {0.08248, 0.08248, 0.08248, 0.7}},
        {"Linearize", {{"Gamma", 0}}, {0.5, -0.5, 0, 1}, {1, -1, 0, 1}},
        {"fxNight", {{"colorTone", {1, 2, 0}}}, {1, 0, 0, 1}, {0.1061, 0.2122, 0, 1}},
        {"fxLegalizeNTSC", {{"clampScale", 0}}, {0, 0, 0, 1}, {0, 0, 0, 1}},
        {"ULVARAAutoColorMatch",
         {{"gainLow", 1}, {"offsetLow", 0}},
         0.5,
         {0.5002, 0.4996, 0.5036, 0.5}},
        // A selector of exactly 0 keys blue: the key is 0.5, packed as 1500.
        {"fxKeyer",
         {{"screenColor", 0}, {"scaleToOne", 1}, {"remap", 1}, {"showRange", 0}},
         {-1, 0.25, 0.75, 0.5},
         {1500, 1500.25, 1500.75, 0.5}},
        // Green excess 0.3 makes the key 0.6: the matte view, then the screen taken out.
        {"fxKeyer",
         {{"screenColor", -1}, {"scaleToOne", 2}, {"remap", 0}, {"showRange", 0}},
         {0.2, 0.6, 0.3, 0.8},
         {0.2, 0.6, 0.3, 0.4}},
        {"fxKeyer",
         {{"screenColor", -1}, {"scaleToOne", 2}, {"remap", 0}, {"showRange", 1}},
         {0.2, 0.6, 0.3, 0.8},
         {0.08, 0.24, 0.12, 0.8}},
        // A full key packs as 2000; the fraction is the colour clamped to 0..0.9995.
        {"fxKeyer",
         {{"screenColor", -1}, {"scaleToOne", 4}, {"remap", 1}, {"showRange", 0}},
         {-0.1, 1, 0.2, 0.5},
         {2000, 2000.9995, 2000.2, 0.5}},
        // All of the chroma taken away leaves the luma 0.3782 (NTSC) or 0.3783 (PAL), rebuilt by
        // the inverse matrices.
        {"fxLegalizeNTSC",
         {{"clampScale", {0, 0, 0, 1}}},
         {0.6, 0.3, 0.2, 0.7},
         {0.378261, 0.378213, 0.378302, 0.7}},
        {"fxLegalizePAL",
         {{"clampScale", {0, 0, 0, 1}}},
         {0.6, 0.3, 0.2, 0.7},
         {0.3783, 0.3783, 0.3783, 0.7}},
        // A flat picture: one third grey; no edge; 1 - sqrt(1e-8); the colour itself, and doubled
        // by a negative line width.
        {"fxEmboss",
         {{"embossLevel", {0.3, 0.5, 0.2}}},
         {0.4, 0.5, 0.6, 0.7},
         {1 / 3.0, 1 / 3.0, 1 / 3.0, 0.7}},
        {"fxSobelOperator", {}, {0.4, 0.5, 0.6, 0.7}, {0, 0, 0, 0.7}},
        {"fxCrayonDrawing",
         {{"desatCoeffs", 0.3}},
         {0.4, 0.5, 0.6, 0.7},
         {0.9999, 0.9999, 0.9999, 0.7}},
        {"fxOutline", {{"lineWidth", 3}}, {0.4, 0.5, 0.6, 0.7}, {0.4, 0.5, 0.6, 0.7}},
        {"fxOutline", {{"lineWidth", -1}}, {0.4, 0.5, 0.6, 0.7}, {0.8, 1, 1.2, 0.7}},
        // Lit from straight ahead: diffuse 0.5 x height 0.4 x (1 + ambient), and 0.8944 squared.
        {"fxCopperplate",
         {{"exponent", 2},
          {"ambient", 1},
          {"diffuse", 0.5},
          {"specular", {1, 0, 0}},
          {"embossLevel", {1, 0, 0}}},
         {0.4, 0.2, 0.1, 0.9},
         {1.19995, 0.4, 0.4, 0.9}},
        // At the edges of a frame one pixel wide every tap is the pixel: 1 + 2 (w1 + ... + w4).
        {"ConvolveH",
         {{"w1", 0.5}, {"w2", 0.25}, {"w3", 0.125}, {"w4", 0.125}, {"invSum", 1}},
         {0.1, 0.2, -0.3, 0.5},
         {0.3, 0.6, -0.9, 1.5}},
        {"ConvolveV",
         {{"w1", 0.5}, {"w2", 0.25}, {"w3", 0.125}, {"w4", 0.125}, {"invSum", 1}},
         {0.1, 0.2, -0.3, 0.5},
         {0.3, 0.6, -0.9, 1.5}},
        {"Convolve",
         {{"center", 2}, {"side", -0.25}, {"corner", 0.5}, {"invSum", 0.5}},
         {0.2, -0.4, 0.6, 1},
         {0.3, -0.6, 0.9, 1.5}},
        {"fxBloomH",
         {{"w1", 0},
          {"w2", 0},
          {"w3", 0},
          {"w4", 0},
          {"w5", 0},
          {"w6", 0},
          {"w7", 0},
          {"invSum", 1},
          {"threshold", 0.5}},
         {0.2, 0.7, -1, 0.9},
         {0.5, 0.7, 0.5, 0.9}},
        // Black has no scotopic luminance. Channels that carry nothing are 0, not left as they
        // were.
        {"fxDay2NiteH",
         {{"w1", 0}, {"w2", 0}, {"w3", 0}, {"w4", 0}, {"invSum", 1}, {"bleachBypass", 0.5}},
         {0, 0, 0, 1},
         {0, 0, 0, 0}},
        {"fxAntiAliasV", {}, {0.4, 0.5, 0.6, 0.7}, {0, 0, 0, 0}},
    };
    for (const Example& example : examples) {
        const Inputs inputs{
            .source = Row({example.input}), .parameters = example.parameters, .flags = {0}};
        const double tolerance = 1e-4 / (1 + Max3(example.output));
        for (const Picture& result :
             {RunShader(example.shader, inputs), Render(example.shader, inputs)})
            EXPECT_TRUE(PicturesAgree(result, Row({example.output}), tolerance))
                << example.shader << " on red " << example.input.x;
    }
}

TEST(ShaderValues, SobelGivesFourAtAStepFromBlackToWhite)
{
    const Inputs inputs{Row({{0, 0, 0, 0.5}, {0, 0, 0, 0.5}, {1, 1, 1, 0.5}, {1, 1, 1, 0.5}})};
    EXPECT_TRUE(PicturesAgree(RunShader("fxSobelOperator", inputs),
                              Row({{0, 0, 0, 0.5}, {4, 4, 4, 0.5}, {4, 4, 4, 0.5}, {0, 0, 0, 0.5}}),
                              1e-4));
}

TEST(ShaderValues, RangeLimitedBlurMeasuresHueTheShortWayRound)
{
    // Hue 0.05, lightness 0.5 and saturation 1, against a range about the hue 0.95.
    Inputs inputs{.source = Row({{0.1, 0.2, 0.3, 0.4}}), .second = Row({{1, 0.3, 0, 1}})};
    inputs.parameters = {{"invSum", 1},          {"middleHLS", {0.95, 0.5, 1}},
                         {"toleranceHLS", 0.25}, {"oneOverToleranceHLS", 10},
                         {"center", 1},          {"invSumRange", 1}};
    EXPECT_TRUE(PicturesAgree(RunShader("GaussianBlurRange", inputs), inputs.source, 1e-6));

    // 0.3 away is outside: the input passes unblurred.
    inputs.parameters["middleHLS"] = {0.75, 0.5, 1};
    EXPECT_TRUE(PicturesAgree(RunShader("GaussianBlurRange", inputs), inputs.second, 1e-6));
}

TEST(ShaderValues, HalfFramesRoundTowardZero)
{
    const Inputs inputs{.source = Row({0}), .parameters = {{"FillColor", {0.3, -0.3, 1e6, 1}}}};
    EXPECT_TRUE(PicturesAgree(RunShader("SolidFill", inputs, true),
                              Row({{0.2998046875, -0.2998046875, 65504, 1}}), 0));
}

TEST(ShaderValues, HugeAndUndefinedValuesReadTheEndsOfATable)
{
    // Only the table's weights reach the result: every range is the constant 1.
    Inputs inputs{
        .source = Row({1e30, -1e30, 3e9}), .table = TestCurves(1), .flags = FlagsOf(1, 10)};
    inputs.parameters = {{"luminance", 0.3}, {"offsetLow", 1}};
    const Picture result = RunShader("ULVARAPrimary", inputs);
    EXPECT_FLOAT_EQ(result.At(0, 0).x, inputs.table.At(1023, 0).x);
    EXPECT_FLOAT_EQ(result.At(1, 0).x, inputs.table.At(0, 0).x);
    EXPECT_FLOAT_EQ(result.At(2, 0).x, inputs.table.At(1023, 0).x);

    inputs.source = Row({0.5});
    inputs.parameters["__offset1"] = NAN;
    EXPECT_FLOAT_EQ(RunShader("COMPOP_LUT1D", inputs).At(0, 0).y, inputs.table.At(0, 0).y);
}

TEST(ShaderValues, LegalisersKeepAGreyWhoseChromaIsExactlyZero)
{
    // So dark that the squared chroma underflows.
    constexpr double kGrey = 1e-24;
    for (const char* shader : {"fxLegalizeNTSC", "fxLegalizePAL"})
        EXPECT_NEAR(RunShader(shader, {Row({kGrey})}).At(0, 0).y / kGrey, 1, 1e-3) << shader;
}

TEST(ShaderValues, KuwaharaBreaksTiesTowardTheNextRowsAndColumns)
{
    // Every window of a ramp varies alike.
    const Inputs inputs{Picture::Make(7, 7, [](int x, int y) { return Vec(x, y, 0, 1); })};
    EXPECT_TRUE(PicturesAgree(Row({RunShader("fxKuwaharaFilter7x7", inputs).At(3, 3)}),
                              Row({{4.5, 4.5, 0, 1}}), 0));
}

TEST(ShaderValues, AntiAliasMasksMarkAThinLineOfTheirDirectionOnly)
{
    const auto onLine = [](int, int y) { return Vec(y == 2 ? 1 : 0); };
    const Inputs inputs{Picture::Make(5, 5, [&](int x, int y) { return onLine(x, y) * 0.03; })};
    EXPECT_TRUE(PicturesAgree(RunShader("fxAntiAliasH", inputs), Picture::Make(5, 5, onLine), 0));
    EXPECT_EQ(RunShader("fxAntiAliasV", inputs).At(2, 2).x, 0);
}

TEST(ShaderValues, ASteadyRunBuildsAndAllocatesNothing)
{
    Inputs inputs{
        .source = TestPicture(kWidth, kHeight, 1), .table = TestCurves(1), .cube = TestCube(5)};
    RunShader("COMPOP_LUT1D3D", inputs);
    const HX::DeviceStatistics afterFirst = Gpu()->GetStatistics();
    for (int frame = 0; frame < 5; ++frame)
        RunShader("COMPOP_LUT1D3D", inputs);
    EXPECT_TRUE(Gpu()->GetStatistics() == afterFirst);
}

} // namespace
} // namespace Testing
