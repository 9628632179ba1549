// The GPU engine gives the CPU engine's picture: a camera look, a CDL, every control of the colour
// panel, masks, a vignette, a secondary layer and the fade between two keys.
#include "engine/mask/model/CContour.h"
#include "engine/mask/model/CPointPair.h"
#include "engine/mask/model/CUlShadingMask.h"
#include "tests/engine/gpu/engine/GpuEngineRig.h"
#include "tests/support/Scratch.h"

#include <fmt/format.h>

#include <numbers>

namespace Testing {
namespace {

using Kestrine::CUlShadingMask;
using CPointPair = CUlShadingMask::CContour::CPointPair;
template <class T>
using CUlSharedRef = Kestrine::CUlSharedRef<T>;

// Red runs fastest and blue slowest, the order in which a .cube file lists its entries. Nine
// significant digits are enough to bring a float back exactly. A side of 17 gives one header line
// and 17 x 17 x 17 = 4913 entries.
std::string CubeText(int side)
{
    const Formulas::Picture cube = Formulas::TestCube(side);
    std::string text = fmt::format("LUT_3D_SIZE {}\n", side);
    for (int b = 0; b < side; ++b)
        for (int g = 0; g < side; ++g)
            for (int r = 0; r < side; ++r) {
                const Formulas::Vec v = cube.At(r, g, b);
                text += fmt::format("{:.9g} {:.9g} {:.9g}\n", v.x, v.y, v.z);
            }
    return text;
}

class Parity : public GpuEngineRig
{};

TEST_F(Parity, ACameraLookOfACubeFileAndACdl)
{
    ScratchFolder folder;
    WriteFile(folder / "camera.cube", CubeText(17));
    const auto look =
        CGrading::Create(2, MakeKey({{"LUT", {}, {{"LUT", (folder / "camera.cube").string()}}},
                                     {"ASC-Combined",
                                      {{"slope.x", 1.2},
                                       {"slope.y", 0.9},
                                       {"offset.z", 0.03},
                                       {"power.x", 0.9},
                                       {"power.z", 1.2},
                                       {"saturation", 0.8}}}}));
    EXPECT_TRUE(Agree(*look));

    // A cube with a shaper in front: the device applies both tables in one step.
    std::string shaped = "# Truelight Cube v2.0\n# lutLength 5\n# iDims 3\n# oDims 3\n"
                         "# width 9 9 9\n\n# InputLUT\n0 0 0\n1.5 2 2.5\n3 4 5\n5 6 7\n8 8 8\n"
                         "\n# Cube\n";
    // The InputLUT rows above end at 8, the last index of a cube 9 wide. Green, 0 2 4 6 8, is a
    // straight line, while red, 0 1.5 3 5 8, sags below it and blue, 0 2.5 5 7 8, bulges above.
    // Leaving the shaper out, or mixing up its channels, therefore changes the picture.
    const std::string cube = CubeText(9);
    // The header line LUT_3D_SIZE is cut off, since the size already stands in the width line of
    // this format; only the entries are taken over.
    shaped += cube.substr(cube.find('\n') + 1) + "# end\n";
    WriteFile(folder / "shaped.cub", shaped);
    const auto shapedLook =
        CGrading::Create(2, MakeKey({{"LUT", {}, {{"LUT", (folder / "shaped.cub").string()}}}}));
    EXPECT_TRUE(Agree(*shapedLook));

    // A LUT layer that names no LUT runs nothing, and the picture comes through.
    const SRendered bare = RenderBoth(*CGrading::Create(2, MakeKey({{"LUT", {}, {}}})));
    ASSERT_TRUE(bare.cpuRendered && bare.gpuRendered);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            // Each picture is held to the source itself and not to the other engine's, because two
            // engines that altered the frame in the same way would still agree.
            ExpectNear(PixelOf(*bare.gpu, x, y), ParityPixel(x, y), 1e-6f);
            ExpectNear(PixelOf(*bare.cpu, x, y), ParityPixel(x, y), 1e-6f);
        }

    // One that names a LUT that nothing provides is refused by both, render after render: the
    // second finds the CPU engine's layer built, with its checkerboard.
    const auto missing =
        CGrading::Create(2, MakeKey({{"LUT", {}, {{"LUT", (folder / "absent.cube").string()}}}}));
    for (int render = 0; render < 2; ++render) {
        SCOPED_TRACE(render);
        // RenderBoth is called directly, since Agree counts a refusal as a failure. Look and
        // engines are the same in both rounds, which is what lets the second one meet the state
        // left by the first.
        const SRendered refused = RenderBoth(*missing);
        EXPECT_FALSE(refused.cpuRendered);
        EXPECT_FALSE(refused.gpuRendered);
        // The refusal shows in the return value and in the detail, while the error code itself
        // stays 0.
        EXPECT_EQ(cpu.GetLastError(), 0u);
        EXPECT_EQ(cpu.GetLastErrorDetail(), 1u);
    }
}

TEST_F(Parity, ACubeLookGivesOnePictureWhereverTheFrameAndTheCubeLie)
{
    // Frames copied through the host and the cube sampled as an image, as on a graphics card,
    // against frames mapped and the cube read from a buffer. The mask, off the centre, shows the
    // rows' order, which a picture that each pixel alone decides would not; 37 x 19 has rows of
    // odd length.
    ScratchFolder folder;
    WriteFile(folder / "camera.cube", CubeText(33));
    const auto look =
        CGrading::Create(2, MakeKey({{"LUT", {}, {{"LUT", (folder / "camera.cube").string()}}},
                                     {"ASC-Combined", {{"slope.x", 1.6}, {"offset.y", 0.1}}}}));
    // Layer 1 is the ASC-Combined entry of the list above; the LUT layer, at index 0, stays
    // without a mask.
    CUlShaderParamStorage& masked = *look->mGrading->EditKey(0).EditShader(1);
    // The reference returned by OffCentreMask ends with this statement, so the line relies on
    // SetShadingMask keeping its own hold on the mask.
    masked.SetShadingMask(OffCentreMask().Get());
    masked.SetVectorMask(1);
    // The two devices must differ in both traits, or the comparison below would run one path twice
    // and prove nothing about the other.
    ASSERT_TRUE(gpu.GetDevice()->SharesHostMemory() && gpu.GetDevice()->ReadsCubesFromBuffers());
    ASSERT_FALSE(GpuLikeAGraphicsCard()->SharesHostMemory() ||
                 GpuLikeAGraphicsCard()->ReadsCubesFromBuffers());
    EXPECT_TRUE(Agree(*look));

    Kestrine::DIvOROreveredevoDiduzi card{GpuLikeAGraphicsCard()};
    const auto mapped = Unwritten(), copied = Unwritten();
    // These two renders bypass RenderBoth and its EvaluateAt; the look was already evaluated at
    // time 0 by the Agree call above, so that call has to come first.
    ASSERT_TRUE(Kestrine::RenderGrading(gpu, {.look = *look, .frame = *frame, .output = *mapped}));
    ASSERT_TRUE(Kestrine::RenderGrading(card, {.look = *look, .frame = *frame, .output = *copied}));
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            ExpectNear(PixelOf(*copied, x, y), PixelOf(*mapped, x, y), 1e-6f);
}

TEST_F(Parity, ACdlFile)
{
    // Slope, offset and power differ from channel to channel, so channels read in the wrong order
    // would show.
    const auto look = CGrading::CreateFromCdl(
        "<ColorDecisionList><ColorDecision><ColorCorrection><SOPNode><Slope>1.1 0.95 1.05</Slope>"
        "<Offset>0.01 -0.02 0.03</Offset><Power>0.9 1.1 1.0</Power></SOPNode><SatNode>"
        "<Saturation>0.85</Saturation></SatNode></ColorCorrection></ColorDecision>"
        "</ColorDecisionList>");
    // An assertion, not an expectation, because the next line dereferences the look.
    ASSERT_TRUE(look);
    EXPECT_TRUE(Agree(*look));
}

// A type of its own around the layer, so that the cases below get the PrintTo that follows.
struct SControl
{
    SLayer layer;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SControl. A case prints as "BasicCorrection Temp=100 Tint=-60"; opacity is not printed.
void PrintTo(const SControl& control, std::ostream* out)
{
    *out << control.layer.shader;
    for (const auto& [name, value] : control.layer.numbers)
        *out << ' ' << name << '=' << value;
    for (const auto& [name, value] : control.layer.texts)
        *out << ' ' << name << '=' << value;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// beside the one that Parity already inherits.
class PanelControl : public Parity, public testing::WithParamInterface<SControl>
{};

TEST_P(PanelControl, GivesTheCpusPicture)
{
    const auto look = CGrading::Create(2, MakeKey({GetParam().layer}));
    EXPECT_TRUE(Agree(*look));
}

constexpr const char* kTone = "linear,value:0@0;0.7@0.5;1@1";
constexpr const char* kMoreSaturation = "linear,value:1.5@-2;1.5@-1;1.5@2;1.5@3";

// Each case is a look of one layer that moves one control or a few, so a failure points at its
// cause. The braces follow SLayer's order of shader, numbers, texts and opacity: a layer with
// texts alone needs an empty {} for its numbers, and the last case an empty {} before its opacity
// of 0.6.
INSTANTIATE_TEST_SUITE_P(
    EveryOne, PanelControl,
    testing::Values(
        SControl{{"BasicCorrection", {{"Exposure", 1.5}}}},
        SControl{{"BasicCorrection", {{"Contrast", 50}}}},
        SControl{{"BasicCorrection", {{"Highlights", 50}}}},
        SControl{{"BasicCorrection", {{"Shadows", 50}}}},
        SControl{{"BasicCorrection", {{"Whites", 50}}}},
        SControl{{"BasicCorrection", {{"Blacks", 50}}}},
        SControl{{"BasicCorrection", {{"Temp", 100}, {"Tint", -60}}}},
        SControl{{"BasicCorrection", {{"Saturation", 150}}}},
        SControl{{"BasicCorrection", {{"Saturation", 50}}}},
        SControl{{"BasicCorrection", {{"DiffWhite", 400}, {"Specular", 50}}}},
        SControl{{"BasicCorrection2", {{"Exposure", -1.5}}}},
        SControl{{"BasicCorrection2", {{"Contrast", 50}, {"Highlights", -50}}}},
        SControl{{"BasicCorrection2", {{"Shadows", 50}, {"Whites", 50}, {"Blacks", 50}}}},
        SControl{{"BasicCorrection2", {{"Temp", -100}, {"Tint", 100}, {"Saturation", 130}}}},
        SControl{{"BasicCorrection2", {{"DiffWhite", 400}, {"Specular", 50}}}},
        SControl{{"LookAdjustments", {{"Fade", 60}}}},
        SControl{{"LookAdjustments", {{"Vibrance", 60}}}},
        SControl{{"LookAdjustments", {{"Vibrance", -60}, {"Saturation", 150}}}},
        SControl{{"LookAdjustments",
                  {{"ShadowTint.x", 1.3}, {"HighlightTint.z", 1.3}, {"LoHiSplit", 100}}}},
        SControl{{"ToneCurves", {}, {{"ToneCurvesLuma", kTone}}}},
        SControl{{"ToneCurves", {}, {{"ToneCurvesRed", kTone}, {"ToneCurvesBlue", kTone}}}},
        SControl{{"ToneCurves", {{"Range", 800}}, {{"ToneCurvesLuma", kTone}}}},
        SControl{{"HueSatCurve", {}, {{"HueSatCurve", kMoreSaturation}}}},
        SControl{{"Wheels", {{"Shadows.x", 1.2}, {"Midtones.y", 1.2}, {"Highlights.z", 0.8}}}},
        SControl{{"Wheels", {{"DiffWhite", 400}, {"Specular.x", 1.5}}}},
        SControl{{"Sharpness", {{"Sharpness", 60}}}}, SControl{{"Linearize", {{"Gamma", 2.2}}}},
        SControl{{"HighlightRecovery", {{"Gamma", 2.2}}}},
        SControl{{"ASC-Combined", {{"slope.y", 1.3}}, {}, 0.6f}}));

/// A feathered spline, near a circle, that is not centred on the picture.
CUlSharedRef<CUlShadingMask> OffCentreSpline()
{
    // kArc comes to about 0.276, which makes the inner handles about 1.38 pixels long and the
    // outer ones about 2.21.
    constexpr double kInner = 5, kOuter = 8, kArc = (std::numbers::sqrt2 / 2 - 0.5) * 4 / 3;
    const CUlVector2 centre{13.3, 9.6};
    auto mask = Kestrine::MakeSharedRef<CUlShadingMask>();
    for (const CUlVector2 outward : {CUlVector2{1, 0}, {0, -1}, {-1, 0}, {0, 1}}) {
        // The quarter turn that leads to the next point of the list: from {1, 0} it gives {0, -1},
        // the second entry. Listing the points the other way round would need the opposite sign,
        // or the previous and next handles would change places.
        const CUlVector2 forward{outward.y, -outward.x};
        CPointPair point(centre + outward * kInner, 0);
        // The fields are position, previous handle and next handle. Handles are offsets from their
        // point, so the centre is added to the position alone.
        point.mOuter = {centre + outward * kOuter, forward * (-kOuter * kArc),
                        forward * (kOuter * kArc)};
        // The constructor has already placed the inner point, so just its two handles are set.
        point.mInner.previous = forward * (-kInner * kArc);
        point.mInner.next = forward * (kInner * kArc);
        point.mDetached = point.mSpline = point.mSmooth = true;
        point.SetKeys(0);
        mask->GetActiveContour()->AppendPoint(point);
    }
    return mask;
}

TEST_F(Parity, OffCentreMasksAndAVignetteKeepTheirPlaceToTheirSoftEdges)
{
    const SLayer gain{"ASC-Combined", {{"slope.x", 1.6}, {"offset.y", 0.1}}};
    const SLayer vignette{"Vignette", {{"Vignette", -4}}};
    // Two masks and two layers make four looks. The trace names the layer but not the mask.
    for (const auto& mask : {OffCentreMask(), OffCentreSpline()}) {
        for (const auto& [layer, vectorMask] : {std::pair{gain, 1u}, std::pair{vignette, 2u}}) {
            SCOPED_TRACE(layer.shader);
            // A new look for each combination, so that no mask or mode carries over from the one
            // before.
            const auto masked = CGrading::Create(2, MakeKey({layer}));
            CUlShaderParamStorage& shader = *masked->mGrading->EditKey(0).EditShader(0);
            shader.SetShadingMask(mask.Get());
            shader.SetVectorMask(vectorMask);
            EXPECT_TRUE(Agree(*masked, 0, 3e-3f));
        }
    }
}

TEST_F(Parity, HardEdgesOnWholeAndHalfPixelsCoverTheSamePixels)
{
    // A lopsided shape without feather: its edges run along pixel borders and through pixel
    // centres, where only the shared sampling place decides which pixels are inside.
    auto mask = Kestrine::MakeSharedRef<CUlShadingMask>();
    // The edge at y = 2 lies on the border between two pixel rows, while the one at x = 30.5
    // passes through the centres of pixel column 30. The two edges that meet at (11, 16.5) are
    // slanted.
    for (const CUlVector2 corner : {CUlVector2{3, 2}, {30.5, 2}, {30.5, 7.5}, {11, 16.5}}) {
        // The outer point is left as the constructor makes it; the feathered masks detach it and
        // move it outwards.
        CPointPair point(corner, 0);
        point.SetKeys(0);
        mask->GetActiveContour()->AppendPoint(std::move(point));
    }
    // The green offset of 0.1 is far above the tolerance of 3e-3, so a single pixel that one
    // engine counts as inside and the other as outside fails the test.
    const auto masked = CGrading::Create(
        2, MakeKey({SLayer{"ASC-Combined", {{"slope.x", 1.6}, {"offset.y", 0.1}}}}));
    CUlShaderParamStorage& shader = *masked->mGrading->EditKey(0).EditShader(0);
    shader.SetShadingMask(mask.Get());
    shader.SetVectorMask(1);
    EXPECT_TRUE(Agree(*masked, 0, 3e-3f));
}

TEST_F(Parity, AnEmptyMaskCoversNothing)
{
    for (const uint32_t vectorMask : {1u, 2u}) {
        const auto look = CGrading::Create(2, MakeKey({{"ASC-Combined", {{"slope.x", 1.6}}}}));
        // The mode is switched on but no mask is ever given, in contrast to the tests above, which
        // set both.
        look->mGrading->EditKey(0).EditShader(0)->SetVectorMask(vectorMask);
        EXPECT_TRUE(Agree(*look)) << "mask mode " << vectorMask;
    }
}

TEST_F(Parity, ASecondaryLayersKeyedCorrectionAndItsKey)
{
    // A key on lightness, about its middle, softened and blurred.
    const Numbers key = {{"enableHLS.y", 1},
                         {"middleHLS.y", 0.5},
                         {"rangeHLS.y", 0.15},
                         {"toleranceHLS.y", 0.1},
                         {"Blur", 1.5}};
    const Numbers corrections[] = {{{"Temp", 100}, {"Contrast", 40}},
                                   {{"Shadows.x", 1.2}, {"Highlights.z", 0.8}, {"Saturation", 140}},
                                   {{"Sharpness", 60}, {"Tint", -50}}};
    // Where the key is shown grey the GPU corrects the whole frame: only the white one is alike.
    for (const double showKey : {0.0, 3.0})
        for (const Numbers& correction : corrections) {
            // Starts from a fresh copy of the key each time, so that the corrections do not pile
            // up over the six looks.
            Numbers numbers = key;
            numbers.insert(numbers.end(), correction.begin(), correction.end());
            numbers.emplace_back("ShowKey", showKey);
            const auto look = CGrading::Create(2, MakeKey({{"SecondaryLayer", numbers}}));
            EXPECT_TRUE(Agree(*look)) << "key shown " << showKey << ", " << correction[0].first;
        }
    // The key takes part of the picture: shown, it is white in places and black in others.
    Numbers shown = key;
    // This last part checks the test's own key: if it selected the whole frame or none of it, the
    // comparisons above would say little about where the correction stops.
    shown.emplace_back("ShowKey", 3);
    const SRendered r = RenderBoth(*CGrading::Create(2, MakeKey({{"SecondaryLayer", shown}})));
    int white = 0, black = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            // The comparison adds 1 or 0. One channel is enough for telling white from black.
            white += PixelOf(*r.gpu, x, y)[1] > 0.99f;
            black += PixelOf(*r.gpu, x, y)[1] < 0.01f;
        }
    EXPECT_GT(white, 20);
    // Also catches a frame that was never written: its 9s would count all 37 x 19 = 703 pixels as
    // white and none as black.
    EXPECT_GT(black, 20);
}

TEST_F(Parity, GroupsBlendByTheirOpacityOrDropOut)
{
    const SLayer slope{"ASC-Combined", {{"slope.x", 1.4}, {"power.z", 1.2}}};
    const SLayer sharpen{"Sharpness", {{"Sharpness", 40}}};
    const SLayer exposure{"BasicCorrection", {{"Exposure", -1}}};
    // In order: a group of two layers at 0.4; a group with nothing inside; a group whose opacity
    // of 0.0005 is next to nothing; and an end marker without a beginning, followed by a proper
    // group. A group's opacity is given on its __GroupEnd layer, not on the layers inside.
    const std::vector<SLayer> looks[] = {
        {slope, {"__GroupBegin"}, sharpen, exposure, {"__GroupEnd", {}, {}, 0.4f}},
        {{"__GroupBegin"}, {"__GroupEnd", {}, {}, 0.5f}, slope},
        {{"__GroupBegin"}, slope, {"__GroupEnd", {}, {}, 0.0005f}, exposure},
        {{"__GroupEnd"}, slope, {"__GroupBegin"}, exposure, {"__GroupEnd"}},
    };
    for (const auto& layers : looks)
        EXPECT_TRUE(Agree(*CGrading::Create(2, MakeKey(layers)))) << layers.size() << " layers";
}

TEST_F(Parity, TheFadeBetweenTwoKeys)
{
    const auto look =
        CGrading::Create(2, MakeKey({{"ASC-Combined", {{"slope.x", 0.5}, {"power.y", 1.3}}}}, 0));
    // Both keys hold the same layer type, but power.y is set only in the first and offset.z only
    // in the second, so the fade also has to deal with a parameter that one side leaves at its
    // default.
    look->mGrading->PutKey(MakeKey({{"ASC-Combined", {{"slope.x", 2}, {"offset.z", 0.1}}}}, 10));
    // With keys at 0 and 10, these times fall on the first key, a quarter of the way along and
    // seven tenths of the way along. Agree hands the time on to the look's evaluation and to both
    // renders.
    for (const double time : {0.0, 2.5, 7.0})
        EXPECT_TRUE(Agree(*look, time)) << "at " << time;
}

} // namespace
} // namespace Testing
