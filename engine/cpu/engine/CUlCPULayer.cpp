#include "engine/cpu/engine/CUlCPULayer.h"

#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/look/program/IUlCompDataProvider.h"
#include "engine/settings/global/CUlGlobalSettings.h"

namespace Kestrine {

using Layer = CUlCPUCompositingEngine::COperator::CLayer;

Layer::CLayer(CUlCPUCompositingEngine& engine, const CUlGradingParamStorage& grading,
              uint32_t shaderIndex, double pixelSize)
    : mDefinition(DefineLayer(grading, shaderIndex, pixelSize, engine.GetRenderId()))
{
    if (mDefinition.cachedTemplate)
        BindTextures(engine);
}

bool Layer::HasTable(uint32_t unit) const
{
    return std::ranges::any_of(mDefinition.lookupTables, [unit](const auto& entry) {
        return entry.item->GetTextureUnit() == unit;
    });
}

SShaderRunOptions Layer::RunOptions(std::span<const float> coverage, uint32_t vectorMaskId) const
{
    return {.variables = mDefinition.script.get(),
            .opacity = mDefinition.opacity,
            .mask = coverage,
            .alphaMode = mDefinition.maskId,
            .maskMode = coverage.empty() ? 0 : vectorMaskId};
}

void Layer::BindTextures(CUlCPUCompositingEngine& engine)
{
    const SCachedTemplate& cached = *mDefinition.cachedTemplate;
    for (const auto& entry : cached.textures) {
        const CUlSimpleTemplateParser::STexture& texture = *entry.item;
        if (texture.unit < 1 || texture.unit > kTextureSlots)
            continue;
        CUlSharedRef<CUlCPUTexture>& slot = mTextures[texture.unit - 1];
        CUlString source = texture.value;
        if (const CUlValue* value = mDefinition.shader->FindValue(entry.name))
            source = value->GetString();
        if (source.IsEmpty() || source.View() == "*") {
            slot = nullptr;
            continue;
        }
        const IUlCompDataProvider* provider = engine.GetProvider();
        if (const CUl3DLUT* lut = provider ? provider->GetLut(source) : nullptr) {
            slot = MakeSharedRef<CUlCPUTexture>(*lut);
            continue;
        }
        CUlString path;
        CUlGlobalSettings::Instance().FindLUTFile(path, source, cached.folder);
        if (slot && slot->GetLutName().Compare(path, CUlString::ECompare::Path) == 0)
            continue;
        if (!engine.BindLayerTexture(*this, texture.unit, texture.target, path)) {
            engine.SetErrorDetail(1);
            mDefinition.passes[0] = "ULVARA.BadTexture";
            mDefinition.passes[1] = {};
        }
    }
}

} // namespace Kestrine
