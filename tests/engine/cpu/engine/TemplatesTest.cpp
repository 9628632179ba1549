// The shipped shader templates: at rest they leave the picture alone, and each control moves it
// as its formula says.
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/lut/CUl3DLUT.h"
#include "tests/engine/cpu/engine/EngineRig.h"
#include "tests/support/Scratch.h"
#include "tests/support_formulas/ThroughOpenColorIO.h"

namespace Testing {
namespace {

using Formulas::Picture;
using Kestrine::CUlGradingParamStorage;
using Kestrine::CUlShaderParamStorage;

// Renders one shader layer at a time over a small fixed picture and compares the output with
// values worked out from the same source, by a formula or by OpenColorIO. SetUp registers the
// source frame with the provider; a test then calls RenderLayer and only after it ExpectOutputIs,
// which reads what the last render left in the rig's output. The source is held twice, as mSource
// for the reference side and as mFrame for the engine, and At joins them so that both sides start
// from equal values.
class Shipped : public EngineRig
{
protected:
    bool RenderLayer(const char* shader, const Numbers& numbers, const Texts& texts = {})
    {
        // The qualified name is needed: this method hides the base one, so a plain call with five
        // arguments would not compile.
        return EngineRig::RenderLayer(shader, numbers, texts, mWidth, mHeight);
    }

    void ExpectOutputIs(const std::function<Rgba(uint32_t, uint32_t)>& expected, float tolerance)
    {
        for (uint32_t y = 0; y < mHeight; ++y)
            for (uint32_t x = 0; x < mWidth; ++x) {
                SCOPED_TRACE(fmt::format("pixel {}, {}", x, y));
                ExpectNear(PixelOf(*output, x, y), expected(x, y), tolerance);
            }
    }

    // The order of these members matters: mFrame is filled during construction by calling At,
    // which reads mSource, so size and source must be initialised before it.
    const uint32_t mWidth = 37, mHeight = 19;
    const Picture mSource = Formulas::PictureWithin(0, 1);
    const std::unique_ptr<CUlComplexFrameBuffer> mFrame =
        MakeFrame(mWidth, mHeight, [this](uint32_t x, uint32_t y) { return At(x, y); });

    Rgba At(uint32_t x, uint32_t y) const
    {
        const Formulas::Vec v = mSource.At(int(x), int(y));
        return {float(v.x), float(v.y), float(v.z), float(v.w)};
    }

    void SetUp() override { provider.AddFrameBuffer("frame", mFrame.get()); }
};

TEST_F(Shipped, EveryTemplateAtRestLeavesThePictureAlone)
{
    // Each layer is given parameters at their rest values, with no default text, so that it is
    // not bypassed and its kernels run. The tolerance is the rounding of the machine's power
    // function, except where a kernel always reads its table: the curve coordinates reach
    // 4095/4096 of the way where the table's last entry is 1023/1024, which the identity curve
    // turns into a gain of up to 1.0016.
    struct
    {
        const char* shader;
        Numbers rest;
        // On a channel of at most 1, a gain of 1.0016 is an error of at most 0.0016, so Wheels
        // asks for 1.7e-3 in place of this default.
        float tolerance = 4e-6f;
    } const cases[] = {
        {"LUT", {}},
        {"ASC-Combined", {{"saturation", 1}, {"slope.x", 1}}},
        {"Linearize", {{"Gamma", 1}}},
        {"HighlightRecovery", {{"Gamma", 1}}},
        {"BasicCorrection",
         {{"Exposure", 0}, {"Contrast", 0}, {"Temp", 0}, {"Saturation", 100}, {"Specular", 0}}},
        {"BasicCorrection2",
         {{"Exposure", 0}, {"Contrast", 0}, {"Temp", 0}, {"Saturation", 100}, {"Specular", 0}}},
        {"LookAdjustments", {{"Fade", 0}, {"Vibrance", 0}, {"Saturation", 100}, {"LoHiSplit", 0}}},
        {"ToneCurves", {{"Range", 0}}},
        {"HueSatCurve", {{"HueSatCurveMin", 0}}},
        {"Wheels", {{"Shadows.x", 1}, {"Midtones.y", 1}, {"Highlights.z", 1}}, 1.7e-3f},
        {"SecondaryLayer", {{"Saturation", 100}, {"Denoise", 0}, {"Contrast", 0}}},
        {"Sharpness", {{"Sharpness", 0}}},
        {"Vignette", {{"Vignette", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shader);
        ASSERT_TRUE(RenderLayer(c.shader, c.rest));
        ExpectOutputIs([this](uint32_t x, uint32_t y) { return At(x, y); }, c.tolerance);
    }
}

TEST_F(Shipped, ACdlAgreesWithOpenColorIOAndKeepsAlpha)
{
    // The values differ per channel, so that swapped channels show. A red of 0.5 becomes 0.5 * 1.2
    // + 0.02 = 0.62, and to the power 0.9 about 0.650, before saturation mixes the channels.
    const double slope[3] = {1.2, 0.9, 1.05}, offset[3] = {0.02, 0.01, 0.03},
                 power[3] = {0.9, 1.1, 1.2}, saturation = 0.8;
    std::vector<std::pair<std::string, double>> numbers = {{"saturation", saturation}};
    for (int c = 0; c < 3; ++c) {
        // Indexing the literal picks the component's letter: c = 1 gives "slope.y" with 0.9.
        numbers.emplace_back(fmt::format("slope.{}", "xyz"[c]), slope[c]);
        numbers.emplace_back(fmt::format("offset.{}", "xyz"[c]), offset[c]);
        numbers.emplace_back(fmt::format("power.{}", "xyz"[c]), power[c]);
    }
    ASSERT_TRUE(RenderLayer("ASC-Combined", numbers));
    const auto cdl = OCIO::CDLTransform::Create();
    cdl->setSlope(slope);
    cdl->setOffset(offset);
    cdl->setPower(power);
    cdl->setSat(saturation);
    // A clamping style would cut bright values that the layer is expected to keep: a red of 1
    // reaches 1.22 before the power.
    cdl->setStyle(OCIO::CDL_NO_CLAMP);
    const Picture expected = Formulas::ThroughOpenColorIO(mSource, cdl);
    ExpectOutputIs(
        [&](uint32_t x, uint32_t y) {
            const Formulas::Vec v = expected.At(int(x), int(y));
            return Rgba{float(v.x), float(v.y), float(v.z), At(x, y)[3]};
        },
        1e-4f);
}

TEST_F(Shipped, ALutFileSamplesAsOpenColorIOsTrilinearCube)
{
    const Picture cube = Formulas::TestCube(33);
    std::string text = "LUT_3D_SIZE 33\n";
    // Red must run fastest in a .cube file, so entry (r, g, b) is line r + 33 * g + 1089 * b of
    // the table, counted from 0.
    for (int b = 0; b < 33; ++b)
        for (int g = 0; g < 33; ++g)
            for (int r = 0; r < 33; ++r) {
                const Formulas::Vec v = cube.At(r, g, b);
                // Nine significant digits bring a float back exactly, so the text adds no error of
                // its own at that precision.
                text += fmt::format("{:.9g} {:.9g} {:.9g}\n", v.x, v.y, v.z);
            }
    ScratchFolder folder;
    WriteFile(folder / "camera.cube", text);
    ASSERT_TRUE(RenderLayer("LUT", {}, {{"LUT", (folder / "camera.cube").string()}}));
    // Checked besides the render's success: a nonzero detail would tell of a bad texture.
    EXPECT_EQ(engine.GetLastErrorDetail(), 0u);
    const Picture expected =
        Formulas::ThroughOpenColorIO(mSource, Formulas::ToTrilinearTransform(cube));
    ExpectOutputIs(
        [&](uint32_t x, uint32_t y) {
            const Formulas::Vec v = expected.At(int(x), int(y));
            return Rgba{float(v.x), float(v.y), float(v.z), At(x, y)[3]};
        },
        1e-3f);
}

TEST_F(Shipped, GammaVignetteAndSharpnessFollowTheirMappings)
{
    // The control is the exponent here, and its inverse in HighlightRecovery below: 0.5 becomes
    // about 0.218 in this layer and 0.730 in that one.
    ASSERT_TRUE(RenderLayer("Linearize", {{"Gamma", 2.2}}));
    ExpectOutputIs(
        [this](uint32_t x, uint32_t y) {
            const Rgba p = At(x, y);
            return Rgba{std::pow(p[0], 2.2f), std::pow(p[1], 2.2f), std::pow(p[2], 2.2f), p[3]};
        },
        2e-5f);
    ASSERT_TRUE(RenderLayer("HighlightRecovery", {{"Gamma", 2.2}}));
    ExpectOutputIs(
        [this](uint32_t x, uint32_t y) {
            const Rgba p = At(x, y);
            const float e = 1 / 2.2f;
            return Rgba{std::pow(p[0], e), std::pow(p[1], e), std::pow(p[2], e), p[3]};
        },
        2e-5f);
    // 2 to the power of a fifth of the control, on colour only.
    ASSERT_TRUE(RenderLayer("Vignette", {{"Vignette", -2.5}}));
    // The expected gain is the same at every pixel, with no falloff towards the corners: -2.5 / 5
    // = -0.5 gives about 0.707, so 0.8 becomes 0.566.
    ExpectOutputIs(
        [this](uint32_t x, uint32_t y) {
            const Rgba p = At(x, y);
            const float g = std::pow(2.0f, -0.5f);
            return Rgba{p[0] * g, p[1] * g, p[2] * g, p[3]};
        },
        1e-6f);
    // Centre 1 + s / 100 and the four sides -s / 400: the picture minus s / 100 of its mean of
    // the four neighbours.
    ASSERT_TRUE(RenderLayer("Sharpness", {{"Sharpness", 60}}));
    // The outermost pixels are left out because they lack a neighbour, and x - 1 would wrap at 0.
    // The weights 1.6 and four times -0.15 add up to 1, so flat areas keep their value; a centre
    // of 0.5 among neighbours of 0.4 becomes 0.8 - 0.24 = 0.56.
    for (uint32_t y = 1; y + 1 < mHeight; ++y)
        for (uint32_t x = 1; x + 1 < mWidth; ++x) {
            Rgba expected;
            for (size_t c = 0; c < 3; ++c)
                expected[c] = At(x, y)[c] * 1.6f - 0.15f * (At(x - 1, y)[c] + At(x + 1, y)[c] +
                                                            At(x, y - 1)[c] + At(x, y + 1)[c]);
            const Rgba got = PixelOf(*output, x, y);
            for (size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(got[c], expected[c], 1e-5) << x << ", " << y;
        }
}

} // namespace
} // namespace Testing
