// One shader layer of a grading operator on the CPU: the template's evaluated script, passes and
// lookup tables, the LUT textures of its units, and the shader VM that its passes run in.
#pragma once

#include "engine/composite/layers/CUlCompositeLayer.h"
#include "engine/composite/textures/CUlCPUTexture.h"
#include "engine/cpu/engine/CUlCPUCompositingEngine.h"
#include "engine/cpu/machine/CUlCPUShaderVM.h"

namespace Kestrine {

template <>
class CUlCPUCompositingEngine::COperator::CLayer : public CUlCompositeLayer<CUlCPUTexture>
{
public:
    /// Throws SRenderError 13 when the shader's template is missing. A texture that cannot be
    /// had makes the layer show that it is bad, and sets the engine's error detail.
    CLayer(CUlCPUCompositingEngine& engine, const CUlGradingParamStorage& grading,
           uint32_t shaderIndex, double pixelSize);

    /// One of its lookup tables is on this texture unit.
    bool HasTable(uint32_t unit) const;
    /// Its script, opacity and mask ids. Without a coverage plane nothing limits the run.
    SShaderRunOptions RunOptions(std::span<const float> coverage, uint32_t vectorMaskId) const;

    std::unique_ptr<CUlCPUShaderVM> mVM = std::make_unique<CUlCPUShaderVM>();
    /// The name of the mask whose coverage plane it last used. An edit may take the shader away
    /// before the layer is dropped, so the plane is found by this.
    std::string mMaskName;
    /// A LUT of one of its units could not be had: its first pass shows a checkerboard instead.
    bool mLacksTexture = false;

private:
    void BindTextures(CUlCPUCompositingEngine& engine);
};

} // namespace Kestrine
