/*
 * Builds a CPU layer from its evaluated definition and answers what a pass asks about it. Texture
 * binding goes out through the engine unit by unit, and a failure there is noted in the layer
 * instead of stopping its construction.
 */
#include "engine/cpu/engine/CUlCPULayer.h"

#include "engine/composite/layers/LayerTextures.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/look/program/IUlCompDataProvider.h"
#include "engine/settings/global/CUlGlobalSettings.h"

namespace Kestrine {

using Layer = CUlCPUCompositingEngine::COperator::CLayer;

Layer::CLayer(CUlCPUCompositingEngine& engine, const CUlGradingParamStorage& grading,
              uint32_t shaderIndex, double pixelSize)
    : CUlCompositeLayer(DefineLayer(grading, shaderIndex, pixelSize, engine.GetRenderId()))
{
    // Without a cached template nothing is bound, and mLacksTexture stays false.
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
    // An empty span forces maskMode to 0 even when a vector mask id is passed. The script goes in
    // as a raw pointer, so the layer has to outlive the run.
    return {.variables = mDefinition.script.get(),
            .opacity = mDefinition.opacity,
            .mask = coverage,
            .alphaMode = mDefinition.maskId,
            .maskMode = coverage.empty() ? 0 : vectorMaskId};
}

void Layer::BindTextures(CUlCPUCompositingEngine& engine)
{
    const bool allBound =
        BindTemplateTextures(mDefinition, mTextures, engine.GetProvider(),
                             [&](uint32_t unit, uint32_t target, const CUlString& path) {
                                 return engine.BindLayerTexture(*this, unit, target, path);
                             });
    mLacksTexture = !allBound;
    if (mLacksTexture)
        engine.SetErrorDetail(1);
}

} // namespace Kestrine
