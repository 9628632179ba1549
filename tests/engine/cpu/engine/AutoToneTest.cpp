// Automatic tone: the tone controls that a frame's detail asks for, and the look's LUT on the way.
#include "engine/framebuffer/fast/CUlFastFrameBuffer.h"
#include "engine/look/grading/CGrading.h"
#include "engine/look/grading/panel/DefaultGrading.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace Testing {
namespace {

using Kestrine::CGrading;
using Fast = CUlFastFrameBuffer;

/// 8-bit pixels, blue first and the bottom row stored first, of a colour at each place.
Fast MakeFrame(uint32_t width, uint32_t height,
               const std::function<std::array<uint8_t, 3>(uint32_t, uint32_t)>& colour)
{
    Fast frame;
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns a frame.
    EXPECT_TRUE(frame.Create({width, height, false, CUlFastDataType::UInt8,
                              CUlFastChannelLayout::RGBA, CUlFastPixelFormat::BGRA, true}) &&
                frame.AllocateBuffers());
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const auto [r, g, b] = colour(x, y);
            // The picture's top row goes into the last stored row: with a height of 201, y = 0 is
            // written to row 200.
            uint8_t* p = frame.GetRow(0, height - 1 - y) + 4 * x;
            p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
        }
    return frame;
}

/// A dim scene with texture: ripples and a few brighter stripes.
Fast DarkTexturedFrame(uint32_t width = 333, uint32_t height = 201)
{
    return MakeFrame(width, height, [](uint32_t x, uint32_t y) {
        // The ripple lies between 2 and 26, a stripe adds 25 and the fine pattern up to 8, so v
        // stays below 60 and red below 66. Nothing wraps in 8 bits.
        const double ripple = 14 + 12 * std::sin(x * 0.37) * std::cos(y * 0.23);
        // Stripes are 17 columns wide and return every 85 columns.
        const double stripe = (x / 17) % 5 == 0 ? 25 : 0;
        const auto v = uint8_t(ripple + stripe + (x * 7 + y * 3) % 9);
        return std::array<uint8_t, 3>{uint8_t(v + 6), v, uint8_t(v / 2)};
    });
}

std::unique_ptr<CGrading> MakeLook()
{
    return CGrading::Create(2, Kestrine::BuildDefaultGrading(2));
}

// Tests address the result by position: 0 is exposure, 1 is contrast, and the rest follow in the
// order listed here.
std::array<double, 6> ToneControls(CGrading& look)
{
    return {look.GetParameterValue(Kestrine::kParamExposure),
            look.GetParameterValue(Kestrine::kParamContrast),
            look.GetParameterValue(Kestrine::kParamHighlights),
            look.GetParameterValue(Kestrine::kParamShadows),
            look.GetParameterValue(Kestrine::kParamWhites),
            look.GetParameterValue(Kestrine::kParamBlacks)};
}

TEST(AutoTone, TheFrameIsAnalysedAtAReducedSize)
{
    const struct
    {
        // 1920 x 1080 keeps its shape, as 1080 * 512 / 1920 = 288. Small frames grow instead: 200
        // x 100 becomes 256 x 128, and 300 x 300 becomes 304 x 304. All the expected sides are
        // multiples of 16.
        uint32_t width, height, reducedWidth, reducedHeight;
    } kCases[] = {{1920, 1080, 512, 288}, {200, 100, 256, 128}, {300, 300, 304, 304}};
    for (const auto& c : kCases) {
        Fast frame = MakeFrame(c.width, c.height, [](uint32_t, uint32_t) {
            return std::array<uint8_t, 3>{90, 90, 90};
        });
        // AutoTone resizes the very frame it is given, so a frame cannot serve for a second
        // analysis; the tests build a new one for each call.
        MakeLook()->AutoTone(&frame);
        EXPECT_EQ(frame.GetWidth(), c.reducedWidth) << c.width;
        EXPECT_EQ(frame.GetHeight(), c.reducedHeight) << c.width;
    }
}

TEST(AutoTone, ADarkTexturedFrameIsBrightenedAndContrastReset)
{
    const auto look = MakeLook();
    // Set away from 0 first, so that the 0 expected below proves a reset and not merely an
    // untouched default.
    look->SetParameterValue(Kestrine::kParamContrast, 30);
    Fast frame = DarkTexturedFrame();
    look->AutoTone(&frame);
    const auto controls = ToneControls(*look);
    EXPECT_GT(controls[0], 0.4) << "exposure";
    EXPECT_EQ(controls[1], 0) << "contrast";
    // The steps are 0.05 of exposure and 1 of the others.
    EXPECT_NEAR(controls[0] * 20, std::round(controls[0] * 20), 1e-9);
    // Starts at 2 because exposure has a finer step, tested above, and contrast has already been
    // compared with 0.
    for (size_t i = 2; i < controls.size(); ++i)
        EXPECT_EQ(controls[i], std::round(controls[i])) << i;
}

TEST(AutoTone, PlanarAndFloatFramesAreAnalysedAsTheirEightBitPixels)
{
    const auto reference = MakeLook();
    Fast packed = DarkTexturedFrame();
    reference->AutoTone(&packed);
    const auto want = ToneControls(*reference);
    // Without this check an AutoTone that did nothing would pass, since all the forms below would
    // agree on zeros.
    ASSERT_NE(want, (std::array<double, 6>{})) << "the reference moves the controls";

    const struct
    {
        const char* name;
        // Converts the frame in place to another way of storing the same pixels. The controls must
        // then match the reference exactly, with no tolerance.
        std::function<bool(Fast&)> store;
    } kForms[] = {{"planar", [](Fast& f) { return f.SetPlanar(true); }},
                  {"float", [](Fast& f) { return f.ChangeDataType(CUlFastDataType::Float32); }},
                  {"planar float", [](Fast& f) {
                       return f.SetPlanar(true) && f.ChangeDataType(CUlFastDataType::Float32);
                   }}};
    for (const auto& form : kForms) {
        Fast frame = DarkTexturedFrame();
        ASSERT_TRUE(form.store(frame)) << form.name;
        const auto look = MakeLook();
        look->AutoTone(&frame);
        EXPECT_EQ(ToneControls(*look), want) << form.name;
    }
}

TEST(AutoTone, AFrameWithoutDetailChangesNothing)
{
    const auto look = MakeLook();
    // A frame with detail would reset this to 0. Here it has to survive, which shows that the
    // analysis gave up before writing any control.
    look->SetParameterValue(Kestrine::kParamContrast, 30);
    Fast frame = MakeFrame(640, 360, [](uint32_t, uint32_t) {
        return std::array<uint8_t, 3>{40, 60, 20};
    });
    look->AutoTone(&frame);
    EXPECT_EQ(ToneControls(*look), (std::array<double, 6>{0, 30, 0, 0, 0, 0}));
}

TEST(AutoTone, TheFrameIsSeenThroughALutThatLivesOnlyInTheLook)
{
    // A LUT that makes every colour mid grey leaves no detail to analyse.
    const ScratchFolder folder;
    const CUlString path = (folder / "grey.cube").string();
    std::string cube = "LUT_3D_SIZE 2\n";
    // A cube of size 2 has 2 * 2 * 2 = 8 entries.
    for (int i = 0; i < 8; ++i)
        cube += "0.5 0.5 0.5\n";
    WriteFile(folder / "grey.cube", cube);
    const auto look = MakeLook();
    ASSERT_TRUE(look->SetParameterText(Kestrine::kParamLut, path, false));
    // Reads the LUT into the look while its file still exists. The count is asserted before the
    // file is removed, so from then on the look's own table is the only source.
    look->SyncLuts();
    ASSERT_EQ(look->GetLuts().GetCount(), 1u);
    std::filesystem::remove(folder / "grey.cube");

    // The same frame raises exposure above 0.4 in an earlier test. If the LUT were ignored, or
    // looked for on disk again, the controls would not stay at zero.
    Fast frame = DarkTexturedFrame();
    look->AutoTone(&frame);
    EXPECT_EQ(ToneControls(*look), (std::array<double, 6>{}));
}

} // namespace
} // namespace Testing
