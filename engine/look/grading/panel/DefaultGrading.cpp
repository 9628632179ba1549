/*
 * Builds the flat stack of layers that a new look starts with: a marked first layer, six titled
 * sections, and the host group's own end layer. Nesting exists only as the order of begin and end
 * layers, so the order of the Add calls is the structure. The Add helpers hand back the stored
 * layer, so that a caller can set its values at once. ParameterMap.cpp later finds the panel's
 * layers by the shader names, values and section tags written here, so a change to them needs a
 * matching change in its table.
 */
#include "engine/look/grading/panel/DefaultGrading.h"

namespace Kestrine {
namespace {

CUlShaderParamStorage& Add(CUlGradingParamStorage& stack,
                           std::unique_ptr<CUlShaderParamStorage> layer)
{
    // The layer is fetched back through the index that appending gave it. A null result becomes an
    // exception, so callers can use the reference unchecked.
    CUlShaderParamStorage* added = stack.EditShader(stack.AppendShader(std::move(layer)));
    if (!added)
        throw std::bad_alloc();
    return *added;
}

CUlShaderParamStorage& Add(CUlGradingParamStorage& stack, const char* shaderName,
                           const char* customName = "")
{
    return Add(stack, std::make_unique<CUlShaderParamStorage>(shaderName, customName));
}

CUlShaderParamStorage& CloseGroup(CUlGradingParamStorage& stack, const char* title)
{
    CUlShaderParamStorage& end = Add(stack, ShaderName::kGroupEnd, title);
    end.SetText("Collapsed", "1");
    return end;
}

// All section ends share one shader name, so the tag on the end layer is what tells a section's
// end from the others.
template <class AddLayers>
void AddSection(CUlGradingParamStorage& stack, const char* title, const char* tag,
                AddLayers addLayers)
{
    Add(stack, ShaderName::kGroupBegin);
    addLayers();
    CloseGroup(stack, title).SetText(tag, "1");
}

} // namespace

std::unique_ptr<CUlShaderParamStorage> MakeGammaLayer(const char* shaderName,
                                                      const char* customName, double gamma)
{
    auto layer = std::make_unique<CUlShaderParamStorage>(shaderName, customName);
    layer->SetNumber(ValueName::kGamma, gamma, "1.0");
    return layer;
}

CUlGradingParamStorage::Ref BuildDefaultGrading(uint32_t lookVersion)
{
    auto grading = MakeSharedRef<CUlGradingParamStorage>();
    CUlGradingParamStorage& stack = *grading;
    Add(stack, ShaderName::kGroupBegin).SetText(ValueName::kHostMarker, "1");
    AddSection(stack, "Basic Correction", SectionTag::kBasic, [&] {
        Add(stack, ShaderName::kLut);
        Add(stack, MakeGammaLayer(ShaderName::kLinearize, "Gamma 2.2 to Linear", kPanelGamma));
        // Both names are recognised as the same place in the panel, so its parameters work with
        // either.
        Add(stack, lookVersion < 2 ? "BasicCorrection" : "BasicCorrection2", "Basic Correction");
    });
    AddSection(stack, "Look", SectionTag::kLook, [&] {
        // The preset group starts empty: its end follows at once, and the path "*" says that no
        // file is chosen.
        Add(stack, ShaderName::kGroupBegin).SetText(ValueName::kPreset, kNoFileChosen);
        Add(stack, ShaderName::kGroupEnd, "Preset")
            .SetNumber(ValueName::kIntensity, kFullIntensity, "100");
        Add(stack, "LookAdjustments", "Look Adjustments");
        Add(stack, "Sharpness");
    });
    AddSection(stack, "Curves", SectionTag::kCurves, [&] {
        Add(stack, "ToneCurves", "Tone+RGB Curves");
        Add(stack, "HueSatCurve", "Hue/Saturation Curves");
    });
    AddSection(stack, "Wheels", SectionTag::kWheels, [&] { Add(stack, "Wheels"); });
    AddSection(stack, "Secondaries", SectionTag::kSecondaries,
               [&] { Add(stack, "SecondaryLayer"); });
    AddSection(stack, "Effects", SectionTag::kEffects, [&] {
        constexpr uint32_t kOutsideOfMask = 2;
        CUlShaderParamStorage& vignette = Add(stack, "Vignette");
        vignette.SetVectorMask(kOutsideOfMask);
        // Midpoint, roundness and feather are read straight from this mask, so the layer needs one
        // from the start.
        vignette.SetShadingMask(MakeSharedRef<CUlShadingMask>(EMaskShape::Parametric).Get());
        Add(stack, MakeGammaLayer(ShaderName::kHighlightRecovery, "", kPanelGamma));
    });
    CloseGroup(stack, kHostGroupTitle);
    return grading;
}

} // namespace Kestrine
