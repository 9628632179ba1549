// Every step against its formula in double precision, in every build and on every branch.
#include "engine/cpu/machine/NativeKernel.h"
#include "engine/foundation/hash/NameHash.h"
#include "tests/engine/cpu/shader/ShaderRig.h"

#include <set>

namespace Testing {
namespace {

using namespace Formulas;
using enum VMTextureTarget;

/// Where the step wants the formula's `table` and `cube`.
struct Units
{
    // By default the table and the cube are both on unit 2, so a step that reads both has to move
    // one of them. ULVARA.LUT.1D3D does so with {1, Table1D}: its table goes to unit 1 and its
    // cube stays on 2.
    uint32_t table = 2;
    VMTextureTarget tableTarget = Table2D;
    uint32_t cube = 2;
};

// One step to test, with how far it may stray from its formula and where its textures go. Most
// rows of the list give just the name and leave the rest to these defaults.
struct StepCase
{
    std::string name;
    double tolerance = 3e-5;
    Units units;
    std::string formula; ///< if it is not the name without its punctuation
};

// GoogleTest calls this to print a case, and the suite below takes its test names from it. Those
// names may not hold punctuation, so Gain(LMH) becomes GainLMH. Describe looks up the formula by
// the same text, so two steps that differ only in punctuation would clash in both places.
void PrintTo(const StepCase& step, std::ostream* out)
{
    std::ranges::copy_if(step.name, std::ostream_iterator<char>(*out), ::isalnum);
}

/// For the steps that weigh by hue or saturation, to which a near grey or black is sensitive.
constexpr double kLoose = 1e-3;

// clang-format off
const StepCase kSteps[] = {
    {"Gain"}, {"Gain(LMH)"}, {"Gain(Range)", kLoose},
    {"Contrast"}, {"Contrast(LMH)"}, {"Contrast(Range)", kLoose},
    {"Offset"}, {"Offset(LMH)"}, {"Offset(Range)", kLoose},
    {"SaturationGain"}, {"SaturationGain(LMH)"}, {"SaturationGain(Range)", kLoose},
    {"Gamma"}, {"ASC-Combined"}, {"BleachBypass"}, {"ColorSpace"}, {"HDRLayer"}, {"ColorToAlpha"},
    {"SolidFill"},
    {"HLS"}, {"HLS(LMH)"}, {"HLS(Range)", kLoose},
    {"SimpleGrading"}, {"Grading", kLoose}, {"Grading2", kLoose}, {"Grading3", kLoose},
    {"Convolve"}, {"ConvolveH"}, {"ConvolveV"}, {"GaussianBlur(Range)", kLoose},
    {"FloatingWindow"}, {"ULVARA.BadTexture"},
    {"ColorMatch"}, {"ColorMatch2"}, {"RGBtoLalphabeta"},
    {"ULVARA.AutoColorMatch", 2e-4}, {"ULVARA.StereoColorMatch", 2e-4},
    {"Linearize"}, {"Rec709toPQ", 2e-4}, {"AlexaLogC.RGB"}, {"AlexaLogC.RGBA"},
    {"ULVARA.GainOffset"}, {"ULVARA.ColorSpace", 1e-4},
    {"ULVARA.LUT.1D", 3e-5, {1, Table1D}, "COMPOP_LUT1D"},
    {"ULVARA.LUT.3D", 3e-5, {.cube = 1}, "COMPOP_LUT3D"},
    {"ULVARA.LUT.1D3D", 3e-5, {1, Table1D}, "COMPOP_LUT1D3D"},
    {"ULVARA.Primary"}, {"ULVARA.SimplePrimary"}, {"PrimaryRGBCurves"}, {"HueSatCurve"}, {"Wheels"},
    {"RiVodez.BasicCorrection", 2e-4}, {"RiVodez.BasicCorrection2"}, {"RiVodez.LookAdjustments"},
    {"RiVodez.ToneCurves"}, {"RiVodez.Wheels"},
    {"RiVodez.SecondaryKey", 5 * kLoose}, {"RiVodez.SecondaryLayer", 3e-5, {3}},
    {"SecondaryPass1"}, {"SecondaryPass2"}, {"SecondaryPass3"}, {"SecondaryPass4"},
    {"fxInversion"}, {"fxPaletteCut"}, {"fxSepiaTone"}, {"fxTinting"},
    {"fxTechnicolor(2strip)"}, {"fxTechnicolor(3strip)"}, {"fxNight"}, {"fxLegalizeNTSC"},
    {"fxEmboss"}, {"fxSobelOperator"}, {"fxOutline"}, {"fxCrayonDrawing"}, {"fxCopperplate"},
    {"fxBloomH"}, {"fxBloomV"}, {"fxGlowH"}, {"fxGlowV"}, {"fxDay2NiteH"}, {"fxDay2NiteV", 2e-4},
    {"fxAntiAliasH"}, {"fxAntiAliasV"}, {"fxAntiAliasComposerH"}, {"fxAntiAliasComposerV"},
    {"fxDegrainPass1"}, {"fxDegrainPass2"},
    {"fxMedianFilter(3x3)H"}, {"fxMedianFilter(3x3)V"}, {"fxMedianFilter(5x5)H"},
    {"fxMedianFilter(5x5)V"}, {"fxMedianFilter(7x7)H"}, {"fxMedianFilter(7x7)V"},
    {"fxKuwaharaFilter(5x5)"}, {"fxKuwaharaFilter(7x7)"},
};
// clang-format on

using Parameters = std::vector<Parameter>;

// Appends b and keeps duplicates. Since a is taken by value, a long chain of sums hands its
// growing temporary on instead of copying it at each plus.
Parameters operator+(Parameters a, const Parameters& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// The parameter under its plain name and those of the four ranges.
Parameters PerRange(const std::string& stem, double low, double high, const char* suffix = "")
{
    // The suffix goes after the range: negPivot with CM1 gives negPivotCM1, negPivotLowCM1,
    // negPivotMidCM1, negPivotHighCM1 and negPivotCustomCM1.
    Parameters all;
    for (const char* range : {"", "Low", "Mid", "High", "Custom"})
        all.emplace_back((stem + range + suffix).c_str(), low, high);
    return all;
}

/// Everything that any of the steps without a GPU kernel reads.
Parameters CpuOnlyParameters()
{
    // clang-format off
    const Parameters ranges = {{"rcpLowMid", 1.5, 4}, {"midHigh", 0.3, 0.7}, {"rcpOneMinusMidHigh", 1.5, 3},
        {"middleHLS", 0, 1}, {"toleranceHLS", 0.3, 0.9}, {"oneOverToleranceHLS", 1, 4},
        "center", "side", "corner", {"invSum", 0.09, 0.13}, {"luminance", 0.1, 0.45}};
    const Parameters shifts = {{"shift", -0.4, 0.4},
        {"shiftLoMidHi_H", -1, 1}, {"shiftLoMidHi_L", -0.3, 0.3}, {"shiftLoMidHi_S", -0.3, 0.3},
        {"shiftLoMidHiCu_H", -1, 1}, {"shiftLoMidHiCu_L", -0.3, 0.3}, {"shiftLoMidHiCu_S", -0.3, 0.3}};
    const Parameters logC = {{"wgMatrixR0", -0.1, 0.7}, {"wgMatrixR1", -0.1, 0.7}, {"wgMatrixR2", -0.1, 0.7},
        {"cutPointParam", 0.05, 0.3}, {"blackSignalParam", 0, 0.1}, {"blackOffset", 0, 0.1}, "linSlope",
        {"linOffset", -1.5, -0.5}, {"encodingGain", 0.3, 0.6}, {"encodingOffset", 0.4, 0.8},
        {"graySignalRcp", 1, 5}, "maxValueM08", {"negMaxValueM08", -1, 0}, {"maxValueM08Rcp", 1, 3},
        {"maxValueGT1", 0.2, 1}, "dSqr", "invPrescale"};
    const Parameters colorSpace = {"__scale3", {"__offset3", -0.2, 0.2}, "__scale6", {"__offset6", -0.2, 0.2},
        "Exposure", {"BlackLevel", -0.2, 0.2}, {"matrixR", 0, 0.6}, {"matrixG", 0, 0.6}, {"matrixB", 0, 0.6}};
    const Parameters glow = {"w1", "w2", "w3", "w4", "amplif"};
    const Parameters others = {"gamma", {"desatCoeffs", -0.2, 0.7}, {"windowYW", {0, 0, 20}, {0, 15, 37}},
        {"windowXZ", {0, 0, 20}, {0, 15, 37}}, {"rcpHeightAA", {0.05, 0.1, 0.1}, {0.06, 2, 2}}};
    // clang-format on
    return ranges + shifts + logC + colorSpace + glow + others + PerRange("gain", 0.4, 1.3) +
           PerRange("contrast", 0.4, 1.3) + PerRange("negPivot", -0.2, 0.2, "CM1") +
           PerRange("offset", -0.2, 0.2) + PerRange("saturation", 0.4, 1.3) +
           PerRange("contrastGain", 0.4, 1.3) + PerRange("offsetGain", 0.3, 0.7) +
           PerRange("offsetGainMPivotCG", -0.2, 0.2);
}

// Finds out what a step reads. A step with a twin among the GPU shaders shares its description;
// for the others one is made up that draws all the CPU-only parameters, whether or not the step
// uses them.
Shader Describe(const StepCase& step)
{
    // The name is also the key by which the test asks for the formula, so it has to match there
    // too. ULVARA.LUT.1D would shrink to ULVARALUT1D, hence its explicit COMPOP_LUT1D.
    const std::string name = step.formula.empty() ? testing::PrintToString(step) : step.formula;
    const auto twin = std::ranges::find(AllShaders(), name, &Shader::name);
    if (twin != AllShaders().end())
        return *twin;
    // Only the readsSecond flag is taken from this kernel. It is asked of the Sse2 build alone,
    // and the answer then serves for all the builds under test.
    const Kestrine::SNativeKernel* kernel =
        Kestrine::FindNativeKernel(CUlString(step.name).GetHash(true), Kestrine::SimdBuild::Sse2);
    return {.name = name,
            .parameters = CpuOnlyParameters(),
            .inputs = kernel && kernel->info.readsSecond ? kSecondFrame : kNothing,
            .flagCount = step.name == "ULVARA.ColorSpace" ? 8 : 0};
}

/// Each LUT is a 1D table or a cube on its first unit, and then maybe a cube on the next.
void BindColorSpaceLuts(ShaderRig& rig, const Inputs& inputs)
{
    // The first unit gets the cube only if cubeFlag is set and the flag after it is clear. With
    // flags 5 and 6 both set, unit 6 holds the table and unit 7 the cube; with 5 alone, both hold
    // the cube. The flags are indexed directly, so inputs.flags must reach past cubeFlag + 1.
    const auto bind = [&](uint32_t unit, const Picture& table, int cubeFlag) {
        const bool cubeOnly = inputs.flags[cubeFlag] && !inputs.flags[cubeFlag + 1];
        rig.Bind(unit, cubeOnly ? Table3D : Table1D, cubeOnly ? inputs.cube : table);
        rig.Bind(unit + 1, Table3D, inputs.cube);
    };
    // The first LUT takes units 6 and 7 and goes by flags 5 and 6; the second takes units 3 and 4
    // and goes by flags 2 and 3. For this step inputs.second is a table, not a frame.
    bind(6, inputs.table, 5);
    bind(3, inputs.second, 2);
}

// Runs one step on the machine with the same inputs that the formula gets. Each call has a rig of
// its own, so no variable, texture or flag is left over from an earlier trial or build.
Picture RunStep(const StepCase& step, const Shader& shader, const Inputs& inputs)
{
    ShaderRig rig;
    rig.Define(inputs.parameters);
    // Flags that the shader does not have stay false. The copy does not check the size, so a
    // shader may have ten flags at most.
    std::array<bool, 10> flags{};
    std::ranges::copy(inputs.flags, flags.begin());
    rig.options.branchFlags = flags;
    rig.options.mode = inputs.mode;
    // Textures are bound only where the description asks for them. The second frame is on unit 1
    // for every step, while the units of the table and the cube come from the case.
    if (shader.inputs & kSecondFrame)
        rig.Bind(1, Rectangle, inputs.second);
    if (shader.inputs & kTable)
        rig.Bind(step.units.table, step.units.tableTarget, inputs.table);
    if (shader.inputs & kCube)
        rig.Bind(step.units.cube, Table3D, inputs.cube);
    if (step.name == "ULVARA.ColorSpace")
        BindColorSpaceLuts(rig, inputs);
    // The step goes by its full name here, punctuation included, since that is what the hash is
    // made of. A refused run throws, which GoogleTest reports as a failure of this case.
    return rig.Render(inputs.source, {step.name});
}

class Step : public testing::TestWithParam<StepCase>
{};

// For each trial the formula is worked out once, and then every build has to reproduce it within
// the tolerance of the step.
TEST_P(Step, MatchesItsFormulaInEveryBuildAndOnEveryBranch)
{
    // 37 is prime, so blocks of 2 to 36 pixels cannot fill a row evenly, and the end of a row that
    // is only partly a block gets tested as well.
    constexpr int kWidth = 37, kCurveCount = 10; // one more than there are
    const StepCase& step = GetParam();
    const Shader shader = Describe(step);
    // Eight flags mean 256 trials in each build, so such a shader gets only 3 rows. The flag count
    // is looked at first and wins over the name.
    const int height = shader.flagCount > 6 ? 3 : step.name == "ULVARA.BadTexture" ? 70 : 13;
    Inputs inputs{TestPicture(kWidth, height, 1), TestPicture(kWidth, height, 2),
                  TestCurves(shader.tableRows), TestCube(5)};
    inputs.onCpu = true;
    inputs.table.topMargin = inputs.cube.topMargin = 0.01;
    // This step uses the second picture as its other LUT. It takes columns 0, 99 and so on up to
    // 792 of the first table and turns them upside down, so mixing up the two LUTs changes the
    // result. Nine texels are allowed because the table is bound as Table1D; only 2D tables need a
    // power of two.
    if (step.name == "ULVARA.ColorSpace") {
        inputs.second =
            Picture::Make(9, 1, [&](int x, int) { return 1 - inputs.table.At(x * 99, 0); });
        // The margin was set above for the table and the cube only, and this picture now serves as
        // a table too.
        inputs.second.topMargin = 0.01;
    }
    // Denoising rounds a grey to something that has a hue, and there is no telling which.
    if (step.name == "RiVodez.SecondaryKey")
        for (Vec& pixel : inputs.source.pixels)
            pixel = RoundToFloat(pixel * Vec(0.95, 0.8, 0.6, 1));

    // The seed is fixed, so a failing trial comes back with the same values in the next run. The
    // generator lives outside the loop, so that each trial goes on to new ones.
    std::mt19937 random(7);
    // Every combination of flags comes up at least once, and there are never fewer than six draws.
    // No flags give 6 trials, three give 8 and eight give 256. With two flags, trials 4 and 5
    // repeat combinations 0 and 1 with other parameters.
    for (int trial = 0; trial < std::max(6, 1 << shader.flagCount); ++trial) {
        // The parameters and the mode come from one generator, so changing the order or the number
        // of draws changes all the later trials.
        DrawParameters(shader, random, inputs);
        inputs.flags.clear();
        // Bit i of the trial is flag i: trial 5, binary 101, sets flags 0 and 2.
        for (int i = 0; i < shader.flagCount; ++i)
            inputs.flags.push_back(trial >> i & 1);
        // Runs from 0 to 9, so the one value past the last curve is drawn as well.
        inputs.mode = random() % kCurveCount;

        // This is the formula's Render, which takes a name and the inputs, not the one of the rig.
        const Picture expected = Render(shader.name, inputs);
        for (Kestrine::SimdBuild build : kSimdBuilds) {
            // Stands before RunStep, which makes its machine anew, and lasts until the end of this
            // pass of the loop.
            const ForcedBuild forced(build);
            // Agreement would say nothing about this build if the lookup had handed back the
            // kernel of another one.
            ASSERT_EQ(Kestrine::FindNativeKernel(CUlString(step.name).GetHash(true), build)->build,
                      build);
            // Stops at the first disagreement. The binary trial number in the message shows which
            // flags were set, lowest flag rightmost.
            ASSERT_TRUE(PicturesAgree(RunStep(step, shader, inputs), expected, step.tolerance))
                << fmt::format("trial and flags {:#b}, build {}", trial, int(build));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, Step, testing::ValuesIn(kSteps), testing::PrintToStringParamName());

// A picture one pixel high, for examples small enough to write out.
Picture Row(const std::vector<Vec>& pixels)
{
    return Picture::Make(int(pixels.size()), 1, [&](int x, int) { return pixels[x]; });
}

/// A name with the given hash. Four bytes steer a CRC-32 anywhere; prefixes are tried until none of
/// them is changed by upper-casing.
CUlString NameWithHash(uint32_t hash)
{
    // This hash leaves out the final inversion of a CRC-32, so it is the bare register and can be
    // run backwards. A forward step shifts right and, if a one fell out, mixes in the polynomial,
    // whose top bit is set. The top bit of the result therefore tells which case it was. Undoing
    // 32 steps gives the register that four zero bytes would turn into the hash.
    constexpr uint32_t kPolynomial = 0xEDB88320;
    uint32_t before = hash;
    for (int bit = 0; bit < 32; ++bit)
        before = before >> 31 ? (before ^ kPolynomial) << 1 | 1 : before << 1;
    // The loop has no limit; it ends with the first prefix whose four bytes come through
    // upper-casing unchanged.
    for (CUlString prefix = "A";; prefix += "A") {
        CUlString name = prefix;
        // Feeding in four bytes is like mixing them into the register and then feeding in zeros.
        // The bytes needed are thus the difference between the wanted register and that of the
        // prefix, lowest byte first: i = 1 takes bits 8 to 15.
        for (int i = 0; i < 4; ++i)
            name.Append(static_cast<char>((before ^ prefix.GetHash(true)) >> 8 * i));
        // A byte that happens to be a lower-case letter is hashed as its capital and spoils the
        // result, so the whole name is hashed again before it is accepted.
        if (name.GetHash(true) == hash)
            return name;
    }
}

using StepValues = EveryBuild;

/// The hashes by which programs find the steps, each with a name that has it; empty for the two
/// steps whose names are not known.
// clang-format off
const std::pair<const char*, uint32_t> kKnownSteps[] = {
    {"ASC-Combined", 0x2c80fbcc}, {"BleachBypass", 0x4b9e5e36}, {"ColorSpace", 0xfde068a5},
    {"ColorToAlpha", 0xdccb1720}, {"Contrast", 0x9a8159bb}, {"Contrast(LMH)", 0x9868aab8},
    {"Contrast(Range)", 0x4eade21e}, {"Gain", 0x19ff3f4b}, {"Gain(LMH)", 0x80d0dce8},
    {"Gain(Range)", 0x4d7073fb}, {"Gamma", 0xcce8ed3e}, {"HDRLayer", 0x440a15ef}, {"", 0x0e8d0b34},
    {"Grading", 0x2a957cee}, {"Grading2", 0x8f4f0b83}, {"Grading3", 0xf8483b15},
    {"HLS", 0xd099fad2}, {"HLS(LMH)", 0x4b375c28}, {"HLS(Range)", 0x6b32ec72},
    {"Convolve", 0x5d2dc27d}, {"ConvolveH", 0x56eee9e1}, {"ConvolveV", 0xace1d482},
    {"GaussianBlur(Range)", 0xdd35dec0},
    {"AlexaLogC.RGB", 0xa88c7ea5}, {"AlexaLogC.RGBA", 0xa7cfaa1f}, {"ColorMatch", 0xaec96c9a},
    {"ColorMatch2", 0xd8a3e2b6}, {"ULVARA.AutoColorMatch", 0x87b3ad63},
    {"FloatingWindow", 0x50926b3f}, {"HueSatCurve", 0xfbee15ee}, {"ULVARA.BadTexture", 0xb9e4e09e},
    {"ULVARA.ColorSpace", 0x864f3f6a}, {"ULVARA.GainOffset", 0xe883b0cc},
    {"ULVARA.LUT.1D3D", 0xbba11253}, {"ULVARA.LUT.1D", 0x5f1cae5d}, {"ULVARA.LUT.3D", 0x6d2accdf},
    {"ULVARA.Primary", 0x43c3c8ec}, {"ULVARA.SimplePrimary", 0x881eee97},
    {"ULVARA.StereoColorMatch", 0x2211b549},
    {"Offset", 0x560df2a9}, {"Offset(LMH)", 0x97428af8}, {"Offset(Range)", 0x85ba82f9},
    {"SaturationGain", 0x89dffddb}, {"SaturationGain(LMH)", 0xc49e118f},
    {"SaturationGain(Range)", 0x821974d8},
    {"Linearize", 0x611d5721}, {"PrimaryRGBCurves", 0x855732f9}, {"Rec709toPQ", 0xce726a02},
    {"RGBtoLalphabeta", 0x830b5d7c},
    {"RiVodez.BasicCorrection", 0x17f98324}, {"RiVodez.BasicCorrection2", 0xf4c34cd2},
    {"RiVodez.LookAdjustments", 0xff624456}, {"RiVodez.ToneCurves", 0x5ed2b557},
    {"RiVodez.Wheels", 0x11c28077}, {"RiVodez.SecondaryKey", 0x053b7ec6},
    {"RiVodez.SecondaryLayer", 0x1f34e917},
    {"SecondaryPass1", 0x1b39aaf2}, {"SecondaryPass2", 0x8230fb48}, {"SecondaryPass3", 0xf537cbde},
    {"SecondaryPass4", 0x6b535e7d},
    {"SolidFill", 0x4689409f}, {"SimpleGrading", 0x5c14ddf6}, {"Wheels", 0x430092f8},
    {"", 0x8a75367f},
    {"ArtifactRemoverPass1", 0xbf3cd2ac}, {"ArtifactRemoverPass2", 0x26358316},
    {"DeBayerNONE", 0x5c63981f}, {"HQDeBayerBR", 0xea6d9ae0}, {"HQDeBayerCG", 0x9eab4f4a},
    {"HQDeBayerGC", 0xfdaa4e57}, {"HQDeBayerRB", 0xbd1898d5},
    {"RAWGain", 0x5faa0da5}, {"LQDeBayerBGGR", 0xaead81cc}, {"LQDeBayerGBRG", 0xc5d0b1ea},
    {"LQDeBayerGRBG", 0x933400cb}, {"LQDeBayerRGGB", 0xe303c637}, {"SQDeBayerBGGR", 0x3ddaf223},
    {"SQDeBayerGBRG", 0x56a7c205}, {"SQDeBayerGRBG", 0x00437324}, {"SQDeBayerRGGB", 0x7074b5d8},
    {"fxBayerPatternGRBG", 0xa7ddc4a2}, {"fxDithering", 0x8965858c}, {"fxInversion", 0x5355cc27},
    {"fxKeyer", 0x4d7ab5a8}, {"fxNight", 0x8539d062}, {"fxPaletteCut", 0xaea58f11},
    {"fxSepiaTone", 0x1310ac4f}, {"fxTechnicolor(2strip)", 0x9f16597c},
    {"fxTechnicolor(3strip)", 0x396152c8}, {"fxTinting", 0x97d59185},
    {"fxLegalizeNTSC", 0x1fd5365d}, {"fxLegalizePAL", 0xa3b0560b},
    {"fxCopperplate", 0xc7665b5e}, {"fxCrayonDrawing", 0x50c176ed}, {"fxEmboss", 0xb3cc1f99},
    {"fxOutline", 0xd7eb0a2e}, {"fxSobelOperator", 0x986e8d7f},
    {"fxBloomH", 0x3fe7287f}, {"fxBloomV", 0xc5e8151c}, {"fxDay2NiteH", 0x0693c4a8},
    {"fxDay2NiteV", 0xfc9cf9cb}, {"fxGlowH", 0x68bf4148}, {"fxGlowV", 0x92b07c2b},
    {"fxAntiAliasComposerH", 0x57d84d90}, {"fxAntiAliasComposerV", 0xadd770f3},
    {"fxAntiAliasH", 0xd90c3588}, {"fxAntiAliasV", 0x230308eb},
    {"fxDegrainPass1", 0xc4f1657a}, {"fxDegrainPass2", 0x5df834c0},
    {"fxKuwaharaFilter(5x5)", 0xc42be267}, {"fxKuwaharaFilter(7x7)", 0x5c14486e},
    {"fxMedianFilter(3x3)H", 0x3e3061ef}, {"fxMedianFilter(3x3)V", 0xc43f5c8c},
    {"fxMedianFilter(5x5)H", 0xb5fde8fd}, {"fxMedianFilter(5x5)V", 0x4ff2d59e},
    {"fxMedianFilter(7x7)H", 0xccb96ff3}, {"fxMedianFilter(7x7)V", 0x36b65290},
};
// clang-format on

TEST_P(StepValues, EveryStepIsFoundByItsKnownHashInAnyCase)
{
    // Collects the kernels by address, to show at the end that no two hashes lead to the same one.
    std::set<const Kestrine::SNativeKernel*> distinct;
    for (const auto& [name, hash] : kKnownSteps) {
        const Kestrine::SNativeKernel* kernel = Kestrine::FindNativeKernel(hash, GetParam());
        // This one has to end the test, because the kernel is read on the next line.
        ASSERT_NE(kernel, nullptr) << fmt::format("{} {:#010x}", name, hash);
        EXPECT_EQ(kernel->build, GetParam());
        distinct.insert(kernel);
        if (*name == '\0')
            continue;
        CUlString lower = name;
        lower.MakeLower();
        EXPECT_EQ(CUlString(name).GetHash(true), hash) << name;
        EXPECT_EQ(lower.GetHash(true), hash) << name;
    }
    // Falls short if two rows share a kernel, or if a row is in the table twice.
    EXPECT_EQ(distinct.size(), std::size(kKnownSteps));
}

// Programs are lists of names, so these steps can only be run through a made-up name that has the
// right hash.
TEST_P(StepValues, TheTwoNamelessStepsAreFoundByTheirHashes)
{
    ShaderRig rig;
    // Red 1500 comes out as 0.5 in all three colours, the 7 and the 8 leave no trace, and alpha
    // passes through even though it is negative.
    EXPECT_TRUE(PicturesAgree(rig.Render(Row({{1500, 7, 8, -2}}), {NameWithHash(0x0E8D0B34)}),
                              Row({{0.5, 0.5, 0.5, -2}}), 1e-6));

    // These are values that arithmetic or clamping would easily lose, so they show that the step
    // really copies.
    const Vec copied =
        rig.Render(Row({{NAN, -INFINITY, -0.0, 9}}), {NameWithHash(0x8A75367F)}).At(0, 0);
    // NaN is not equal to itself, and minus zero is equal to zero, so neither can be checked with
    // a plain comparison.
    EXPECT_TRUE(std::isnan(copied.x) && copied.y == -INFINITY && std::signbit(copied.z));
    EXPECT_EQ(copied.w, 9);
}

// Figures that can be checked by hand, without the formulas. All the examples share one rig, so a
// variable or mode that is set for one is still set for those after it.
TEST_P(StepValues, WorkedExamples)
{
    ShaderRig rig;
    // 100 cd/m2 is 0.5081 in the tables of ST 2084.
    EXPECT_NEAR(rig.Render(Row({1}), {"rec709topq"}).At(0, 0).y, 0.5081, 2e-4);

    // A hue shift of a third of the circle turns red into green. Alpha is 2 to show that it is
    // neither shifted nor clamped.
    rig.Define({{"shift", {1.0 / 3, 0, 0}}});
    EXPECT_TRUE(PicturesAgree(rig.Render(Row({{1, 0, 0, 2}}), {"HLS"}), Row({{0, 1, 0, 2}}), 1e-5));

    // LogC at exposure index 800 puts middle grey at 400 of 1023.
    rig.options.mode = 3;
    // 400 / 1023 is about 0.391, which has to come back as the linear 0.18 of middle grey.
    EXPECT_NEAR(rig.Render(Row({400 / 1023.0}), {"ULVARA.ColorSpace"}).At(0, 0).x, 0.18, 1e-4);

    // A range that takes in every colour still leaves black out.
    rig.Define({{"offset", 1},
                {"center", 1},
                {"invSum", 1},
                {"toleranceHLS", 9},
                {"oneOverToleranceHLS", 1}});
    // The offset of 1 takes 0.25 to 1.25 but leaves 0 at 0. The tolerance can be zero because
    // these values are exact in a float.
    EXPECT_TRUE(PicturesAgree(rig.Render(Row({0, 0.25}), {"Offset(Range)"}), Row({0, 1.25}), 0));
}

IN_EVERY_BUILD(StepValues);

/// Runs the step once over a pixel of the channels that it reads, for the registers it binds.
void BindByRunning(ShaderRig& rig, const char* step)
{
    // Asks for the build that the rig's own machine uses, so the channel count belongs to the
    // kernel that is about to run.
    const Kestrine::SNativeKernel* kernel =
        Kestrine::FindNativeKernel(NameHash(step), rig.vm.GetOpTable().build);
    // Inside a helper this ends only the helper. The caller goes on with registers that no step
    // has written, but the test is already marked as failed.
    ASSERT_NE(kernel, nullptr) << step;
    // A kernel that reads one channel gets an intensity frame as its source, and the rest get
    // RGBA. The destination is RGBA in both cases.
    const Kestrine::SFrameBufferFormat format{kernel->info.channels == 1 ? PixelType::Intensity
                                                                         : PixelType::RGBA,
                                              SamplePrecision::Float32};
    const auto destination = Frame::Create(1, 1, kFloatRgba);
    EXPECT_TRUE(rig.Run(*destination, *ToFrame(Row({0}), format), {step})) << step;
}

TEST(Binder, LoadsOnlyTheRegistersThatTheFlagsAndTheModeAskFor)
{
    // Fills registers 32 to 95 with a marker, runs the step and lists, in ascending order, those
    // that no longer hold it. A new rig for each call keeps the registers of one step out of the
    // list of the next.
    const auto written = [](const char* step, std::vector<int> flagsSet, uint32_t mode) {
        ShaderRig rig;
        std::array<bool, 10> flags{};
        for (int flag : flagsSet)
            flags[flag] = true;
        rig.options.branchFlags = flags;
        rig.options.mode = mode;
        for (uint32_t index = 32; index < 96; ++index)
            rig.vm.SetUniform(index, -77);
        BindByRunning(rig, step);
        std::vector<int> registers;
        // Float 31 is the last component of the eighth pixel, 4 * 7 + 3, so a register counts as
        // written only if the value got that far. A constant of -77 would go unnoticed.
        for (int index = 32; index < 96; ++index)
            if (rig.vm.GetRegister(index)[31] != -77)
                registers.push_back(index);
        return registers;
    };
    using List = std::vector<int>;
    // Flags 4 and 5 bring in just these seven registers; one loaded for a branch that is not taken
    // would make the list longer.
    EXPECT_EQ(written("ULVARA.Primary", {4, 5}, 0), (List{32, 33, 64, 65, 66, 69, 72}));
    EXPECT_EQ(written("ULVARA.ColorSpace", {}, 0), List{});
    // With no flags the same step loads nothing at all, so all seven registers here are due to
    // flag 7 and mode 5.
    EXPECT_EQ(written("ULVARA.ColorSpace", {7}, 5), (List{32, 33, 34, 54, 55, 66, 67}));
    EXPECT_EQ(written("HLS", {}, 0), (List{32, 33, 34, 62, 63, 64}));
    // The first form of each pair binds one constant more than the second.
    EXPECT_EQ(written("fxLegalizeNTSC", {}, 0).size(), 12u);
    // Eleven registers against the twelve of fxLegalizeNTSC. Register 42, which is not in this
    // list, is checked for the NTSC form in the next test.
    EXPECT_EQ(written("fxLegalizePAL", {}, 0), (List{32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 64}));
    EXPECT_EQ(written("HQDeBayerCG", {}, 0).size(), 7u);
    EXPECT_EQ(written("HQDeBayerGC", {}, 0), (List{32, 33, 34, 35, 36, 37}));
}

// Checks the values themselves, where the test above checks only which registers are loaded.
TEST(Binder, GivesEachConstantItsPublishedRegister)
{
    using Rgba = std::array<float, kVMComponents>;
    const struct
    {
        const char* step;
        uint32_t index;
        Rgba value;
    } kConstants[] = {
        {"fxKuwaharaFilter(7x7)", 32, {-3, -3, -2, -3}},
        {"fxKuwaharaFilter(7x7)", 39, {-1, 0, 0, 0}},
        {"fxKuwaharaFilter(7x7)", 40, {0, -3, 1, -3}},
        {"fxKuwaharaFilter(7x7)", 47, {2, 0, 3, 0}},
        {"fxKuwaharaFilter(7x7)", 48, {0, 0, 1, 0}},
        {"fxKuwaharaFilter(7x7)", 55, {2, 3, 3, 3}},
        {"fxKuwaharaFilter(7x7)", 56, {-3, 0, -2, 0}},
        {"fxKuwaharaFilter(7x7)", 63, {-1, 3, 0, 3}},
        {"fxKuwaharaFilter(5x5)", 32, {2, -2, 0, -1}},
        {"fxKuwaharaFilter(5x5)", 43, {2, 0, 2, -1}},
        {"fxLegalizeNTSC", 42, {0.538f, 0.538f, 0.538f, 0.538f}},
        {"fxLegalizePAL", 40, {1.079f, 1.079f, 1.079f, 1.079f}},
        {"HQDeBayerCG", 38, {-0.25f, -0.25f, -0.25f, -0.25f}},
        {"HQDeBayerGC", 37, {-0.125f, -0.125f, -0.125f, -0.125f}},
    };
    for (const auto& [step, index, value] : kConstants) {
        // A new rig for each row, so a constant left by the step before cannot satisfy the check.
        ShaderRig rig;
        BindByRunning(rig, step);
        const float* lanes = rig.vm.GetRegister(index);
        // A constant must be repeated for every pixel of the block. Each lane is four floats, so
        // lane 2 is floats 8 to 11. The comparison is exact, as the constants are loaded and not
        // computed.
        for (int lane = 0; lane < kVMBlockPixels; ++lane)
            EXPECT_EQ((Rgba{lanes[4 * lane], lanes[4 * lane + 1], lanes[4 * lane + 2],
                            lanes[4 * lane + 3]}),
                      value)
                << step << " r" << index << " lane " << lane;
    }
}

} // namespace
} // namespace Testing
