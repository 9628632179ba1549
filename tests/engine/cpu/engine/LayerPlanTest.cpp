// A layer's plan: its grading type, the option flags that its parameters set, and its steps.
#include "engine/composite/layers/LayerPlan.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/script/language/CUlScriptParser.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace Kestrine {
namespace {

using Flags = SLayerPlan::Flags;

/// The set bytes, as a text that a failure shows.
std::string SetBytes(const Flags& flags)
{
    // The index digits are joined without a separator, so flags 0, 2 and 6 read "026". The text
    // stays unambiguous only while the set indices are single digits.
    std::string text;
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i])
            text += std::to_string(i);
    return text;
}

// The parser is made afresh on each call, so no variable of one case leaks into the next.
// Components are defined as separate scalars under dotted names such as "gainLow.x". Leaving out
// the textures or the shader plans the layer without them.
SLayerPlan Plan(const char* firstPass, const std::vector<std::pair<std::string, double>>& values,
                std::span<const SPlannedTexture> textures = {},
                const CUlShaderParamStorage* shader = nullptr)
{
    CUlScriptParser variables;
    for (const auto& [name, value] : values)
        variables.DefineVariable(name, nullptr, value);
    return PlanLayer(firstPass, variables, shader, textures);
}

// A row defines just the variables it is about. Low gain of 1.1 on three components sets byte 0,
// yet adding mid and high at the same 1.1 sets byte 4 instead. Saturation 1.000000001 still counts
// as neutral while 1.0000001 does not, so the planner's tolerance lies between 1e-9 and 1e-7.
// Specular alone sets nothing in BasicCorrection2.
TEST(LayerPlan, TypesAreMatchedWithoutCaseAndSetTheFlagsTheirParametersCallFor)
{
    const struct
    {
        const char* firstPass;
        std::vector<std::pair<std::string, double>> values;
        std::string setBytes;
    } cases[] = {
        {"ulvara.primary", {{"gainLow.x", 1.1}, {"gainLow.y", 1.1}, {"gainLow.z", 1.1}}, "0"},
        {"ULVARA.Primary",
         {{"gainLow.x", 1.1},
          {"gainLow.y", 1.1},
          {"gainLow.z", 1.1},
          {"gainMid.x", 1.1},
          {"gainMid.y", 1.1},
          {"gainMid.z", 1.1},
          {"gainHigh.x", 1.1},
          {"gainHigh.y", 1.1},
          {"gainHigh.z", 1.1}},
         "4"},
        // Grey: the three components agree, so the single-range form takes it.
        {"ULVARA.Primary",
         {{"saturationLMH.x", 0.5},
          {"saturationLMH.y", 0.5},
          {"saturationLMH.z", 0.5},
          {"gainLow.x", 1},
          {"gainMid.x", 1},
          {"gainHigh.x", 1}},
         "4"},
        {"ULVARA.Primary", {{"gammaLow.x", 2}, {"postSaturationLMH.x", 0.5}}, "01789"},
        {"ULVARA.SimplePrimary", {{"gamma.x", 2}, {"postsaturation.x", 0.5}}, "02"},
        {"RiVodez.BasicCorrection", {{"Saturation", 1.000000001}}, ""},
        {"RiVodez.BasicCorrection", {{"Saturation", 1.0000001}}, "4"},
        {"RiVodez.BasicCorrection2", {{"Saturation", 0.5}, {"Whites", 3}}, "35"},
        {"RiVodez.BasicCorrection2", {{"Specular", 2}}, ""},
        {"RiVodez.BasicCorrection2", {{"Specular", 2}, {"HDR", 1}, {"Slope", 1.2}}, "026"},
        {"RiVodez.LookAdjustments", {{"Vibrance", -0.5}, {"ShadowTint.x", 1.1}}, "03"},
        {"RiVodez.LookAdjustments", {{"Fade", 0.1}, {"Vibrance", 0.5}}, "12"},
        {"RiVodez.Wheels", {{"HDR", 1}}, "0"},
        {"ULVARA.ColorSpace", {{"matrixG.x", 0.5}, {"Exposure.y", 2}}, "17"},
        {"ULVARA.AutoColorMatch", {{"offsetMid.y", 0.1}}, "0"},
        {"RiVodez.SecondaryLayer", {{"Contrast", 0.5}, {"HDR", 1}}, "13"},
        {"RiVodez.SecondaryLayer", {{"HDR", 1}, {"Specular.z", 2}}, "01"},
    };
    // A type occurs in several rows, so the trace adds the number of values to its name. The
    // checks are EXPECT, so one wrong row does not hide the rows after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} with {} values", c.firstPass, c.values.size()));
        const SLayerPlan plan = Plan(c.firstPass, c.values);
        EXPECT_TRUE(plan.hasFlags);
        EXPECT_EQ(SetBytes(plan.flags), c.setBytes);
    }
}

// These plans get no variables at all, so hasFlags tells whether the type has flags, not whether
// one is set. The prefix is part of the match: "Wheels" and "RiVodez.Wheels" are different types,
// and only the second has flags. An unmatched name such as "Gamma" falls back to Other with all
// its passes.
TEST(LayerPlan, StepsAndTablesFollowTheType)
{
    const struct
    {
        const char* firstPass;
        EGradingType type;
        ELayerSteps steps;
        bool needsTable2, hasFlags;
    } cases[] = {
        {"SecondaryPass1", EGradingType::SecondaryPass1, ELayerSteps::AllPasses, true, false},
        {"hueSATcurve", EGradingType::HueSatCurve, ELayerSteps::FirstPass, true, false},
        {"Wheels", EGradingType::Wheels, ELayerSteps::FirstPass, true, false},
        {"RiVodez.Wheels", EGradingType::PanelWheels, ELayerSteps::FirstPass, true, true},
        {"RiVodez.SecondaryLayer", EGradingType::SecondaryLayer, ELayerSteps::Secondary, true,
         true},
        {"fxTechnicolor(3strip)", EGradingType::Technicolor, ELayerSteps::AllPasses, false, false},
        {"Gamma", EGradingType::Other, ELayerSteps::AllPasses, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstPass);
        const SLayerPlan plan = Plan(c.firstPass, {});
        EXPECT_EQ(plan.type, c.type);
        EXPECT_EQ(plan.steps, c.steps);
        EXPECT_EQ(plan.needsTable2, c.needsTable2);
        EXPECT_EQ(plan.hasFlags, c.hasFlags);
        // With no parameter defined the flags must be empty, for types with flags and without.
        EXPECT_EQ(SetBytes(plan.flags), "");
    }
}

// No texture means no step. A present one picks 1D, 3D or, with a shaper as well, the combined
// step.
TEST(LayerPlan, TheAdaptiveLutChoosesItsStepByItsTexture)
{
    const struct
    {
        SPlannedTexture lut;
        ELayerSteps steps;
        const char* step;
    } cases[] = {
        {{}, ELayerSteps::None, ""},
        {{.present = true}, ELayerSteps::Chosen, "ULVARA.LUT.1D"},
        {{.present = true, .is3D = true}, ELayerSteps::Chosen, "ULVARA.LUT.3D"},
        {{.present = true, .is3D = true, .hasShaper = true},
         ELayerSteps::Chosen,
         "ULVARA.LUT.1D3D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        // The planner reads the LUT at index 1, so the slot before it is filled with an absent
        // texture.
        const SPlannedTexture textures[] = {{}, c.lut};
        const SLayerPlan plan = Plan("ULVARA.LUT.Adaptive", {}, textures);
        EXPECT_EQ(plan.steps, c.steps);
        EXPECT_EQ(plan.chosenStep, CUlString(c.step));
    }
}

// The texture at index 6, being 3D with a shaper, accounts for bytes 4, 5 and 6. The one at index
// 3 adds byte 0. The array is kept between the two plans, which is why the second text still
// contains "456".
TEST(LayerPlan, TheColourSpaceTypeReadsItsTexturesAndChoosesAnInputCurve)
{
    SPlannedTexture textures[7] = {};
    textures[6] = {.present = true, .is3D = true, .hasShaper = true};
    EXPECT_EQ(SetBytes(Plan("ULVARA.ColorSpace", {}, textures).flags), "456");
    textures[3] = {.present = true};
    EXPECT_EQ(SetBytes(Plan("ULVARA.ColorSpace", {}, textures).flags), "0456");

    // Values go to the nearest selector, with the half going up: 2.4 gives 2 and 2.5 gives 3. Both
    // 20 and -1 lie outside the range and end at 8, so a negative value does not become 0.
    const std::pair<double, uint32_t> curves[] = {{2.4, 2}, {2.5, 3}, {20, 8}, {-1, 8}, {0, 0}};
    for (const auto& [value, selector] : curves)
        EXPECT_EQ(Plan("ULVARA.ColorSpace", {{"InputCurve", value}}).curveSelector, selector)
            << value;
    // The same variable on another type must leave the selector at zero.
    EXPECT_EQ(Plan("ULVARA.Primary", {{"InputCurve", 5}}).curveSelector, 0u);
}

TEST(LayerPlan, ToneCurvesAreNeutralWhenMissingEmptyOrTheIdentityInAnyCase)
{
    const struct
    {
        const char* luma;
        const char* red;
        std::string setBytes;
    } cases[] = {
        {nullptr, nullptr, ""},
        {"", "", ""},
        {"CUBIC,VALUE:0@0;1@1", "linear,value:0@0;1@1", ""},
        {"cubic,value:0@0;0.6@0.5;1@1", nullptr, "1"},
        {nullptr, "cubic,value:0.1@0;1@1", "2"},
    };
    // The storage is new in each turn, so a curve set by one row cannot remain for the next.
    for (const auto& c : cases) {
        CUlShaderParamStorage shader("ToneCurves");
        if (c.luma)
            shader.SetText("ToneCurvesLuma", c.luma);
        if (c.red)
            shader.SetText("ToneCurvesRed", c.red);
        EXPECT_EQ(SetBytes(Plan("RiVodez.ToneCurves", {}, {}, &shader).flags), c.setBytes)
            << (c.luma ? c.luma : "none") << " / " << (c.red ? c.red : "none");
    }
}

// Key settings and the colour correction are planned apart: Denoise marks the key flags and still
// asks for no correction.
TEST(LayerPlan, TheSecondaryLayerDerivesItsKeyBlurSharpeningAndDisplay)
{
    const SLayerPlan denoised = Plan("RiVodez.SecondaryLayer", {{"Denoise", 0.5}});
    EXPECT_EQ(SetBytes(denoised.keyFlags), "0");
    EXPECT_FALSE(denoised.correctionNeeded);
    EXPECT_FALSE(Plan("RiVodez.SecondaryLayer", {{"HDR", 1}}).correctionNeeded)
        << "HDR alone needs no correction";

    // A blur of 0.01 must give a sigma of exactly zero. Above that the sigma is the blur divided
    // by the pixel size: 0.02 / 0.5 = 0.04.
    EXPECT_EQ(Plan("RiVodez.SecondaryLayer", {{"Blur", 0.01}}).keyBlurSigma, 0);
    EXPECT_DOUBLE_EQ(
        Plan("RiVodez.SecondaryLayer", {{"Blur", 0.02}, {"__PixelSize", 0.5}}).keyBlurSigma, 0.04);
    // A negative Sharpness counts as sharpening too.
    EXPECT_TRUE(Plan("RiVodez.SecondaryLayer", {{"Sharpness", -3}}).sharpens);

    // ShowKey is rounded to the nearest mode, 2.6 to 3 and 0.4 to 0, but -1 stays -1 and is not
    // raised to 0.
    const std::pair<double, int32_t> displays[] = {{2.6, 3}, {0.4, 0}, {-1, -1}, {1, 1}};
    for (const auto& [value, mode] : displays)
        EXPECT_EQ(Plan("RiVodez.SecondaryLayer", {{"ShowKey", value}}).keyDisplay, mode) << value;
    // Mode 3 is white, and the second argument turns it black. Mode 1 is a fixed grey, and a
    // negative mode gives black.
    EXPECT_EQ(KeyDisplayColour(1, false), (std::array{0.456, 0.456, 0.456}));
    EXPECT_EQ(KeyDisplayColour(3, false), (std::array{1.0, 1.0, 1.0}));
    EXPECT_EQ(KeyDisplayColour(3, true), (std::array{0.0, 0.0, 0.0}));
    EXPECT_EQ(KeyDisplayColour(-1, false), (std::array{0.0, 0.0, 0.0}));
}

} // namespace
} // namespace Kestrine
