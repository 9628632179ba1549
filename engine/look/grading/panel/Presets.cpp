// The preset group, which holds a look made elsewhere:
//
//     group begin, linear to gamma, the look, gamma to linear, group end
//
// The opacity of the look's last layer is the intensity. Above 100 percent the look stands there
// twice, first at full strength.
#include "engine/look/grading/CGrading.h"

#include "engine/foundation/files/Paths.h"
#include "engine/foundation/xml/XMLReading.h"
#include "engine/look/grading/KnownLuts.h"
#include "engine/look/grading/panel/DefaultGrading.h"
#include "engine/look/grading/xml/Cdl.h"
#include "engine/look/lut/readers/ParseLutFile.h"

namespace Kestrine {
namespace {

/// The layers of a key from `first` up to, but not including, `end`.
struct SRun
{
    uint32_t first;
    uint32_t end;

    uint32_t GetCount() const { return end - first; }
};

double GetIntensity(const CUlShaderParamStorage& presetEnd)
{
    const CUlValue* value = presetEnd.FindValue(ValueName::kIntensity);
    return value ? value->GetDouble(kFullIntensity) : kFullIntensity;
}

// Compares names, not values: in a run of layers 5 to 8 it sets 5 against 7 and 6 against 8. An
// odd count is never a repeat, even if the pairs that the loop compares are alike.
bool RepeatsItsShaders(const CUlGradingParamStorage& key, SRun run)
{
    const uint32_t half = run.GetCount() / 2;
    for (uint32_t index = run.first; index < run.first + half; ++index)
        if (!key.GetShader(index)->IsShader(key.GetShader(index + half)->GetShaderName()))
            return false;
    return run.GetCount() % 2 == 0;
}

void SetPercent(CUlShaderParamStorage* layer, double percent)
{
    if (layer)
        layer->SetOpacity(static_cast<float>(percent * 0.01));
}

/// For a look that stands there once.
void ApplyIntensity(CUlGradingParamStorage& key, SRun look, double percent)
{
    // A look of no layers has no last one: `look.end - 1` would be the layer in front of it, whose
    // opacity is not the look's to change.
    if (look.GetCount() == 0)
        return;
    // At 150 percent a look in layers 5 and 6 gets opacity 1 on layer 6; the copy takes 7 and 8,
    // and layer 8 gets 0.5. At 40 percent layer 6 gets 0.4 and nothing is copied.
    SetPercent(key.EditShader(look.end - 1), std::min(percent, kFullIntensity));
    if (percent <= kFullIntensity)
        return;
    key.InsertGroup(look.end, *key.ExtractShaders(look.first, look.end), {}, false, true);
    SetPercent(key.EditShader(look.end + look.GetCount() - 1), percent - kFullIntensity);
}

SRun InsertLook(CUlGradingParamStorage& key, uint32_t index, const CUlRunTimeTypeInfo& look,
                const CUlString& title)
{
    const uint32_t before = key.GetShaderCount();
    if (look.IsKindOf(CUlGradingParamStorage::GetClassId()))
        key.InsertGroup(index, static_cast<const CUlGradingParamStorage&>(look), title, true,
                        false);
    else if (look.IsKindOf(CUlShaderParamStorage::GetClassId()))
        key.InsertShader(index, std::make_unique<CUlShaderParamStorage>(
                                    static_cast<const CUlShaderParamStorage&>(look)));
    // Measured by how much the key grew, so it does not depend on how many layers a group
    // insertion adds. A look of neither class adds nothing and gives an empty run.
    return {index, index + key.GetShaderCount() - before};
}

} // namespace

// Replaces what stands between the preset layer and the intensity layer; a null look just empties
// the group. Without an intensity layer nothing changes.
void CGrading::ApplyLook(const CUlRunTimeTypeInfo* look, const CUlString& groupName)
{
    const CUlShaderParamStorage* presetEnd = FindParameterLayer(kParamIntensity);
    if (!presetEnd)
        return;
    // Read before the key is edited, so that the new look gets the intensity that the former one
    // had.
    const double intensity = GetIntensity(*presetEnd);
    const uint32_t first = GetParameterLayer(kParamPreset) + 1;
    CUlGradingParamStorage& key = mGrading->EditKey(0);
    key.RemoveShaders(first, GetParameterLayer(kParamIntensity));
    InvalidateParameterMap();
    if (!look)
        return;

    // Each insertion goes to `first`, so the group is built from its end. With the preset layer at
    // 3 and a look of two layers, this one goes in at 4, the look pushes it to 6 and the last
    // insertion to 7. Then 4 opens the group, 5 and 6 are the look, and 8 is the intensity.
    key.InsertShader(first,
                     MakeGammaLayer(ShaderName::kLinearize, "Gamma 2.2 to linear", kPanelGamma));
    // Has to come before the opening gamma layer goes in, which moves the look one place on and
    // would make its run wrong.
    ApplyIntensity(key, InsertLook(key, first, *look, groupName), intensity);
    key.InsertShader(
        first, MakeGammaLayer(ShaderName::kLinearize, "Linear to Gamma 2.2", 1 / kPanelGamma));
}

// Expects the intensity layer to hold the former intensity still, since that helps to tell whether
// the look stands there twice. The new one is not stored here.
void CGrading::SetIntensity(double percent)
{
    EnsureHostColorGroup();
    const CUlShaderParamStorage* presetEnd = FindParameterLayer(kParamIntensity);
    // Leaves out the gamma layers on either side: preset at 3 and intensity at 8 give layers 5 and
    // 6. In an empty group, with the intensity at 4, the run goes from 5 to 3 and the test below
    // ends the call.
    SRun look{GetParameterLayer(kParamPreset) + 2, GetParameterLayer(kParamIntensity) - 1};
    if (!presetEnd || look.first >= look.end)
        return;

    // The shape alone would not tell a doubled look from one that is made of two like parts.
    const bool wasAboveFull = GetIntensity(*presetEnd) > kFullIntensity;
    CUlGradingParamStorage& key = mGrading->EditKey(0);
    if (wasAboveFull && RepeatsItsShaders(key, look)) {
        const uint32_t middle = look.first + look.GetCount() / 2;
        // The exchange hands the old end to the removal and shortens the run to its first half,
        // from which ApplyIntensity makes a new copy if one is still needed.
        key.RemoveShaders(middle, std::exchange(look.end, middle));
    }
    ApplyIntensity(key, look, percent);
    InvalidateParameterMap();
    PropagateFirstGroup();
}

// `lut` must not be null. A table known by its hash is not added to mLuts and is freed on return;
// the layer refers to its table by name.
void CGrading::ApplyLut(std::unique_ptr<CUl3DLUT> lut)
{
    CUlString name = lut->GetName();
    if (!FindKnownLut(lut->GetHash(), &name)) {
        // An earlier table of that name would hide this one.
        DeleteLut(FindLut(name));
        mLuts.AddTail(lut.release());
    }
    CUlShaderParamStorage layer(ShaderName::kLut);
    layer.SetText(ValueName::kLut, name);
    ApplyLook(&layer);
}

bool CGrading::ConvertLoadedPreset()
{
    constexpr const char* kLoadedFromPath = "LoadedFromPath";
    const CUlString path = mProperties ? mProperties->GetString(kLoadedFromPath) : CUlString();
    if (path.IsEmpty() || mGrading->GetKeyCount() != 1 || mGrading->GetKey(0).IsHostColorGrading())
        return false;

    // A copy, because the next line overwrites the key it is taken from.
    const CUlGradingParamStorage preset(mGrading->GetKey(0));
    mGrading->EditKey(0).Assign(*BuildDefaultGrading(mVersion));
    InvalidateParameterMap();
    ApplyLook(&preset, ExtractFileName(path));
    if (CUlShaderParamStorage* slot = EditParameterLayer(kParamPreset))
        slot->UpdateText(ValueName::kPreset, path);
    // Without the property a second call returns false and does not wrap the finished grading once
    // more.
    mProperties->Remove(kLoadedFromPath);
    return true;
}

std::unique_ptr<CGrading> CGrading::CreateWithPreset(const CUlRunTimeTypeInfo& preset,
                                                     const CUlString& title)
{
    auto look = Create(kCurrentVersion, BuildDefaultGrading(kCurrentVersion));
    look->ApplyLook(&preset, title);
    return look;
}

std::unique_ptr<CGrading> CGrading::CreateFromLut(const void* bytes, size_t count,
                                                  const CUlString& name, std::string* why)
{
    auto lut = std::make_unique<CUl3DLUT>();
    if (!ParseLutFile(*lut, bytes, count, false, ELutKind::Any, true, why))
        return nullptr;
    lut->SetName(name.IsEmpty() ? "LUT: " + lut->GetHashText() : name);
    auto look = Create(kCurrentVersion, BuildDefaultGrading(kCurrentVersion));
    look->ApplyLut(std::move(lut));
    return look;
}

std::optional<size_t> CGrading::MeasureLookXmlOfCube(uint32_t size)
{
    // ApplyLut does not store a table that is already known, and then the digits subtracted below
    // would not be in the measured document.
    if (size < CUl3DLUT::kMinSize || size > CUl3DLUT::kMaxSize3D || HasKnownLuts())
        return std::nullopt;
    // The document of a cube of the fewest points differs from that of `size` points only in the
    // table's hexadecimal, two digits to a byte, and in the digits of the size.
    constexpr uint32_t kStandIn = CUl3DLUT::kMinSize;
    const auto tableDigits = [](uint64_t points) {
        return 2 * points * points * points * sizeof(CUl3DLUT::Rgba);
    };
    const auto sizeDigits = [](uint32_t points) {
        return CUlString::FromUInt(points).View().size();
    };
    const std::vector<float> zeros(size_t{kStandIn} * kStandIn * kStandIn * 3);
    auto lut = std::make_unique<CUl3DLUT>();
    if (!lut->Resize(kStandIn, true) || !lut->SetEntries(zeros.data()))
        return std::nullopt;
    // The same form of name that CreateFromLut gives a nameless table; a table with a name of its
    // own can make the document longer or shorter than measured.
    lut->SetName("LUT: " + lut->GetHashText());
    auto look = Create(kCurrentVersion, BuildDefaultGrading(kCurrentVersion));
    look->ApplyLut(std::move(lut));
    const size_t standIn = look->TakeLookXml().View().size();
    return standIn - tableDigits(kStandIn) - sizeDigits(kStandIn) + tableDigits(size) +
           sizeDigits(size);
}

std::unique_ptr<CGrading> CGrading::CreateFromCdl(const CUlString& textOrPath, std::string* why)
{
    const auto layer = ReadCdl(textOrPath, why);
    return layer ? CreateWithPreset(*layer) : nullptr;
}

std::unique_ptr<CGrading> CGrading::CreateFromLookText(const CUlString& text, const CUlString& path,
                                                       bool* complete, std::string* why)
{
    const auto key = MakeSharedRef<CUlGradingParamStorage>();
    std::unique_ptr<CUlError> error;
    if (uint32_t lutSize = 0; !key->ReadLookText(text, lutSize, false, &error)) {
        if (why)
            *why = "a look file, " +
                   (error ? DescribeXMLError(*error) : std::string("it cannot be read"));
        return nullptr;
    }
    // A stack that is a whole host grading becomes the look itself; any other goes into the preset
    // group of a default one. `complete` tells the two apart and is not written when reading
    // fails.
    if (complete)
        *complete = key->IsHostColorGrading();
    return key->IsHostColorGrading() ? Create(kCurrentVersion, key)
                                     : CreateWithPreset(*key, ExtractFileName(path));
}

} // namespace Kestrine
