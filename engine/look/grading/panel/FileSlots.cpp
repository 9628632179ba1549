// The two parameters that name a file: the LUT slot and the preset.
#include "engine/look/grading/CGrading.h"

#include "engine/foundation/files/Paths.h"
#include "engine/look/grading/xml/Cdl.h"

namespace Kestrine {
namespace {

// An empty path matches a slot without a file, be it stored as empty text or as "*". Otherwise,
// without `compareFullPath`, only the file names count: "a/Warm.cube" then holds "b/Warm.cube".
bool HoldsFile(const CUlString& stored, const CUlString& path, bool compareFullPath)
{
    if (path.IsEmpty())
        return stored.IsEmpty() || stored == kNoFileChosen;
    const auto part = [&](const CUlString& text) {
        return compareFullPath ? text : ExtractFileName(text);
    };
    return !stored.IsEmpty() && part(stored).Compare(part(path), CUlString::ECompare::Path) == 0;
}

// A missing slot or a missing value counts as embedded, so only a stored value that reads as false
// makes a file be left out.
bool IsEmbedded(const CUlShaderParamStorage* slot)
{
    const CUlValue* embed = slot ? slot->FindValue(ValueName::kEmbed) : nullptr;
    return !embed || embed->GetBool(true);
}

} // namespace

bool CGrading::SetParameterText(int32_t index, const CUlString& text, bool compareFullPath)
{
    if (GetParameterKind(index) != EParameterKind::File)
        return false;
    // Before the look changes: the text may be one of its own.
    CUlString path = text;
    // For "noembed:Warm.cube" the prefix is cut off, `path` becomes "Warm.cube" and `embed` false.
    const bool embed = !path.RemovePrefix("noembed:", false);

    EnsureHostColorGroup();
    const CUlShaderParamStorage* before = FindParameterLayer(index);
    if (!before)
        return false;
    const CUlString& name = GradingParamName(index);
    // When the slot already holds the file, nothing is loaded again and only the embed flag is
    // renewed. Compared by name alone, a path from another folder thus leaves the stored one in
    // place.
    const bool stays = HoldsFile(before->FindText(name), path, compareFullPath);
    // A failed load returns before the path is stored, so the slot goes on naming its former file.
    if (!stays && !(index == kParamLut ? LoadLutSlot(path) : LoadPresetSlot(path)))
        return false;

    // Looked up again for writing, since the loaders have worked on the grading since `before` was
    // found.
    CUlShaderParamStorage* slot = EditParameterLayer(index);
    if (!slot)
        return false;
    if (!stays || !slot->FindValue(name))
        slot->UpdateText(name, path);
    slot->UpdateText(ValueName::kEmbed, CUlString::FromBool(embed));
    // The path and the flag went into the first key only; the other keys get them with the copied
    // group.
    PropagateFirstGroup();
    return true;
}

/// A LUT file is only named here; the renderer and SyncLuts read it.
bool CGrading::LoadLutSlot(const CUlString& path)
{
    // The caller must have made sure that the slot's layer exists, as SetParameterText does.
    CUlShaderParamStorage& slot = *EditParameterLayer(kParamLut);
    // The slot may have held a colour correction until now, so its shader name is put back and the
    // correction's values are taken out.
    if (!IsCdlPath(path)) {
        slot.SetShaderName(ShaderName::kLut);
        slot.RemoveValues("slope*;offset*;power*;saturation");
        return true;
    }
    const auto correction = ReadCdl(path);
    // The path and embed flag must be written after this, as SetParameterText does, so that they
    // land on the data taken over here. A failed read leaves the slot untouched.
    if (correction)
        slot.ShareData(*correction);
    return correction != nullptr;
}

bool CGrading::LoadPresetSlot(const CUlString& path)
{
    if (path.IsEmpty()) {
        ApplyLook(nullptr);
    } else if (path.EndsWith(".look", false)) {
        CUlString text;
        // Read into a stack of its own, so a file that cannot be read leaves the grading as it
        // was.
        CUlGradingParamStorage preset;
        uint32_t lutSize = 0;
        if (!text.LoadFromFile(path, true) || !preset.ReadLookText(text, lutSize, false))
            return false;
        preset.RemoveInternalValues();
        CUlString title;
        SplitPath(path, nullptr, nullptr, &title, nullptr);
        ApplyLook(&preset, title);
    } else if (IsCdlPath(path)) {
        const auto correction = ReadCdl(path);
        if (!correction)
            return false;
        ApplyLook(correction.get());
    } else {
        auto lut = std::make_unique<CUl3DLUT>();
        if (!lut->LoadFromFile(path))
            return false;
        ApplyLut(std::move(lut));
    }
    return true;
}

void CGrading::DropUnembeddedFiles()
{
    // Both flags are read before anything is changed. A missing layer counts as embedded, so the
    // edits below run only for slots that exist.
    const bool dropsLut = !IsEmbedded(FindParameterLayer(kParamLut));
    const bool dropsPreset = !IsEmbedded(FindParameterLayer(kParamPreset));
    if (dropsLut) {
        CUlShaderParamStorage& slot = *EditParameterLayer(kParamLut);
        slot.ResetData();
        // A slot that held a colour correction may carry another shader name, so the plain one is
        // put back.
        slot.SetShaderName(ShaderName::kLut);
    }
    if (dropsPreset) {
        EditParameterLayer(kParamPreset)->UpdateText(ValueName::kPreset, {});
        ApplyLook(nullptr);
    }
    if (dropsLut || dropsPreset)
        PropagateFirstGroup();
}

} // namespace Kestrine
