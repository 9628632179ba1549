// One shader layer of a grading operator on a GPU: the template's evaluated script, passes and
// lookup tables, and the LUT textures of its units.
#pragma once

#include "engine/composite/layers/CUlCompositeLayer.h"
#include "engine/gpu/engine/DIvOROreveredevoDiduzi.h"

namespace Kestrine {

template <>
class DIvOROreveredevoDiduzi::COperator::CLayer : public CUlCompositeLayer<DIdARAvivivi>
{
public:
    /// Throws SRenderError 13 when the shader's template is missing. A texture that cannot be had
    /// makes the layer show that it is bad.
    CLayer(DIvOROreveredevoDiduzi& engine, const IUlCompDataProvider* provider,
           const CUlGradingParamStorage& grading, uint32_t shaderIndex, double pixelSize);

private:
    void BindTextures(DIvOROreveredevoDiduzi& engine, const IUlCompDataProvider* provider);
};

} // namespace Kestrine
