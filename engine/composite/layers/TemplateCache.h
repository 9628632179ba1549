// Shader templates parsed once for the whole process and shared by both renderers, and the part of
// building a layer from one that does not depend on the renderer.
#pragma once

#include "engine/script/templates/CUlSimpleTemplateParser.h"

#include <array>
#include <memory>

namespace Kestrine {

class CUlGradingParamStorage;
class CUlShaderParamStorage;

using SCachedTemplate = CUlSimpleTemplateParser::SCachedTemplate;

/// The template of a shader, parsed on first use. Names ignore case. Throws SRenderError 13 when
/// the catalogue has no such template, or its file cannot be read, and std::bad_alloc when memory
/// ran short while it was parsed. `renderId` goes into the template's "__AlgorithmVersion".
const SCachedTemplate& FindCachedTemplate(const CUlString& shaderName, uint32_t renderId);

/// One shader layer of a grading as a renderer runs it, before the renderer binds its textures.
struct SLayerDefinition
{
    static constexpr uint32_t kMaxPasses = 5;

    const CUlShaderParamStorage* shader = nullptr;
    CUlString shaderName;
    uint32_t shaderIndex = 0;
    uint32_t maskId = 0;
    uint32_t vectorMaskId = 0;
    float opacity = 1;
    uint32_t passCount = 0;
    std::array<CUlString, kMaxPasses> passes;
    double minPixelSize = 0;
    /// Null for a layer that runs nothing: a group marker or an empty slot.
    std::unique_ptr<CUlScriptParser> script;
    CUlSimpleTemplateParser::LookupTableIndex lookupTables;
    const SCachedTemplate* cachedTemplate = nullptr;
};

/// A layer with the template's script evaluated against the shader's parameters, its pass names
/// and its lookup tables. Names beginning with "__" make empty layers. Throws SRenderError 13.
SLayerDefinition DefineLayer(const CUlGradingParamStorage& grading, uint32_t shaderIndex,
                             double pixelSize, uint32_t renderId);

/// Splits at ',' and ';', trims, skips empty names and keeps the first five.
uint32_t SplitPasses(const CUlString& list,
                     std::array<CUlString, SLayerDefinition::kMaxPasses>& out);

} // namespace Kestrine
