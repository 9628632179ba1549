// Running programs: chains of steps, frame layouts, the mix with the source, and refusals.
#include "engine/cpu/machine/MixKernels.h"
#include "tests/engine/cpu/shader/ShaderRig.h"

#include <cfenv>

namespace Testing {
namespace {

using namespace Formulas;
using Kestrine::SFrameBufferFormat;
using Program = std::vector<CUlString>;

// Four floats to the pixel like kFloatRgba, but with the bottom row stored first.
constexpr SFrameBufferFormat kBottomUp{PixelType::RGBA, SamplePrecision::Float32, ChannelOrder::RGB,
                                       false, false};

// The rig and the reference formulas get the same values, so the two results can be compared
// directly.
const decltype(Inputs::parameters) kParameters = {{"gain", {0.9, 0.7, 1.1, 0.8}},
                                                  {"center", 1},
                                                  {"side", 0.7},
                                                  {"corner", 0.4},
                                                  {"w1", 0.9},
                                                  {"w2", 0.7},
                                                  {"w3", 0.3},
                                                  {"w4", 0.2},
                                                  {"invSum", 0.19},
                                                  {"invSumRange", 0.19},
                                                  {"middleHLS", 0.4},
                                                  {"toleranceHLS", 0.9},
                                                  {"oneOverToleranceHLS", 1.2}};

class ProgramRun : public EveryBuild
{
protected:
    ProgramRun() { rig.Define(kParameters); }

    // The reference result. Each step reads the previous step's picture as its source, while the
    // second picture stays the source of the whole program.
    static Picture Expected(const Picture& source, const Program& program)
    {
        Inputs inputs{.source = source, .second = source, .parameters = kParameters, .onCpu = true};
        for (const CUlString& step : program) {
            // The formulas' names have no punctuation: GaussianBlur(Range) is looked up as
            // GaussianBlurRange.
            std::string formula;
            std::ranges::copy_if(step.View(), std::back_inserter(formula), ::isalnum);
            inputs.source = Render(formula, inputs);
        }
        return inputs.source;
    }

    ShaderRig rig;
};

/// Padding holds NaN, which shows in any pixel that reads it.
std::unique_ptr<Frame> PaddedFrame(const Picture& picture, SFrameBufferFormat format)
{
    // Leaves at least one pixel of 16 bytes as padding at any width. For 17 pixels the stride is 3
    // * 128 = 384 bytes, of which the pixels take 272.
    format.lineStride = (picture.width / 8 + 1) * 128;
    auto frame = ToFrame(picture, format);
    // A float whose bytes are all 0xFF is a NaN. The offsets count 16 bytes to the pixel, so the
    // format must have four float channels.
    for (int y = 0; y < picture.height; ++y)
        std::fill(frame->GetRows()[y] + picture.width * 16, frame->GetRows()[y] + format.lineStride,
                  0xFF);
    return frame;
}

TEST_P(ProgramRun, ProgramsOfOneToFiveStepsGiveTheSamePictureInEveryLayout)
{
    const Program programs[] = {
        {"Gain"},
        {"ConvolveV"},
        {"ConvolveH", "GaussianBlur(Range)"},
        {"Convolve", "ConvolveH", "GaussianBlur(Range)"},
        {"ConvolveV", "GaussianBlur(Range)", "Gain", "ConvolveH"},
        {"Gain", "ConvolveH", "Convolve", "ConvolveV", "GaussianBlur(Range)"}};
    for (const auto& [width, height] : {std::pair(1, 1), {17, 21}, {26, 3}, {1921, 2}}) {
        const Picture source = TestPicture(width, height, 1);
        for (const Program& program : programs) {
            SCOPED_TRACE(fmt::format("{} steps, {} wide", program.size(), width));
            // Compared with the formulas once, within a tolerance. The layouts below are then
            // compared with this picture exactly.
            const Picture plain = rig.Render(source, program);
            ASSERT_TRUE(PicturesAgree(plain, Expected(source, program), 1e-3));

            for (const SFrameBufferFormat& format : {kFloatRgba, kBottomUp}) {
                const auto input = PaddedFrame(source, format),
                           output = PaddedFrame(source, format);
                ASSERT_TRUE(rig.Run(*output, *input, program));
                EXPECT_TRUE(PicturesAgree(ToPicture(*output), plain, 0));
                // From a width of 16 on, the run leaves the destination top to bottom, whatever it
                // was before; narrower frames keep their row order. ToPicture follows the flag, so
                // the picture is the same in both cases.
                EXPECT_EQ(output->IsTopToBottom(), format.topToBottom || width >= 16);
                // Must come before the run in place, which overwrites the input.
                EXPECT_TRUE(PicturesAgree(ToPicture(*input), source, 0));
                ASSERT_TRUE(rig.Run(*input, *input, program));
                EXPECT_TRUE(PicturesAgree(ToPicture(*input), plain, 0)) << "in place";
            }
        }
    }
}

TEST_P(ProgramRun, OtherFormatsAreReadAndWritten)
{
    const Program program = {"Gain", "ConvolveV"};
    const SFrameBufferFormat formats[] = {
        {PixelType::RGBA, SamplePrecision::Int8, ChannelOrder::BGR, false, false},
        {PixelType::RGB, SamplePrecision::Int8},
        {PixelType::RGBA, SamplePrecision::Int16, ChannelOrder::RGB, true},
        {PixelType::RGBA, SamplePrecision::Float32, ChannelOrder::BGR},
        {PixelType::Intensity, SamplePrecision::Int8},
        {PixelType::Intensity, SamplePrecision::Float32}};
    for (const SFrameBufferFormat& format : formats) {
        const auto frame = ToFrame(TestPicture(17, 11, 1), format);
        // Starts from what the frame holds, not from the test picture, since storing it may
        // already have rounded values or dropped channels.
        const Picture expected = Expected(ToPicture(*frame), program);
        const auto floats = Frame::Create(17, 11, kFloatRgba);
        // Runs before the one in place, which replaces the frame's content. Its float result then
        // serves as the reference for that run.
        ASSERT_TRUE(rig.Run(*floats, *frame, program));
        EXPECT_TRUE(PicturesAgree(ToPicture(*floats), expected, 1e-5));
        ASSERT_TRUE(rig.Run(*frame, *frame, program));
        // Writing to a format must equal converting the float result to it afterwards, to the last
        // bit.
        EXPECT_TRUE(
            PicturesAgree(ToPicture(*frame), ToPicture(*ToFrame(ToPicture(*floats), format)), 0));
    }
}

TEST_P(ProgramRun, EveryMixModeFadesTheColourAndKeepsTheComputedAlpha)
{
    ExpectBuild(Kestrine::MixKernels());
    constexpr int kWidth = 11, kHeight = 7;
    const Picture source = TestPicture(kWidth, kHeight, 1), graded = Expected(source, {"Convolve"});
    std::vector<float> mask(kWidth * kHeight);
    // Takes the ten values from 0 to 1 in steps of 1/9, in mixed order: 0, then 7/9, then 4/9.
    // Both ends are included.
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = i * 7 % 10 / 9.0f;
    // Mode 0 ignores the value, mode 1 uses it, and other modes use its complement. Mask mode 9
    // stands for those other numbers.
    const auto factor = [](uint32_t mode, double v) {
        return mode == 0 ? 1 : mode == 1 ? v : 1 - v;
    };

    rig.options.opacity = 0.75f;
    rig.options.mask = mask;
    for (uint32_t alphaMode : {0, 1, 2}) {
        for (uint32_t maskMode : {0, 1, 9}) {
            rig.options.alphaMode = alphaMode;
            rig.options.maskMode = maskMode;
            const Picture expected = Picture::Make(kWidth, kHeight, [&](int x, int y) {
                // The three factors multiply. With alpha mode 2, a source alpha of 0.2 and a mask
                // of 7/9 in mode 1, the computed colour gets 0.75 * 0.8 * 7/9, about 0.47, and the
                // source the rest.
                const double f = 0.75 * factor(alphaMode, source.At(x, y).w) *
                                 factor(maskMode, mask[y * kWidth + x]);
                return WithAlpha(Mix(f, graded.At(x, y), source.At(x, y)), graded.At(x, y).w);
            });
            EXPECT_TRUE(PicturesAgree(rig.Render(source, {"Convolve"}), expected, 1e-5));
            // In place the mix still needs the source's colours after the steps have run. The
            // frame is bottom up, but the mask's first row still belongs to the top of the
            // picture.
            const auto frame = ToFrame(source, kBottomUp);
            ASSERT_TRUE(rig.Run(*frame, *frame, {"Convolve"}));
            EXPECT_TRUE(PicturesAgree(ToPicture(*frame), expected, 1e-5)) << alphaMode << maskMode;
        }
    }

    // Opacity, mask and modes are still set from the loops, yet the plain result of the step must
    // come out.
    rig.options.skipMix = true;
    EXPECT_TRUE(PicturesAgree(rig.Render(source, {"Convolve"}), graded, 1e-5));
    // Replaces the options as a whole, which also drops the mask, the opacity and skipMix. The
    // variables have to be named again or the step would lose its parameters.
    rig.options = {.variables = &rig.variables, .maskMode = 2};
    EXPECT_TRUE(PicturesAgree(rig.Render(source, {"Convolve"}), graded, 1e-5)) << "without a mask";
}

TEST_P(ProgramRun, AFrameThatSharesTheDestinationIsUnchangedUnlessTheMachineIsBusy)
{
    const Picture source = TestPicture(16, 9, 1), graded = Expected(source, {"ConvolveV"});
    const auto original = ToFrame(source);
    // Both frames start out sharing the original's pixels. The runs must give them pixels of their
    // own, or the original would change with them.
    Frame copy(*original), inPlace(*original);
    ASSERT_TRUE(rig.Run(copy, *original, {"ConvolveV"}) &&
                rig.Run(inPlace, inPlace, {"ConvolveV"}));
    EXPECT_TRUE(PicturesAgree(ToPicture(copy), graded, 1e-5));
    EXPECT_TRUE(PicturesAgree(ToPicture(inPlace), graded, 1e-5));
    EXPECT_TRUE(PicturesAgree(ToPicture(*original), source, 0));

    Frame wrapper(*original);
    // With the machine marked busy, the run writes into the shared pixels, so the result shows in
    // the original too. The rig belongs to this one test, so the flag need not be cleared.
    rig.vm.mBusy = true;
    ASSERT_TRUE(rig.Run(wrapper, *original, {"ConvolveV"}));
    EXPECT_TRUE(PicturesAgree(ToPicture(*original), graded, 1e-5));
}

TEST_P(ProgramRun, ARefusedRunLeavesTheDestinationAsItWas)
{
    using enum VMTextureTarget;
    const Picture before = TestPicture(16, 9, 2);
    const auto source = ToFrame(TestPicture(16, 9, 1));
    const auto destination = ToFrame(before, kBottomUp);
    // A refusal has to leave both pixels and row order alone. The frame is 16 wide and bottom up,
    // so a run that went through would have turned it top to bottom.
    const auto refused = [&](const Program& program) {
        return !rig.Run(*destination, *source, program) && !destination->IsTopToBottom() &&
               PicturesAgree(ToPicture(*destination), before, 0);
    };
    EXPECT_TRUE(refused({"Gain", "NoSuchStep"}));
    // Five steps are the longest program accepted.
    EXPECT_TRUE(refused(Program(6, "Gain")));
    EXPECT_TRUE(refused({"Gain", "Wheels"})) << "no table";
    rig.Bind(2, Table3D, TestCube(2));
    EXPECT_TRUE(refused({"Wheels"})) << "a table of another kind";
    rig.Bind(1, Table3D, TestCube(2));
    EXPECT_TRUE(refused({"SecondaryPass4"})) << "a table where a picture is read";
    // From the second step on, unit 1 holds the program's source, so a table bound there can be
    // read by the first step alone.
    EXPECT_TRUE(refused({"Gain", "ULVARA.LUT.3D"})) << "the source has taken the table's unit";
    EXPECT_TRUE(refused({"SecondaryPass4", "Gain"})) << "no second picture before the first step";
    // A run of two steps puts its source on unit 1. The next program must not find that picture
    // there.
    rig.Render(before, {"Gain", "Gain"});
    EXPECT_TRUE(refused({"SecondaryPass4"})) << "the last run's source is gone";

    // One value short of the frame's 144 pixels.
    const std::vector<float> shortMask(16 * 9 - 1);
    rig.options.mask = shortMask;
    rig.options.maskMode = 1;
    EXPECT_TRUE(refused({"Gain"}));
    rig.options = {};
    EXPECT_FALSE(rig.Run(*destination, *ToFrame(TestPicture(16, 8, 1)), {"Gain"}));
    EXPECT_FALSE(RunCPUShaderProgram(rig.vm, nullptr, source.get(), "Gain", {}));

    // An empty program counts as a success and copies nothing, although source and destination
    // differ.
    EXPECT_TRUE(rig.Run(*destination, *source, {}));
    EXPECT_TRUE(PicturesAgree(ToPicture(*destination), before, 0));
}

TEST_P(ProgramRun, OnlyTheSse2BuildRoundsDownAndTheCallersModeComesBack)
{
    // The distance from 1 to the next larger float. 1 plus three quarters of it is no float:
    // rounding to nearest gives 1 + kUnit, rounding down gives 1.
    constexpr double kUnit = 0x1p-23;
    rig.Define({{"offset", 0.75 * kUnit}});
    const Picture one = Picture::Make(1, 1, [](int, int) { return Vec(1); });
    EXPECT_EQ(rig.Render(one, {"Offset"}).At(0, 0).x,
              GetParam() == Kestrine::SimdBuild::Sse2 ? 1 : 1 + kUnit);

    std::fesetround(FE_UPWARD);
    rig.Render(one, {"Offset"});
    // Tests the mode that is in force after the run: 1 + 1e-10 exceeds 1 in float only when
    // rounding upward. The volatile keeps the compiler from working out the sum in advance.
    volatile float sum = 1;
    sum = sum + 1e-10f;
    // Set back before the check, so that later tests do not run with upward rounding.
    std::fesetround(FE_TONEAREST);
    EXPECT_GT(sum, 1.0f);
}

IN_EVERY_BUILD(ProgramRun);

} // namespace
} // namespace Testing
