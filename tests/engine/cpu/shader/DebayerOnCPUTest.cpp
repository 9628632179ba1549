// The CPU debayer of complex frames: the choice of steps, the white balance and the camera's log
// encoding, on mosaics of both row orders.
#include "engine/cpu/machine/RunCPUShaderProgram.h"
#include "engine/foundation/geometry/CUlResampleDefinition.h"
#include "engine/framebuffer/bayer/DebayerChoice.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/settings/global/CUlGlobalSettings.h"

#include <gtest/gtest.h>

namespace Testing {
namespace {

using namespace Kestrine;
using Frame = CUlComplexFrameBuffer;

// Sets only the target size; every other field keeps its default.
CUlResampleDefinition ResampleTo(double width, double height)
{
    CUlResampleDefinition resample;
    resample.mWidth.value = width;
    resample.mHeight.value = height;
    return resample;
}

// Puts one space between names, so a single comparison checks the names, their number and their
// order.
std::string Joined(const std::vector<CUlString>& steps)
{
    std::string all;
    for (const CUlString& step : steps)
        all += std::string(all.empty() ? "" : " ") + std::string(step.View());
    return all;
}

TEST(DebayerChoice, QualityFollowsTheShrinkInBothDirections)
{
    // The source is 4000 by 3000, so the first three rows shrink both sides by 4, 2 and 1.33. The
    // last shrinks the width by 3 but leaves the height alone, and still expects High: one
    // direction is not enough to lower the quality.
    const struct
    {
        double width, height;
        DebayerQuality quality;
    } kCases[] = {{1000, 750, DebayerQuality::Low},
                  {2000, 1500, DebayerQuality::Standard},
                  {3000, 2250, DebayerQuality::High},
                  {1333, 3000, DebayerQuality::High}};
    for (const auto& c : kCases) {
        const CUlResampleDefinition resample = ResampleTo(c.width, c.height);
        EXPECT_EQ(ChooseDebayerQuality(4000, 3000, &resample), c.quality) << c.width;
    }
    // With no resample there is no shrink, so the best quality is expected.
    EXPECT_EQ(ChooseDebayerQuality(4000, 3000, nullptr), DebayerQuality::High);
}

TEST(DebayerChoice, StepsByPatternAndQuality)
{
    using enum BayerPattern;
    // The first name follows the top left site, GC when it is green and CG otherwise. The second
    // follows red's row, RB when red is in the top row and BR otherwise.
    EXPECT_EQ(Joined(ChooseDebayerSteps(GBRG, DebayerQuality::High, true)),
              "HQDeBayerGC HQDeBayerBR");
    EXPECT_EQ(Joined(ChooseDebayerSteps(BGGR, DebayerQuality::High, true)),
              "HQDeBayerCG HQDeBayerBR");
    EXPECT_EQ(Joined(ChooseDebayerSteps(RGGB, DebayerQuality::High, true)),
              "HQDeBayerCG HQDeBayerRB");
    EXPECT_EQ(Joined(ChooseDebayerSteps(GRBG, DebayerQuality::High, true)),
              "HQDeBayerGC HQDeBayerRB");
    EXPECT_EQ(Joined(ChooseDebayerSteps(RGGB, DebayerQuality::Low, true)), "LQDeBayerRGGB");
    EXPECT_EQ(Joined(ChooseDebayerSteps(GBRG, DebayerQuality::Standard, true)), "SQDeBayerGBRG");
    // Either reason is enough for the plain spread: demosaicing switched off, whatever the
    // quality, or no known pattern.
    EXPECT_EQ(Joined(ChooseDebayerSteps(RGGB, DebayerQuality::High, false)), "DeBayerNONE");
    EXPECT_EQ(Joined(ChooseDebayerSteps(None, DebayerQuality::Low, true)), "DeBayerNONE");
}

TEST(DebayerChoice, GainsGoToTheSitesOfThePattern)
{
    CUlPropertyList wb;
    // The result is an optional, so this checks that it is empty and not that a gain is zero.
    EXPECT_FALSE(ReadBayerCellGains(wb, BayerPattern::RGGB)) << "no keys, no gain step";
    wb.SetValue(CUlValue("Internal.Format.BayerWB.Red", 2.0));
    // One key is enough to get gains, and the missing ones count as 1.
    EXPECT_EQ(ReadBayerCellGains(wb, BayerPattern::RGGB), (BayerCellGains{2, 1, 1, 1}));
    wb.SetValue(CUlValue("Internal.Format.BayerWB.Green1", 3.0));
    wb.SetValue(CUlValue("Internal.Format.BayerWB.Green2", 4.0));
    wb.SetValue(CUlValue("Internal.Format.BayerWB.Blue", 5.0));
    // The gains come in cell order, top row first, and Green1 belongs to the green of the top row.
    // For GBRG that is green 3, blue 5, red 2, green 4.
    EXPECT_EQ(ReadBayerCellGains(wb, BayerPattern::GBRG), (BayerCellGains{3, 5, 2, 4}));
    EXPECT_EQ(ReadBayerCellGains(wb, BayerPattern::BGGR), (BayerCellGains{5, 3, 4, 2}));
    EXPECT_EQ(ReadBayerCellGains(wb, BayerPattern::GRBG), (BayerCellGains{3, 2, 5, 4}));
    // Without a pattern no gain can be given a site, so the result is empty although all four keys
    // are set.
    EXPECT_FALSE(ReadBayerCellGains(wb, BayerPattern::None));

    // The switch moves reading to the clip's keys. The format gains of 2 to 5 are still in the
    // list and must be ignored, and a blue gain only 1e-10 away from 1 counts as 1.
    wb.SetValue(CUlValue("Internal.UseClipBayerWB", true));
    wb.SetValue(CUlValue("Internal.Clip.BayerWB.Blue", 1.0 + 1e-10));
    EXPECT_FALSE(ReadBayerCellGains(wb, BayerPattern::RGGB)) << "the clip gains are all 1";
}

// Here the greens are kept apart because each has its own gain. The values index both the colour
// arrays passed to MakeMosaic and the gains of the white balance test.
enum Colour
{
    kR,
    kG1,
    kG2,
    kB
};

/// The colour of each photosite of a pattern's cell, top row first.
const std::map<BayerPattern, std::array<Colour, 4>> kCells = {
    {BayerPattern::GBRG, {kG1, kB, kR, kG2}},
    {BayerPattern::BGGR, {kB, kG1, kG2, kR}},
    {BayerPattern::RGGB, {kR, kG1, kG2, kB}},
    {BayerPattern::GRBG, {kG1, kR, kB, kG2}}};

// Both sizes are even, so the mosaic is made of whole cells; the gains test also takes one row
// off.
constexpr uint32_t kWidth = 40, kHeight = 30;

/// Each photosite holds its colour's value; both greens hold `values[kG1]` unless given apart.
std::unique_ptr<Frame> MakeMosaic(BayerPattern pattern, const std::array<float, 4>& values,
                                  SamplePrecision precision, bool topToBottom,
                                  uint32_t height = kHeight)
{
    // The row order changes only the frame's format. The loop below places colours by the row
    // number given to WritePixels, the same for both orders.
    auto frame = Frame::Create(
        kWidth, height, {PixelType::Intensity, precision, ChannelOrder::RGB, false, topToBottom});
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const float v = values[kCells.at(pattern)[(x & 1) + 2 * (y & 1)]];
            const float rgba[4] = {v, v, v, 1};
            // Equal R, G and B store v as it is in every precision.
            frame->WritePixels(y, x, 1, rgba);
        }
    // Marks the frame as a raw mosaic with a known pattern. AFrameThatIsNotRawIsLeftAlone shows
    // what the debayer does with a frame that lacks these marks.
    SSourceDescription& description = frame->GetSourceDescription();
    description.mIsRawBayer = true;
    description.mBayerPattern = pattern;
    description.mBayerPatternSet = true;
    return frame;
}

/// The value that a photosite reads back as.
float Stored(const Frame& mosaic, uint32_t x, uint32_t y)
{
    float rgba[4];
    mosaic.ReadPixels(y, x, 1, rgba);
    return rgba[0];
}

// Returns an array so that tests can compare all four channels at once, and exactly, with
// EXPECT_EQ.
std::array<float, 4> Pixel(const Frame& frame, uint32_t x, uint32_t y)
{
    std::array<float, 4> rgba;
    frame.ReadPixels(y, x, 1, rgba.data());
    return rgba;
}

class DebayerOnCPU : public testing::Test
{
protected:
    // The user settings are shared by the whole process, so the 0 set by one test would switch
    // demosaicing off in later ones. This runs after each test, even after a failed assertion.
    void TearDown() override { settings.SetUInt("Application.OpenGLBlitter.DeBayerAlgorithm", 3); }

    CUlStorageValidated& settings = CUlGlobalSettings::Instance().GetUserSettings();
};

TEST_F(DebayerOnCPU, AFrameThatIsNotRawIsLeftAlone)
{
    auto frame = Frame::Create(8, 6, {PixelType::RGB, SamplePrecision::Int8});
    // Null here means there was nothing to debayer, not that something failed; the in-place call
    // reports the same case as success.
    EXPECT_EQ(frame->DebayerOnCPU(nullptr, nullptr), nullptr);
    const uint8_t* pixels = frame->GetConstData();
    EXPECT_TRUE(frame->DebayerInPlace(nullptr, nullptr));
    // The same pointer shows that the pixel buffer was not replaced.
    EXPECT_EQ(frame->GetConstData(), pixels);
    EXPECT_EQ(frame->GetFormat().precision, SamplePrecision::Int8);
}

TEST_F(DebayerOnCPU, AFlatColourSurvivesEveryPatternQualityAndRowOrder)
{
    const std::array<float, 4> colour = {0.7f, 0.4f, 0.4f, 0.15f};
    // Relative to 40 by 30 these sizes shrink by 1, 2 and at least 4, which leads to HQ, SQ and
    // LQ. The size only picks the quality: the loops below read the result at the mosaic's full
    // size.
    const std::pair<CUlResampleDefinition, const char*> kQualities[] = {
        {ResampleTo(kWidth, kHeight), "HQ"}, {ResampleTo(20, 15), "SQ"}, {ResampleTo(10, 7), "LQ"}};
    for (const auto& [pattern, cell] : kCells)
        for (const auto& [resample, quality] : kQualities)
            for (const bool topToBottom : {true, false}) {
                const auto mosaic =
                    MakeMosaic(pattern, colour, SamplePrecision::Float32, topToBottom);
                const auto out = mosaic->DebayerOnCPU(&resample, nullptr);
                ASSERT_NE(out, nullptr);
                // The result must no longer count as raw, or a later debayer would treat finished
                // colours as a mosaic.
                EXPECT_FALSE(out->GetSourceDescription().mIsRawBayer);
                EXPECT_EQ(out->GetFormat().type, PixelType::RGBA);
                EXPECT_EQ(out->GetFormat().precision, SamplePrecision::Float32);
                CUlString log;
                out->GetPipeline().ToString(log);
                // A flat colour looks the same from all three qualities, so only the pipeline's
                // log can tell which one ran.
                EXPECT_NE(
                    std::string(log.View()).find(std::string("CPU deBayer (") + quality + ")"),
                    std::string::npos);
                // Three pixels are skipped on each side, the reach of the HQ demosaic. The sum is
                // on the left because these numbers are unsigned.
                for (uint32_t y = 3; y + 3 < kHeight; ++y)
                    for (uint32_t x = 3; x + 3 < kWidth; ++x) {
                        const auto got = Pixel(*out, x, y);
                        ASSERT_NEAR(got[0], colour[kR], 1e-6) << quality << " " << x << "," << y;
                        ASSERT_NEAR(got[1], colour[kG1], 1e-6) << quality << " " << x << "," << y;
                        ASSERT_NEAR(got[2], colour[kB], 1e-6) << quality << " " << x << "," << y;
                    }
            }
}

TEST_F(DebayerOnCPU, GainsHitTheirOwnSitesInIntegerAndFloatMosaicsOfBothRowOrders)
{
    // All four differ, so a gain on the wrong site shows. They are listed by Colour here, not in
    // the cell order that ReadBayerCellGains returns.
    const BayerCellGains gains = {2.0, 1.5, 1.25, 3.0};
    CUlPropertyList wb;
    wb.SetValue(CUlValue("Internal.Format.BayerWB.Red", gains[kR]));
    wb.SetValue(CUlValue("Internal.Format.BayerWB.Green1", gains[kG1]));
    wb.SetValue(CUlValue("Internal.Format.BayerWB.Green2", gains[kG2]));
    wb.SetValue(CUlValue("Internal.Format.BayerWB.Blue", gains[kB]));
    // Equal sites leave the gains as the only source of difference, and the largest result, 0.25 *
    // 3, stays below 1.
    const std::array<float, 4> grey = {0.25f, 0.25f, 0.25f, 0.25f};

    // An odd height puts the bottom row of a bottom-to-top frame on the pattern's top row.
    for (const uint32_t height : {kHeight, kHeight - 1})
        for (const SamplePrecision precision :
             {SamplePrecision::Int16, SamplePrecision::Float16, SamplePrecision::Float32})
            for (const auto& [pattern, cell] : kCells)
                for (const bool topToBottom : {true, false}) {
                    const auto mosaic = MakeMosaic(pattern, grey, precision, topToBottom, height);
                    // With no resample the quality is High, which the check below relies on.
                    const auto out = mosaic->DebayerOnCPU(nullptr, &wb);
                    ASSERT_NE(out, nullptr);
                    // The HQ demosaic passes each photosite's own value through unchanged.
                    for (uint32_t y = 4; y < 6; ++y)
                        for (uint32_t x = 4; x < 6; ++x) {
                            const Colour site = cell[(x & 1) + 2 * (y & 1)];
                            // Both greens end up in the green channel. In RGGB, pixel (5, 4) is
                            // kG1, so channel 1 should hold 0.25 * 1.5 = 0.375.
                            const int channel = site == kR ? 0 : site == kB ? 2 : 1;
                            EXPECT_NEAR(Pixel(*out, x, y)[channel],
                                        Stored(*mosaic, x, y) * float(gains[site]), 1e-6)
                                << GetBayerPatternName(pattern) << " precision " << int(precision)
                                << (topToBottom ? " top down" : " bottom up") << " height "
                                << height << " at " << x << "," << y;
                        }
                }
}

TEST_F(DebayerOnCPU, TheUserSettingSwitchesDemosaicingOff)
{
    // TearDown puts the setting back to 3.
    settings.SetUInt("Application.OpenGLBlitter.DeBayerAlgorithm", 0);
    const auto mosaic =
        MakeMosaic(BayerPattern::RGGB, {0.8f, 0.3f, 0.3f, 0.1f}, SamplePrecision::Float32, true);
    const auto out = mosaic->DebayerOnCPU(nullptr, nullptr);
    ASSERT_NE(out, nullptr);
    // Each photosite's value is repeated in all four channels, alpha included: 0.8 from the red
    // site and 0.3 from the green one beside it.
    EXPECT_EQ(Pixel(*out, 0, 0), (std::array<float, 4>{0.8f, 0.8f, 0.8f, 0.8f}));
    EXPECT_EQ(Pixel(*out, 1, 0), (std::array<float, 4>{0.3f, 0.3f, 0.3f, 0.3f}));
}

/// LogC at exposure index 800, by the published parameters, of a scene-linear value.
double PublishedLogC800(double linear)
{
    // For 0.18 the logarithm's argument is 1.052272 and the code about 0.391; for 0.72, four times
    // as bright, the code is about 0.536.
    return 0.247190 * std::log10(5.555556 * linear + 0.052272) + 0.385537;
}

/// The camera's signal at EI 800 for 18% grey, the frame's linear unit.
constexpr double kGreySignal800 = 0.005;

TEST_F(DebayerOnCPU, PendingCameraSettingsAreEncodedOnceWithTheirKeysPrecedence)
{
    const struct
    {
        bool custom;
        std::optional<double> assetIso, srcIso, preGain;
        // Without custom settings only the Src key counts, so an asset ISO of 800 alone does not
        // give the values at 800. With them the asset's key comes first and the Src key is the
        // fallback.
        bool at800; ///< else at 400, which is far from the values at 800
    } kCases[] = {
        {false, 400, 800, {}, true}, {true, 400, 800, {}, false}, {true, {}, 800, {}, true},
        {false, 800, {}, {}, false}, {false, {}, 800, 1.0, true}, {false, {}, 800, 20.0, true},
    };
    // The brighter signal is needed by the cases at 400, which are compared with the 800 curve
    // only above grey.
    const double kSignals[] = {kGreySignal800, 4 * kGreySignal800};
    for (const auto& c : kCases)
        for (const double signal : kSignals) {
            // A pre-gain of 20 is undone by the prescale of 0.05; any other stays.
            const float value = float(signal * c.preGain.value_or(1.0));
            const auto mosaic = MakeMosaic(BayerPattern::GRBG, {value, value, value, value},
                                           SamplePrecision::Float32, false);
            // This mark makes the debayer add the log encoding after the demosaic; the step clears
            // it when done.
            mosaic->GetSourceDescription().mCameraSettingsPending = true;
            CUlPropertyList& properties = mosaic->GetProperties();
            properties.SetValue(CUlValue("Asset.Alexa.UseCustomSettings", c.custom));
            if (c.assetIso)
                properties.SetValue(CUlValue("Asset.Alexa.ISO", *c.assetIso));
            if (c.srcIso)
                properties.SetValue(CUlValue("Src.Alexa.ISO", *c.srcIso));
            if (c.preGain)
                properties.SetValue(CUlValue("Src.Alexa.PreGain", *c.preGain));
            properties.SetValue(CUlValue("Src.Alexa.CCT", 5600u));

            ASSERT_TRUE(mosaic->DebayerInPlace(nullptr, nullptr));
            EXPECT_FALSE(mosaic->GetSourceDescription().mCameraSettingsPending);
            // Converts the camera signal to scene-linear, where 0.005 stands for 0.18. The mosaic
            // is grey, so all three channels should reach the same code.
            const double published = PublishedLogC800(0.18 * signal / kGreySignal800);
            for (int channel = 0; channel < 3; ++channel) {
                const double code = Pixel(*mosaic, 7, 5)[channel];
                if (c.at800) {
                    EXPECT_NEAR(code, published, 1e-4) << c.custom << " signal " << signal;
                } else if (signal > kGreySignal800) {
                    EXPECT_GT(std::abs(code - published), 0.01) << c.custom;
                }
            }
            CUlString log;
            mosaic->GetPipeline().ToString(log);
            // The encoding must be the last entry, after the demosaic, which works on the linear
            // sites.
            EXPECT_TRUE(std::string(log.View()).ends_with("Alexa LinearToLog\n"));
            const auto once = Pixel(*mosaic, 7, 5);
            // The mark is already cleared, so the call succeeds without touching the pixels. A
            // second encoding would bend the curve twice.
            EXPECT_TRUE(mosaic->AlexaLinearToLog(false, false));
            EXPECT_EQ(Pixel(*mosaic, 7, 5), once) << "a second call changes nothing";
        }
}

/// A coloured linear frame re-encoded by the camera step, with the colour temperature keys given.
std::array<float, 4> EncodedWith(bool custom, std::optional<uint32_t> assetCct,
                                 std::optional<uint32_t> srcCct)
{
    auto frame = Frame::Create(20, 8, {PixelType::RGBA, SamplePrecision::Float32});
    // The channels differ on purpose: the grey of the previous test would not show a change of
    // matrix.
    const float colour[4] = {0.3f, 0.12f, 0.05f, 1};
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 20; ++x)
            frame->WritePixels(y, x, 1, colour);
    // Without the mark the step would return true and change nothing, and all the comparisons made
    // with this helper would be between equal pixels.
    frame->GetSourceDescription().mCameraSettingsPending = true;
    CUlPropertyList& properties = frame->GetProperties();
    properties.SetValue(CUlValue("Asset.Alexa.UseCustomSettings", custom));
    if (assetCct)
        properties.SetValue(CUlValue("Asset.Alexa.CCT", *assetCct));
    if (srcCct)
        properties.SetValue(CUlValue("Src.Alexa.CCT", *srcCct));
    EXPECT_TRUE(frame->AlexaLinearToLog(false, false));
    return Pixel(*frame, 5, 3);
}

TEST_F(DebayerOnCPU, TheColourTemperatureKeysTakeTheirPrecedence)
{
    const auto at5600 = EncodedWith(false, {}, 5600), at3200 = EncodedWith(false, {}, 3200);
    // Stops the test here if the two temperatures give equal pixels, because the checks below
    // could then not tell which key was used.
    ASSERT_NE(at5600, at3200) << "the temperature changes the wide-gamut matrix";
    EXPECT_EQ(EncodedWith(true, {}, 5600), at5600) << "custom, with only the clip's key";
    // The results are compared exactly: the same temperature on the same colour must repeat the
    // same arithmetic.
    EXPECT_EQ(EncodedWith(true, 3200, 5600), at3200) << "custom: the asset's key first";
    EXPECT_EQ(EncodedWith(false, 3200, 5600), at5600) << "not custom: the clip's key";
    EXPECT_EQ(EncodedWith(false, {}, {}), EncodedWith(false, {}, 4300)) << "4300 by default";
}

TEST_F(DebayerOnCPU, AProgramThatDoesNotStartOnTheMosaicRunsOnItsColours)
{
    const auto mosaic =
        MakeMosaic(BayerPattern::BGGR, {0.7f, 0.4f, 0.4f, 0.15f}, SamplePrecision::Int16, false);
    // The output is float because the score checked below is greater than 1.
    const auto out = Frame::Create(kWidth, kHeight, {PixelType::RGBA, SamplePrecision::Float32});
    CUlCPUShaderVM vm;
    // This program does not begin with a demosaic, so the mosaic has to be debayered before it can
    // run.
    ASSERT_TRUE(
        RunCPUShaderProgram(vm, out.get(), mosaic.get(), CUlString("ArtifactRemoverPass1"), {}));
    // (1 - green) + the HLS saturation of the picture's colour.
    const double largest = 0.7, smallest = 0.15;
    // This form of the saturation holds while the lightness is at most a half, here (0.7 + 0.15) /
    // 2 = 0.425. The score is 0.6 + 0.55 / 0.85, about 1.247. The tolerance is wider than
    // elsewhere because the Int16 mosaic rounds the colours.
    const double score = (1 - 0.4) + (largest - smallest) / (largest + smallest);
    EXPECT_NEAR(Pixel(*out, 20, 15)[0], score, 1e-4);

    // The search for the demosaic's name minds case, unlike the lookup of steps: the mosaic is
    // debayered first, and the step that wants one channel refuses the colour picture.
    EXPECT_FALSE(RunCPUShaderProgram(vm, out.get(), mosaic.get(), CUlString("hqdebayercg"), {}));
    // Spelled exactly, the name is recognised as a demosaic and gets the one-channel mosaic
    // itself. It also shows that the machine can be used again after a refused program.
    EXPECT_TRUE(RunCPUShaderProgram(vm, out.get(), mosaic.get(), CUlString("HQDeBayerCG"), {}));
}

} // namespace
} // namespace Testing
