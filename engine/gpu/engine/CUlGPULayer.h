// One shader layer of a grading operator on a GPU: the template's evaluated script, passes and
// lookup tables, and the LUT textures of its units.
#pragma once

#include "engine/composite/layers/TemplateCache.h"
#include "engine/gpu/engine/CUlGPUCompositingEngine.h"

namespace Kestrine {

template <>
class CUlGPUCompositingEngine::COperator::CLayer
{
public:
    static constexpr uint32_t kTextureSlots = CUlSimpleTemplateParser::kMaxTextureUnit;

    /// Throws SRenderError 13 when the shader's template is missing. A texture that cannot be had
    /// makes the layer show that it is bad.
    CLayer(CUlGPUCompositingEngine& engine, const IUlCompDataProvider* provider,
           const CUlGradingParamStorage& grading, uint32_t shaderIndex, double pixelSize);

    bool IsGroupBegin() const { return mDefinition.shaderName.EqualsNoCase("__GroupBegin"); }
    bool IsGroupEnd() const { return mDefinition.shaderName.EqualsNoCase("__GroupEnd"); }
    /// The texture of a unit counted from 1; null when it has none.
    CUlGPUTexture* GetTexture(uint32_t unit) const
    {
        return unit >= 1 && unit <= kTextureSlots ? mTextures[unit - 1].Get() : nullptr;
    }

    SLayerDefinition mDefinition;
    /// Slot i holds the texture of unit i + 1.
    std::array<CUlSharedRef<CUlGPUTexture>, kTextureSlots> mTextures;

private:
    void BindTextures(CUlGPUCompositingEngine& engine, const IUlCompDataProvider* provider);
};

} // namespace Kestrine
