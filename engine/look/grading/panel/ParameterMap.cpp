// Finding the panel's layers in a look, and seeing to it that they are there.
#include "engine/look/grading/CGrading.h"

#include "engine/look/grading/panel/DefaultGrading.h"

#include <map>

namespace Kestrine {
namespace {

// One way to recognise a layer; a place may have several, as the LUT slot does with its two shader
// names.
struct SLayerSign
{
    EPanelLayer place;
    const char* shaderName;
    /// A value that the layer must hold as well.
    const char* marker = nullptr;
};

// The group's first layer, the preset's end and the place after the group have no row, because
// FindPanelLayers derives them from positions. A new panel layer needs a row here, or its
// parameters stay without a place and BuildParameterMap discards the whole group.
constexpr SLayerSign kSigns[] = {
    {EPanelLayer::Lut, ShaderName::kLut},
    {EPanelLayer::Lut, ShaderName::kCdl},
    {EPanelLayer::BasicCorrection, "BasicCorrection"},
    {EPanelLayer::BasicCorrection, "BasicCorrection2"},
    {EPanelLayer::PresetBegin, ShaderName::kGroupBegin, ValueName::kPreset},
    {EPanelLayer::LookAdjustments, "LookAdjustments"},
    {EPanelLayer::Sharpness, "Sharpness"},
    {EPanelLayer::LookEnd, ShaderName::kGroupEnd, SectionTag::kLook},
    {EPanelLayer::ToneCurves, "ToneCurves"},
    {EPanelLayer::HueSatCurve, "HueSatCurve"},
    {EPanelLayer::CurvesEnd, ShaderName::kGroupEnd, SectionTag::kCurves},
    {EPanelLayer::Wheels, "Wheels"},
    {EPanelLayer::WheelsEnd, ShaderName::kGroupEnd, SectionTag::kWheels},
    {EPanelLayer::Secondary, "SecondaryLayer"},
    {EPanelLayer::SecondariesEnd, ShaderName::kGroupEnd, SectionTag::kSecondaries},
    {EPanelLayer::Vignette, "Vignette"},
    {EPanelLayer::HighlightRecovery, ShaderName::kHighlightRecovery},
};

// Gives nothing for layers the panel does not address, such as a section's begin or the untagged
// end of the host group.
std::optional<EPanelLayer> Recognize(const CUlShaderParamStorage& layer)
{
    for (const SLayerSign& sign : kSigns)
        if (layer.IsShader(sign.shaderName) && (!sign.marker || layer.FindValue(sign.marker)))
            return sign.place;
    return std::nullopt;
}

/// Of two layers of a kind the later counts. Those inside the preset are the preset's own.
std::map<EPanelLayer, uint32_t> FindPanelLayers(const CUlGradingParamStorage& key)
{
    const uint32_t end = key.GetFirstGroupEnd();
    std::map<EPanelLayer, uint32_t> found{{EPanelLayer::First, 0}, {EPanelLayer::AfterGroup, end}};
    for (uint32_t index = 1; index < end; ++index) {
        const std::optional<EPanelLayer> place = Recognize(*key.GetShader(index));
        if (place)
            found[*place] = index;
        // Jumps to the preset's last layer, so the loop goes on behind it. In the default stack
        // the preset begins at 7 and its group end is 9: 8 is stored as its last layer, and the
        // search resumes at 9.
        if (place == EPanelLayer::PresetBegin)
            found[EPanelLayer::PresetEnd] = index = key.FindGroupEnd(index) - 1;
    }
    return found;
}

} // namespace

void CGrading::BuildParameterMap()
{
    if (mMap.built)
        return;
    mMap.built = true;
    const CUlGradingParamStorage& first = mGrading->GetKey(0);
    // Without a host group the whole stack counts as custom layers, unless it is bypassed in every
    // key.
    if (!first.IsHostColorGrading()) {
        mMap.hasExtraLayers = !IsBypassedAt(kEveryKey);
        return;
    }

    const std::map<EPanelLayer, uint32_t> found = FindPanelLayers(first);
    mMap.hasExtraLayers = found.at(EPanelLayer::AfterGroup) < first.GetShaderCount();
    for (int32_t index = 0; index < kParameterCount; ++index)
        if (const auto entry = found.find(GetPanelParameter(index).layer); entry != found.end())
            mMap.layers[index] = entry->second;
    // One missing layer is enough to fail here, so the map holds either a place for every
    // parameter or none.
    if (std::ranges::count(mMap.layers, kNoIndex) == 0)
        return;

    // The panel cannot work with a part of its group; the next writer puts a whole one there.
    mMap.layers.fill(kNoIndex);
    // Even a mere read of a parameter can therefore change the look, as reads build the map too.
    for (const auto& key : mGrading->EditKeys())
        key->RemoveFirstGroup();
}

uint32_t CGrading::GetParameterLayer(int32_t index)
{
    if (!IsPanelParameter(index))
        return kNoIndex;
    BuildParameterMap();
    return mMap.layers[index];
}

const CUlShaderParamStorage* CGrading::FindParameterLayer(int32_t index)
{
    // The index comes first, since building the map may remove layers from the key that is then
    // searched.
    const uint32_t layer = GetParameterLayer(index);
    return mGrading->GetKey(0).GetShader(layer);
}

// Gives the layer of the first key only; a caller that changes it must call PropagateFirstGroup
// afterwards.
CUlShaderParamStorage* CGrading::EditParameterLayer(int32_t index)
{
    const uint32_t layer = GetParameterLayer(index);
    return mGrading->EditKey(0).EditShader(layer);
}

void CGrading::EnsureHostColorGroup()
{
    if (mMap.groupEnsured)
        return;
    // One parameter can stand for all of them, since the map is either complete or empty.
    if (GetParameterLayer(kParamBasicVisible) == kNoIndex) {
        mGrading->EditKey(0).InsertGroup(0, *BuildDefaultGrading(mVersion), kHostGroupTitle, true,
                                         false);
        // The map was built before the group went in, so it is thrown away and made again from the
        // new stack.
        InvalidateParameterMap();
        BuildParameterMap();
    }
    // Also needed when the group was there already, since the other keys may hold a different one
    // or none.
    PropagateFirstGroup();
    mMap.groupEnsured = true;
}

void CGrading::PropagateFirstGroup()
{
    if (!mGrading->IsAnimated())
        return;
    const CUlGradingParamStorage::Ref group = mGrading->GetKey(0).ExtractFirstGroup();
    if (!group)
        return;
    // The first key is the source and is skipped. In the others the old group goes before the new
    // one comes in, so none ends up with two; the layers behind it stay that key's own.
    for (const auto& key : mGrading->EditKeys().subspan(1)) {
        key->RemoveFirstGroup();
        key->InsertGroup(0, *group, {}, false, false);
    }
}

} // namespace Kestrine
