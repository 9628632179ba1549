/*
 * Builds a GPU layer by evaluating a grading's shader into a definition, then has the engine load
 * the LUTs into its texture slots.
 */
#include "engine/gpu/engine/CUlGPULayer.h"

#include "engine/composite/layers/LayerTextures.h"

namespace Kestrine {

using Layer = DIvOROreveredevoDiduzi::COperator::CLayer;

Layer::CLayer(DIvOROreveredevoDiduzi& engine, const IUlCompDataProvider* provider,
              const CUlGradingParamStorage& grading, uint32_t shaderIndex, double pixelSize)
    : CUlCompositeLayer(DefineLayer(grading, shaderIndex, pixelSize, engine.GetAlgorithmVersion()))
{
    if (mDefinition.cachedTemplate)
        BindTextures(engine, provider);
}

void Layer::BindTextures(DIvOROreveredevoDiduzi& engine, const IUlCompDataProvider* provider)
{
    // The callback hands the engine this layer and returns whether the LUT was bound, so
    // BindTemplateTextures learns of failures.
    BindTemplateTextures(mDefinition, mTextures, provider,
                         [&](uint32_t unit, uint32_t target, const CUlString& path) {
                             return engine.BindLayerTexture(*this, unit, target, path);
                         });
}

} // namespace Kestrine
