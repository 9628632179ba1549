// Reading and writing the panel's parameters by their indexes.
#include "engine/look/grading/CGrading.h"

#include "engine/settings/curves/CUlAnimation.h"

namespace Kestrine {
namespace {

using Layer = CUlShaderParamStorage;

// Appended to a triple's name, so "middleHLS" is stored as "middleHLS.x", "middleHLS.y" and
// "middleHLS.z".
constexpr const char* kComponentSuffixes[] = {".x", ".y", ".z"};

// The layers to which SetHdr writes the "HDR" value; a shader that needs the value must be named
// here.
constexpr std::string_view kHdrShaders[] = {
    "BasicCorrection", "BasicCorrection2", "HighlightRecovery", "ToneCurves",
    "Vignette",        "Wheels",           "SecondaryLayer"};

bool IsWritable(int32_t index)
{
    // The excluded parameter's place is the first layer after the host group, so writing through
    // it would change a layer that is not the panel's.
    return IsPanelParameter(index) && index != kParamHasCustomLayers;
}

/// Such a parameter is its layer's visibility, not one of its values.
bool IsVisibility(int32_t index)
{
    return GradingParamName(index) == "__Visible";
}

bool IsCurve(int32_t index)
{
    const EParameterKind kind = GetPanelParameter(index).kind;
    return kind == EParameterKind::ToneCurve || kind == EParameterKind::HueCurve;
}

/// The field of the vignette's mask that a parameter stands for; null for all others.
double SShapeParameters::*GetShapeField(int32_t index)
{
    switch (index) {
    case kParamMidpoint:
        return &SShapeParameters::midpoint;
    case kParamRoundness:
        return &SShapeParameters::roundness;
    case kParamFeather:
        return &SShapeParameters::feather;
    default:
        return nullptr;
    }
}

/// A text with fewer keys than the neutral curve has gives that one.
CUlAnimation ReadCurve(const CUlString& text, CUlAnimation::EInterpolation interpolation,
                       std::initializer_list<CUlAnimation::SKey> neutral)
{
    CUlAnimation curve(interpolation, CUlAnimation::EExtrapolation::Value);
    curve.FromString(text);
    // A tone curve needs two keys and a hue curve four, so a tone curve's text with a single key
    // is replaced by the straight line from 0 to 1.
    if (curve.GetKeyCount() < neutral.size()) {
        curve.RemoveAllKeys();
        for (const CUlAnimation::SKey& key : neutral)
            curve.SetAnimationKey(key.mValue, key.mTime);
    }
    return curve;
}

} // namespace

// Reads the first key only. A missing layer or value gives 0; the default in the parameter's range
// is not consulted.
double CGrading::GetParameterValue(int32_t index)
{
    const Layer* layer = FindParameterLayer(index);
    if (!layer)
        return 0;
    // For the vignette's shape the mask counts, not the number of the same name that
    // SetParameterValue stores beside it.
    if (const auto field = GetShapeField(index))
        return layer->GetShadingMask()->mParameters.*field;
    const CUlValue* value = layer->FindValue(GradingParamName(index));
    return value ? value->GetDouble() : 0;
}

bool CGrading::GetParameterBool(int32_t index)
{
    // Must come before the flag is read, even though the flag needs no layer: this lookup builds
    // the map that sets `hasExtraLayers`.
    const Layer* layer = FindParameterLayer(index);
    // Answered before the check for a missing layer, since a look without a host group has no
    // layer here but may still have custom ones.
    if (index == kParamHasCustomLayers)
        return mMap.hasExtraLayers;
    if (!layer)
        return false;
    return IsVisibility(index) ? layer->IsVisible()
                               : layer->FindText(GradingParamName(index)).GetBoolValue();
}

CUlString& CGrading::GetParameterText(CUlString& text, int32_t index)
{
    // Parameters of other kinds give an empty text, even where their value is stored as text.
    const bool isFile = GetParameterKind(index) == EParameterKind::File;
    const Layer* layer = isFile ? FindParameterLayer(index) : nullptr;
    text = layer ? layer->FindText(GradingParamName(index)) : GetEmptyString();
    // Only the preset hides the "*" for no file; the LUT slot's text is passed on as stored.
    if (index == kParamPreset && text == kNoFileChosen)
        text.Empty();
    return text;
}

void CGrading::GetParameterXYZ(int32_t index, double* x, double* y, double* z)
{
    const Layer* layer = FindParameterLayer(index);
    // A missing tint component reads as 1, like the default text of the tint rows; other triples
    // read as 0. Null outputs are skipped.
    const double neutral = GetParameterKind(index) == EParameterKind::Tint ? 1 : 0;
    const std::array outputs{x, y, z};
    for (size_t i = 0; i < outputs.size(); ++i) {
        const CUlValue* value =
            layer ? layer->FindValue(GradingParamName(index) + kComponentSuffixes[i]) : nullptr;
        if (outputs[i])
            *outputs[i] = value ? value->GetDouble() : neutral;
    }
}

void CGrading::GetParameterCurve(int32_t index, CUlAnimation& curve)
{
    // Emptied first, so an index that is no curve leaves the caller with no keys rather than old
    // ones.
    curve.RemoveAllKeys();
    if (!IsCurve(index))
        return;
    const Layer* layer = FindParameterLayer(index);
    const CUlString& text = layer ? layer->FindText(GradingParamName(index)) : GetEmptyString();
    // Keys are {value, time}. Hues run from 0 to 1, and that curve reaches well past both ends.
    if (GetParameterKind(index) == EParameterKind::ToneCurve)
        curve = ReadCurve(text, CUlAnimation::EInterpolation::Cubic, {{0, 0}, {1, 1}});
    else
        curve = ReadCurve(text, CUlAnimation::EInterpolation::NonOvershoot,
                          {{1, -2}, {1, -1}, {1, 2}, {1, 3}});
}

/// Calls `edit` with the parameter's layer in each key that has a layer there.
template <class Edit>
void CGrading::EditInEveryKey(int32_t index, Edit edit)
{
    if (!IsWritable(index))
        return;
    EnsureHostColorGroup();
    // The place is found in the first key but used in each. That works because
    // EnsureHostColorGroup has copied the first key's group to the start of the others.
    const uint32_t place = GetParameterLayer(index);
    for (const auto& key : mGrading->EditKeys())
        if (Layer* layer = key->EditShader(place))
            edit(*layer);
}

void CGrading::SetParameterValue(int32_t index, double value)
{
    // Called first, while the layer still holds the former strength; the new one is stored below
    // like other numbers. Values are not clamped to the parameter's range here.
    if (index == kParamIntensity)
        SetIntensity(value);
    // A shape parameter is written twice, to the mask and as a number, and the two must stay
    // equal.
    EditInEveryKey(index, [&](Layer& layer) {
        if (const auto field = GetShapeField(index))
            layer.EditShadingMask().mParameters.*field = value;
        layer.UpdateNumber(GradingParamName(index), value, GetPanelParameter(index).numberDefault);
    });
}

void CGrading::SetParameterBool(int32_t index, bool value)
{
    const CUlString& name = GradingParamName(index);
    // Where the last branch stores a new number, names with "HLS" get the default "N1", whose
    // leading N marks a parameter that gives its layer no effect. Others, such as "invert.x", get
    // "0".
    EditInEveryKey(index, [&](Layer& layer) {
        if (IsVisibility(index))
            layer.SetVisible(value);
        else if (CUlValue* stored = layer.FindOrAddValue(name))
            stored->SetBool(value);
        else
            layer.SetNumber(name, value, name.Contains("HLS") ? "N1" : "0");
    });

    // The LUT slot has a layer of its own beside the basic correction, so it must be switched
    // along with it.
    if (index == kParamBasicVisible)
        EditInEveryKey(kParamLut, [&](Layer& layer) { layer.SetVisible(value); });
    if (index == kParamCustomOn) {
        // This parameter cannot be written, but its place marks where the custom layers start.
        // EditInEveryKey has already ensured the group, so the index is valid. Each key is walked
        // to its own end, as the number of custom layers may differ.
        const uint32_t firstCustom = GetParameterLayer(kParamHasCustomLayers);
        for (const auto& key : mGrading->EditKeys())
            for (uint32_t layer = firstCustom; layer < key->GetShaderCount(); ++layer)
                key->SetShownAt(layer, value);
    }
}

void CGrading::SetParameterXYZ(int32_t index, double x, double y, double z)
{
    const std::array components{x, y, z};
    // Index 41 with 0.3, 0.5 and 0.2 thus updates "middleHLS.x", ".y" and ".z", with "N0.5" as the
    // default text of each.
    EditInEveryKey(index, [&](Layer& layer) {
        for (size_t i = 0; i < components.size(); ++i)
            layer.UpdateNumber(GradingParamName(index) + kComponentSuffixes[i], components[i],
                               GetPanelParameter(index).componentDefault);
    });
}

void CGrading::SetParameterCurve(int32_t index, const CUlAnimation& curve)
{
    if (!IsCurve(index))
        return;
    const CUlString text = curve.ToString();
    EditInEveryKey(index, [&](Layer& layer) { layer.UpdateText(GradingParamName(index), text); });
}

void CGrading::SetHdr(bool on)
{
    // The new state is stored in any case, but the layers are visited only when it differs from
    // the old one.
    if (std::exchange(mIsHdr, on) == on)
        return;
    EnsureHostColorGroup();
    // Only the host group is walked; custom layers behind it keep their values.
    const uint32_t groupEnd = GetParameterLayer(kParamHasCustomLayers);
    for (const auto& key : mGrading->EditKeys()) {
        for (uint32_t index = 0; index < std::min(groupEnd, key->GetShaderCount()); ++index) {
            Layer& layer = *key->EditShader(index);
            // The default text is made from the same state, so the number written equals its
            // default whether HDR is on or off.
            if (std::ranges::any_of(kHdrShaders, [&](auto name) { return layer.IsShader(name); }))
                layer.UpdateNumber("HDR", on, CUlString::FromBool(on));
        }
    }
}

} // namespace Kestrine
