/*
 * Decides which layers of a grading key have no effect and which need neighbouring pixels. A layer
 * is judged first by its switches and its parameters; a gamma step is then judged by the layers
 * around it as well. AreAllLayersBypassed applies this to a whole key and adds the visibility of
 * groups. The neighbourhood and alpha tests look at shader names alone, so layers that are
 * switched off count there too.
 */
#include "engine/look/grading/model/Bypass.h"

#include "engine/look/grading/model/CUlGradingAnimation.h"

namespace Kestrine {
namespace {

using Layer = CUlShaderParamStorage;

// A shader that is neither listed here nor given a rule of its own in IsAtDefaults is never taken
// to be at its defaults, so it stays in the picture.
constexpr std::string_view kKnownShaders[] = {
    "ASC-Combined", "BasicCorrection", "BasicCorrection2", "GaussianBlur", "GaussianBlur(Range)",
    "Linearize",    "LogPrimary",      "LookAdjustments",  "Primary",      "PrinterLights",
    "Secondary",    "Sharpen",         "Sharpness",        "Soften",       "Vignette",
    "Wheels",       "SecondaryLayer"};

constexpr uint32_t kNeighbourhoodHashes[] = {
    NameHash("Secondary"), NameHash("GaussianBlur"), NameHash("GaussianBlur(Range)"),
    NameHash("Sharpen"), NameHash("Soften"), NameHash("fxCopperplate"), NameHash("fxCrayonDrawing"),
    NameHash("fxEmboss"), NameHash("fxOutline"), NameHash("fxSobelOperator"),
    // Shaders that we know by their hashes alone.
    1218540595, 3285330142, 2537328454, 1378788078, 628209421, 3291210343, 1544833134, 1578513583,
    757583093, 3038275324};

/// `isIgnored` picks, by name, the parameters that do not count.
template <class Test>
bool AreParametersAtDefaults(const Layer& layer, Test isIgnored)
{
    // A layer without values passes, as all_of is true for an empty range.
    return std::ranges::all_of(layer.GetValues(), [&](const Layer::CData::SEntry& entry) {
        return isIgnored(entry.name) || IsAtDefault(*entry.item);
    });
}

bool IsColorSpaceAtDefaults(const Layer& layer)
{
    return std::ranges::all_of(layer.GetValues(), [](const Layer::CData::SEntry& entry) {
        const CUlString& text = entry.item->GetString();
        // Parameters whose names end in the LUT name hold a file choice, so they are compared with
        // "no file" instead of a default.
        return entry.name.EndsWith(ValueName::kLut, false) ? text.IsEmpty() || text == kNoFileChosen
                                                           : IsAtDefault(*entry.item);
    });
}

bool AreCurvesIdentity(const Layer& layer, std::initializer_list<const char*> names)
{
    return std::ranges::all_of(names, [&](const char* name) {
        const CUlString& curve = layer.FindText(name);
        return curve.IsEmpty() || curve.EndsWith(":0@0;1@1", true);
    });
}

/// Whether every key of the curve text has the value 1.
bool IsCurveFlat(CUlString curve)
{
    curve.CutLeft(curve.Find(':') + 1);
    for (CUlString key; curve.ExtractToken(";", key);)
        if (key.Contains('@') && !key.StartsWith("1@", true))
            return false;
    return true;
}

bool IsGammaStep(const Layer& layer)
{
    return layer.IsShader(ShaderName::kLinearize) || layer.IsShader(ShaderName::kHighlightRecovery);
}

bool IsOn(const Layer& layer)
{
    return layer.IsShownFlag() && layer.IsVisible();
}

// A group's visibility is read from its end marker, which follows its members, so the search runs
// forward from the layer. Depth counts groups that open after the layer; their end markers are
// passed over. At depth 0 an end marker closes a group around the layer, and clamping to 0 lets
// the next outer group be tested in the same way.
bool IsInHiddenGroup(const CUlGradingParamStorage& key, uint32_t index)
{
    int32_t depth = 0;
    while (const Layer* layer = key.GetShader(++index)) {
        if (depth == 0 && IsGroupEnd(*layer) && !IsOn(*layer))
            return true;
        depth = std::max(depth + GetGroupStep(*layer), 0);
    }
    return false;
}

/// Whether the next layer with an effect, in that direction, is another gamma step.
bool MeetsGammaStep(const CUlGradingParamStorage& key, uint32_t index, int32_t direction)
{
    // A step of -1 from index 0 wraps to the largest uint32_t, so the loop relies on GetShader
    // giving null past either end.
    while (const Layer* layer = key.GetShader(index += direction)) {
        // A gamma step is not asked whether it is bypassed: IsBypassed would call this function
        // for it, and two steps facing each other would recurse without end.
        if (!IsGammaStep(*layer) && (IsGroupMarker(*layer) || layer->IsBypassed(false)))
            continue;
        // A layer that is off or in a hidden group is passed over; the first one that is really
        // shown decides.
        if (IsOn(*layer) && !IsInHiddenGroup(key, index))
            return IsGammaStep(*layer);
    }
    return false;
}

} // namespace

bool IsKnownShader(std::string_view shaderName)
{
    return std::ranges::any_of(kKnownShaders, [shaderName](std::string_view known) {
        return EqualIgnoringCase(known, shaderName);
    });
}

// Shaders with a rule of their own come first and return at once. The general rule at the end,
// which ignores parameters starting with "_", is therefore not applied to "Primary", although that
// name is in the known list too.
bool IsAtDefaults(const Layer& layer, bool ignoreGrayOut)
{
    if (layer.IsShader(ShaderName::kColorSpace))
        return IsColorSpaceAtDefaults(layer);
    if (layer.IsShader("Primary") || layer.IsShader("Secondary") ||
        layer.IsShader("SecondaryLayer"))
        return AreParametersAtDefaults(layer, [ignoreGrayOut](const CUlString& name) {
            return name.StartsWith("Tab", false) ||
                   (ignoreGrayOut && (name.StartsWith(ValueName::kGrayOut, false) ||
                                      name.EqualsNoCase(ValueName::kNeutralGray)));
        });
    if (layer.IsShader(ShaderName::kLut))
        return layer.FindText(ValueName::kLut).IsEmpty();
    if (layer.IsShader("HueSatCurve"))
        return IsCurveFlat(layer.FindText("HueSatCurve"));
    if (layer.IsShader("ToneCurves"))
        return AreCurvesIdentity(
            layer, {"ToneCurvesLuma", "ToneCurvesRed", "ToneCurvesGreen", "ToneCurvesBlue"});
    if (layer.IsShader("RGBCurves"))
        return AreCurvesIdentity(layer, {"PrimaryRGBCurvesLuminance", "PrimaryRGBCurvesRed",
                                         "PrimaryRGBCurvesGreen", "PrimaryRGBCurvesBlue"});
    return IsKnownShader(layer.GetShaderName()) &&
           AreParametersAtDefaults(
               layer, [](const CUlString& name) { return name.GetFirstChar() == '_'; });
}

bool CUlShaderParamStorage::IsBypassed(bool ignoreGrayOut) const
{
    if (!IsOn(*this) || GetShaderName().IsEmpty() || IsShader("noop") ||
        IsAtDefaults(*this, ignoreGrayOut))
        return true;
    // Without an owner there are no neighbours to look at, and without a gamma value no direction
    // to choose, so such a layer counts as having an effect.
    const CUlValue* gamma = mOwner && IsGammaStep(*this) ? FindValue(ValueName::kGamma) : nullptr;
    if (!gamma)
        return false;
    // A step into linear light and the step out of it cancel when nothing happens between them.
    const bool entersLinear = IsShader(ShaderName::kLinearize) && gamma->GetDouble() >= 1;
    // Linearize with a gamma of 2.2 looks forward for its partner; with 0.45 it looks back, as
    // highlight recovery does at any gamma.
    return MeetsGammaStep(*mOwner, mOwner->FindShader(this), entersLinear ? 1 : -1);
}

bool AreAllLayersBypassed(const CUlGradingParamStorage& key, bool ignoreGrayOut)
{
    int32_t hiddenDepth = 0;
    // Runs backwards so that a group's end marker, which tells whether it is hidden, is met before
    // its members. A key without layers gives true.
    for (uint32_t index = key.GetShaderCount(); index-- > 0;) {
        const Layer& layer = *key.GetShader(index);
        // Inside a hidden group every marker moves the depth, whether visible or not: a hidden end
        // gives 1, a nested end 2, and the two beginnings bring it back to 0, where layers count
        // again.
        if (hiddenDepth > 0 || (IsGroupEnd(layer) && !layer.IsVisible()))
            hiddenDepth -= GetGroupStep(layer);
        else if (!layer.GetShaderName().StartsWith(ShaderName::kInternalPrefix, true) &&
                 !IsGammaStep(layer) && !layer.IsBypassed(ignoreGrayOut))
            return false;
    }
    return true;
}

bool IsNeighbourhoodShader(const Layer& layer)
{
    return std::ranges::count(kNeighbourhoodHashes, NameHash(layer.GetShaderName())) > 0;
}

bool HasNoNeighbourhoodLayer(const CUlGradingParamStorage& key)
{
    // A blur that is hidden or at its defaults still makes this false.
    return std::ranges::none_of(key.GetShaders(), IsNeighbourhoodShader);
}

bool HasToAlphaLayer(const CUlGradingAnimation& animation)
{
    return std::ranges::any_of(animation.GetKeys(), [](const CUlGradingParamStorage::Ref& key) {
        // One match in one key is enough, whatever the time.
        return std::ranges::any_of(key->GetShaders(), [](const Layer& layer) {
            return layer.GetShaderName().EndsWith("ToAlpha", false);
        });
    });
}

} // namespace Kestrine
