// How a layer gets the LUT textures that its template names, the same for both renderers: a LUT of
// the provider, the file it already holds, or a file loaded through its engine and shared there.
#pragma once

#include "engine/composite/layers/TemplateCache.h"
#include "engine/composite/textures/CUlLutTexture.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/look/program/IUlCompDataProvider.h"
#include "engine/settings/global/CUlGlobalSettings.h"

#include <array>

namespace Kestrine {

/// Slot u - 1 gets the texture of unit u. A source that is empty or "*" empties the slot. For a
/// file, `bindFile(unit, target, path)` loads it into the slot; when it answers false, the layer
/// shows that it is bad (its first pass "ULVARA.BadTexture", its second none) and so does the
/// result.
template <class Texture, size_t kSlots, class BindFile>
bool BindTemplateTextures(SLayerDefinition& definition,
                          std::array<CUlSharedRef<Texture>, kSlots>& slots,
                          const IUlCompDataProvider* provider, BindFile bindFile)
{
    const SCachedTemplate& cached = *definition.cachedTemplate;
    bool allBound = true;
    for (const auto& entry : cached.textures) {
        const CUlSimpleTemplateParser::STexture& texture = *entry.item;
        if (texture.unit < 1 || texture.unit > kSlots)
            continue;
        CUlSharedRef<Texture>& slot = slots[texture.unit - 1];
        CUlString source = texture.value;
        if (const CUlValue* value = definition.shader->FindValue(entry.name))
            source = value->GetString();
        if (source.IsEmpty() || source.View() == "*") {
            slot = nullptr;
            continue;
        }
        if (const CUl3DLUT* lut = provider ? provider->GetLut(source) : nullptr) {
            slot = MakeSharedRef<Texture>(*lut);
            continue;
        }
        CUlString path;
        CUlGlobalSettings::Instance().FindLUTFile(path, source, cached.folder);
        if (slot && slot->GetLutName().Compare(path, CUlString::ECompare::Path) == 0)
            continue;
        if (!bindFile(texture.unit, texture.target, path)) {
            definition.passes[0] = "ULVARA.BadTexture";
            definition.passes[1] = {};
            allBound = false;
        }
    }
    return allBound;
}

/// The engine's texture of that LUT file, shared, or a new one that joins `index`. Without a
/// target the cube is looked for first, then the table. Null for a LUT that does not load, or a
/// texture of that name with another target.
template <class Texture>
CUlSharedRef<Texture> ShareLutTexture(CUlLutTexture::Index& index, const CUlString& lutName,
                                      uint32_t target)
{
    CUlSharedRef<Texture> texture;
    const auto share = [&](uint32_t keyTarget) {
        CUlLutTexture* found = index.Find(MakeTextureKey(lutName, keyTarget));
        if (found)
            texture = CUlSharedRef<Texture>::Share(static_cast<Texture*>(found));
        return found;
    };
    if (target != kNoTextureTarget) {
        if (const CUlLutTexture* found = share(target); found && found->GetTarget() != target)
            return nullptr;
    } else if (!share(kTextureTarget3D)) {
        share(kTextureTarget1D);
    }
    if (!texture) {
        texture = MakeSharedRef<Texture>(index, lutName, target);
        if (texture->GetSize() == 0)
            return nullptr;
    }
    return texture;
}

} // namespace Kestrine
