#include "engine/gpu/engine/CUlGPULayer.h"

#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/look/program/IUlCompDataProvider.h"
#include "engine/settings/global/CUlGlobalSettings.h"

namespace Kestrine {

using Layer = CUlGPUCompositingEngine::COperator::CLayer;

Layer::CLayer(CUlGPUCompositingEngine& engine, const IUlCompDataProvider* provider,
              const CUlGradingParamStorage& grading, uint32_t shaderIndex, double pixelSize)
    : mDefinition(DefineLayer(grading, shaderIndex, pixelSize, engine.GetAlgorithmVersion()))
{
    if (mDefinition.cachedTemplate)
        BindTextures(engine, provider);
}

void Layer::BindTextures(CUlGPUCompositingEngine& engine, const IUlCompDataProvider* provider)
{
    const SCachedTemplate& cached = *mDefinition.cachedTemplate;
    for (const auto& entry : cached.textures) {
        const CUlSimpleTemplateParser::STexture& texture = *entry.item;
        if (texture.unit < 1 || texture.unit > kTextureSlots)
            continue;
        CUlSharedRef<CUlGPUTexture>& slot = mTextures[texture.unit - 1];
        CUlString source = texture.value;
        if (const CUlValue* value = mDefinition.shader->FindValue(entry.name))
            source = value->GetString();
        if (source.IsEmpty() || source.View() == "*") {
            slot = nullptr;
            continue;
        }
        if (const CUl3DLUT* lut = provider ? provider->GetLut(source) : nullptr) {
            slot = MakeSharedRef<CUlGPUTexture>(*lut);
            continue;
        }
        CUlString path;
        CUlGlobalSettings::Instance().FindLUTFile(path, source, cached.folder);
        if (slot && slot->GetLutName().Compare(path, CUlString::ECompare::Path) == 0)
            continue;
        if (!engine.BindLayerTexture(*this, texture.unit, texture.target, path)) {
            mDefinition.passes[0] = "ULVARA.BadTexture";
            mDefinition.passes[1] = {};
        }
    }
}

} // namespace Kestrine
