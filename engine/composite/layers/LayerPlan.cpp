/*
 * Works out, without reading a pixel, what one layer has to run. PlanLayer finds the type from the
 * first pass name, then lets a short-lived planner compare the script's values with their rest
 * values and write the option flags. A flag index has meaning only together with the type, so
 * index 0 is a range test for one type and HDR for another. Types that use flags first replace the
 * whole plan and only then fill it in, because the replacement resets whatever was written before.
 * A name that matches nothing keeps the default plan: all passes, no tables, no flags.
 */
#include "engine/composite/layers/LayerPlan.h"

#include "engine/composite/layers/ParameterTests.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/script/language/CUlScriptParser.h"
#include "engine/settings/values/CUlValue.h"

#include <cmath>

namespace Kestrine {
namespace {

// The comparisons are strict, so a value exactly this far from rest still counts as at rest.
// ParameterTests.cpp keeps its own constant of the same size; change both together, or scalar and
// component tests will disagree.
constexpr double kRest = 1e-9;
// The same tolerance laid around 1. The gap between the two means that a value can be raised,
// lowered or neither, but not both.
constexpr double kRaised = 1.000000001, kLowered = 0.999999999;
/// A key is blurred only above this.
constexpr double kLeastBlur = 0.01;
constexpr double kGreyFill = 0.456;

struct SGradingTypeName
{
    EGradingType type;
    const char* name;
};

// Names are compared whole, so "Wheels" and "RiVodez.Wheels" remain two types. A type without a
// row here cannot be found, and its layers are planned as Other.
constexpr SGradingTypeName kTypeNames[] = {
    {EGradingType::SecondaryPass1, "SecondaryPass1"},
    {EGradingType::Primary, "ULVARA.Primary"},
    {EGradingType::SimplePrimary, "ULVARA.SimplePrimary"},
    {EGradingType::ColorSpace, "ULVARA.ColorSpace"},
    {EGradingType::AutoColorMatch, "ULVARA.AutoColorMatch"},
    {EGradingType::StereoColorMatch, "ULVARA.StereoColorMatch"},
    {EGradingType::BasicCorrection, "RiVodez.BasicCorrection"},
    {EGradingType::BasicCorrection2, "RiVodez.BasicCorrection2"},
    {EGradingType::LookAdjustments, "RiVodez.LookAdjustments"},
    {EGradingType::ToneCurves, "RiVodez.ToneCurves"},
    {EGradingType::PanelWheels, "RiVodez.Wheels"},
    {EGradingType::SecondaryLayer, "RiVodez.SecondaryLayer"},
    {EGradingType::AdaptiveLut, "ULVARA.LUT.Adaptive"},
    {EGradingType::Technicolor, "fxTechnicolor(3strip)"},
    {EGradingType::RgbCurves, "PrimaryRGBCurves"},
    {EGradingType::HueSatCurve, "HueSatCurve"},
    {EGradingType::Wheels, "Wheels"},
};

bool Active(double v)
{
    return std::fabs(v) > kRest;
}

bool DiffersFrom(double v, double reference)
{
    return std::fabs(v - reference) > kRest;
}

// Borrows the parser and the shader, so it must not outlive the PlanLayer call that made it. The
// methods take for granted that flags they don't write are already clear.
class CPlanner
{
public:
    CPlanner(const CUlScriptParser& variables, const CUlShaderParamStorage* shader)
        : mVariables(variables), mShader(shader)
    {}

    double Get(std::string_view name, double rest) const
    {
        // `rest` is the answer for a variable the script lacks, which is how a missing parameter
        // ends up at rest.
        return mVariables.GetVariable(name, rest);
    }
    bool Differs(std::string_view name, double v) const
    {
        // Tests the components name.x, name.y and name.z, not the plain name. Scalars such as
        // "Contrast" have to go through Get or the helpers built on it.
        return ParameterDiffers(mVariables, name, v);
    }
    bool IsActive(std::string_view name) const { return Active(Get(name, 0.0)); }
    bool Raised(std::string_view name) const { return Get(name, 1.0) > kRaised; }
    bool Lowered(std::string_view name) const { return Get(name, 1.0) < kLowered; }

    /// A curve text that is missing, empty or ends on the identity's two keys.
    bool CurveIsNeutral(const char* name) const
    {
        // Curve texts come from the shader, since DefineLayer puts only each value's number into
        // the script. Without a shader every curve is neutral.
        const CUlValue* value = mShader ? mShader->FindValue(name) : nullptr;
        if (!value)
            return true;
        const CUlString& text = value->GetString();
        return text.IsEmpty() || text.EndsWith(":0@0;1@1", false);
    }

    void Primary(SLayerPlan::Flags& f) const
    {
        // Chooses between two exclusive sets of flags: 0 to 3 and 7 to 9 for separate ranges, 4 to
        // 6 for one common range. With gainLow, gainMid and gainHigh all at 1.2 and the rest
        // neutral, this is false and only f[4] is set. If gainMid alone moves to 1.3, this is true
        // and f[0] is set instead.
        const bool threeRanges = ParameterNotGrey(mVariables, "saturationLMH") ||
                                 ParameterLMHDiffers(mVariables, "gain") ||
                                 ParameterLMHDiffers(mVariables, "offset") ||
                                 ParameterLMHDiffers(mVariables, "gamma") ||
                                 ParameterNotGrey(mVariables, "postSaturationLMH");
        f[0] = threeRanges;
        f[1] = threeRanges && Differs("gammaLow", 1.0);
        f[2] = threeRanges && Differs("gammaMid", 1.0);
        f[3] = threeRanges && Differs("gammaHigh", 1.0);
        // f[5] and f[6] come before f[4], which reads them. Testing the low range and .x is enough
        // here, because the ranges have just been found equal.
        f[5] = !threeRanges && Differs("gammaLow", 1.0);
        f[6] = !threeRanges && DiffersFrom(Get("postSaturationLMH.x", 1.0), 1.0);
        f[4] = !threeRanges && (f[5] || f[6] || Differs("saturationLMH", 1.0) ||
                                Differs("gainLow", 1.0) || Differs("offsetLow", 0.0));
        f[7] = threeRanges && DiffersFrom(Get("postSaturationLMH.x", 1.0), 1.0);
        f[8] = threeRanges && DiffersFrom(Get("postSaturationLMH.y", 1.0), 1.0);
        f[9] = threeRanges && DiffersFrom(Get("postSaturationLMH.z", 1.0), 1.0);
    }

    void SimplePrimary(SLayerPlan::Flags& f) const
    {
        // Gamma is tested on three components, the two saturations on .x alone.
        f[0] = Differs("gamma", 1.0);
        f[1] = DiffersFrom(Get("presaturation.x", 1.0), 1.0);
        f[2] = DiffersFrom(Get("postsaturation.x", 1.0), 1.0);
    }

    void ColorSpace(SLayerPlan& plan, std::span<const SPlannedTexture> textures) const
    {
        // `textures` is indexed by the unit itself, unlike the slots of BindTemplateTextures,
        // which start at unit 1. A unit past the end reads as absent.
        const auto unit = [&](size_t u) {
            return u < textures.size() ? textures[u] : SPlannedTexture{};
        };
        // These units must match BaseLUT and MatrixLUT in the colour-space template of
        // TemplateCache.cpp.
        const SPlannedTexture base = unit(3), matrix = unit(6);
        SLayerPlan::Flags& f = plan.flags;
        f[0] = base.present;
        f[1] = ParameterDiffers4(mVariables, "matrixR", 1, 0, 0, 0) ||
               ParameterDiffers4(mVariables, "matrixG", 0, 1, 0, 0) ||
               ParameterDiffers4(mVariables, "matrixB", 0, 0, 1, 0);
        // Each flag narrows the one before: a shaper counts only on a 3D texture, and a 3D texture
        // only when present. The matrix flags below nest the same way.
        f[2] = base.present && base.is3D;
        f[3] = f[2] && base.hasShaper;
        f[4] = matrix.present;
        f[5] = matrix.present && matrix.is3D;
        f[6] = f[5] && matrix.hasShaper;
        f[7] = ParameterDiffers3(mVariables, "BlackLevel", 0, 0, 0) ||
               ParameterDiffers3(mVariables, "Exposure", 1, 1, 1);
        // Compared unsigned, so a negative choice takes the last curve.
        const auto chosen =
            static_cast<uint32_t>(static_cast<int32_t>(std::floor(Get("InputCurve", 0.0) + 0.5)));
        // 2.4 rounds to 2 and 2.5 to 3. 12 is held at 8, and -1 becomes 4294967295 unsigned, so it
        // is held at 8 too.
        plan.curveSelector = chosen < kInputCurveCount - 1 ? chosen : kInputCurveCount - 1;
    }

    void BasicCorrection(SLayerPlan::Flags& f) const
    {
        f[0] = IsActive("HDR");
        f[1] = Differs("tempTint", 1.0);
        f[2] = DiffersFrom(Get("Slope", 1.0), 1.0) || DiffersFrom(Get("Power", 1.0), 1.0);
        f[3] = IsActive("Contrast") || IsActive("Highlights") || IsActive("Shadows") ||
               IsActive("Blacks") || IsActive("Whites");
        f[4] = Raised("Saturation");
        f[5] = Lowered("Saturation");
        // Specular counts only while HDR is active, so f[0] has to be set first.
        f[6] = f[0] && DiffersFrom(Get("Specular", 1.0), 1.0);
    }

    void LookAdjustments(SLayerPlan::Flags& f) const
    {
        f[0] = ParameterDiffers3(mVariables, "ShadowTint", 1, 1, 1) ||
               ParameterDiffers3(mVariables, "HighlightTint", 1, 1, 1);
        // Only a positive fade sets its flag, while vibrance gets one flag for each sign.
        f[1] = Get("Fade", 0.0) > kRest;
        f[2] = Get("Vibrance", 0.0) > kRest;
        f[3] = Get("Vibrance", 0.0) < -kRest;
        f[4] = Raised("Saturation");
        f[5] = Lowered("Saturation");
    }

    void ToneCurves(SLayerPlan::Flags& f) const
    {
        f[0] = IsActive("HDR");
        f[1] = !CurveIsNeutral("ToneCurvesLuma");
        // One flag serves the three channels, so a single bent curve switches on all of them.
        f[2] = !CurveIsNeutral("ToneCurvesRed") || !CurveIsNeutral("ToneCurvesGreen") ||
               !CurveIsNeutral("ToneCurvesBlue");
    }

    void SecondaryLayer(SLayerPlan& plan) const
    {
        plan.keyFlags[0] = Get("Denoise", 0.0) > kRest;
        plan.keyFlags[1] = IsActive("HDR");
        SLayerPlan::Flags& f = plan.flags;
        // Set ahead of f[0], which takes Specular into account only under HDR.
        f[1] = plan.keyFlags[1];
        f[0] = Differs("Shadows", 1.0) || Differs("Midtones", 1.0) || Differs("Highlights", 1.0) ||
               (f[1] && Differs("Specular", 1.0));
        f[2] = Differs("tempTint", 1.0);
        f[3] = IsActive("Contrast");
        f[4] = Raised("Saturation");
        f[5] = Lowered("Saturation");
        // f[1] is left out on purpose of the sum: HDR by itself changes how the correction works
        // but gives it nothing to correct.
        plan.correctionNeeded = f[0] || f[2] || f[3] || f[4] || f[5];
        // The blur is converted to the layer's pixels: 4 at a pixel size of 2 gives a sigma of 2.
        // The threshold applies before the division, so it does not depend on the pixel size.
        if (const double blur = Get("Blur", 0.0); blur > kLeastBlur)
            plan.keyBlurSigma = blur / Get("__PixelSize", 1.0);
        plan.sharpens = IsActive("Sharpness");
        plan.keyDisplay = static_cast<int32_t>(std::floor(Get("ShowKey", 0.0) + 0.5));
    }

private:
    const CUlScriptParser& mVariables;
    const CUlShaderParamStorage* mShader;
};

/// A layer that runs its first pass alone, chosen by its option flags.
SLayerPlan FlaggedFirstPass(EGradingType type, bool needsTable2)
{
    // Members not named here take their defaults, so a caller must assign this result before it
    // writes any flag.
    return {.type = type,
            .steps = ELayerSteps::FirstPass,
            .needsTable2 = needsTable2,
            .hasFlags = true};
}

} // namespace

const char* LutStepName(const SPlannedTexture& lut)
{
    if (!lut.is3D)
        return "ULVARA.LUT.1D";
    return lut.hasShaper ? "ULVARA.LUT.1D3D" : "ULVARA.LUT.3D";
}

EGradingType FindGradingType(const CUlString& firstPass)
{
    for (const auto& [type, name] : kTypeNames)
        if (firstPass.EqualsNoCase(name))
            return type;
    return EGradingType::Other;
}

SLayerPlan PlanLayer(const CUlString& firstPass, const CUlScriptParser& variables,
                     const CUlShaderParamStorage* shader, std::span<const SPlannedTexture> textures)
{
    const CPlanner planner(variables, shader);
    SLayerPlan plan;
    plan.type = FindGradingType(firstPass);
    switch (plan.type) {
    case EGradingType::SecondaryPass1:
        plan.needsTable2 = true;
        break;
    case EGradingType::Primary:
        plan = FlaggedFirstPass(plan.type, true);
        planner.Primary(plan.flags);
        break;
    case EGradingType::SimplePrimary:
        plan = FlaggedFirstPass(plan.type, false);
        planner.SimplePrimary(plan.flags);
        break;
    case EGradingType::ColorSpace:
        plan = FlaggedFirstPass(plan.type, false);
        planner.ColorSpace(plan, textures);
        break;
    case EGradingType::AutoColorMatch:
    case EGradingType::StereoColorMatch:
        // Unlike Primary, only gain and offset decide whether the ranges are separate; gamma is
        // not looked at.
        plan = FlaggedFirstPass(plan.type, false);
        plan.flags[0] =
            ParameterLMHDiffers(variables, "gain") || ParameterLMHDiffers(variables, "offset");
        break;
    case EGradingType::BasicCorrection:
    case EGradingType::BasicCorrection2:
        plan = FlaggedFirstPass(plan.type, true);
        planner.BasicCorrection(plan.flags);
        break;
    case EGradingType::LookAdjustments:
        plan = FlaggedFirstPass(plan.type, true);
        planner.LookAdjustments(plan.flags);
        break;
    case EGradingType::ToneCurves:
        plan = FlaggedFirstPass(plan.type, true);
        planner.ToneCurves(plan.flags);
        break;
    case EGradingType::PanelWheels:
        plan = FlaggedFirstPass(plan.type, true);
        plan.flags[0] = planner.IsActive("HDR");
        break;
    case EGradingType::SecondaryLayer:
        // The old type is read while the new plan is being built, before the assignment replaces
        // it. needsTable3 is set afterwards so that it survives.
        plan = {.type = plan.type,
                .steps = ELayerSteps::Secondary,
                .needsTable2 = true,
                .hasFlags = true};
        plan.needsTable3 = true;
        planner.SecondaryLayer(plan);
        break;
    case EGradingType::AdaptiveLut: {
        // The LUT sits on unit 1, so the span needs at least two entries for it to be seen.
        const SPlannedTexture lut = textures.size() > 1 ? textures[1] : SPlannedTexture{};
        plan.steps = lut.present ? ELayerSteps::Chosen : ELayerSteps::None;
        plan.chosenStep = lut.present ? LutStepName(lut) : "";
        break;
    }
    case EGradingType::Technicolor:
    case EGradingType::Other:
        break;
    case EGradingType::RgbCurves:
    case EGradingType::HueSatCurve:
    case EGradingType::Wheels:
        // hasFlags stays false, so these kernels run with every flag clear.
        plan.steps = ELayerSteps::FirstPass;
        plan.needsTable2 = true;
        break;
    }
    return plan;
}

std::array<double, 3> KeyDisplayColour(int32_t display, bool secondFill)
{
    // GreyOutside gives grey for both fills. WhiteInsideBlackOutside gives white for the first and
    // black for the second; any other value gives black twice.
    double level = 0;
    if (display == int32_t(EKeyDisplay::GreyOutside))
        level = kGreyFill;
    else if (display == int32_t(EKeyDisplay::WhiteInsideBlackOutside) && !secondFill)
        level = 1;
    return {level, level, level};
}

} // namespace Kestrine
