/*
 * Builds layer definitions from shader templates that are parsed once and shared. DefineLayer
 * looks the template up by name, copies its script and lookup tables, and puts the shader's values
 * into the copies. It then runs the script, and only after that settles the passes and updates the
 * tables, since both use the results. Cached templates are handed out as const references and are
 * not changed once stored.
 */
#include "engine/composite/layers/TemplateCache.h"

#include "engine/composite/program/IUlCompositingEngine.h"
#include "engine/foundation/files/Paths.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/script/catalogue/CUlShaderManager.h"
#include "platform/core/AllocationFailures.h"

#include <mutex>

namespace Kestrine {
namespace {

/// The colour-space shader has no file: its template is part of the engine.
constexpr const char* kColorSpaceTemplate =
    "<texturelist name=\"MatrixLUT\" unit=6 extern=1 default=\"\">\n"
    "<texturelist name=\"BaseLUT\" unit=3 extern=1 default=\"\">\n"
    "<extern name=\"InputCurve\" default=0>\n"
    "<extern name=\"BlackLevel\" default=\"0,0,0,0\">\n"
    "<extern name=\"Exposure\" default=\"1,1,1,1\">\n"
    "<extern name=\"matrixR\" default=\"1,0,0,0\">\n"
    "<extern name=\"matrixG\" default=\"0,1,0,0\">\n"
    "<extern name=\"matrixB\" default=\"0,0,1,0\">\n"
    "<ULVARAScript>\n"
    "BlackLevel.x = BlackLevel.x * Exposure.x;\n"
    "BlackLevel.y = BlackLevel.y * Exposure.y;\n"
    "BlackLevel.z = BlackLevel.z * Exposure.z;\n"
    "</ULVARAScript>\n";

// The mutex guards the index, not the templates in it, which are read without a lock.
struct STemplateCache
{
    std::mutex mutex;
    CUlDeletingIndex<SCachedTemplate> templates;
};

/// Made on first use; a function-local static is safe when two threads come at once.
STemplateCache& GetTemplateCache()
{
    static STemplateCache cache;
    return cache;
}

std::unique_ptr<SCachedTemplate> ParseTemplate(const CUlString& shaderName, uint32_t renderId)
{
    auto parsed = std::make_unique<SCachedTemplate>();
    // The shader's own name stands as the pass list unless parsing puts another in its place.
    parsed->passes = shaderName;
    // Placeholder values, defined before the text is parsed. DefineLayer sets both variables again
    // in each layer's copy, which matters because the cache key is the name alone.
    parsed->script.DefineVariable("__PixelSize", nullptr, 1.0);
    parsed->script.DefineVariable("__AlgorithmVersion", nullptr, renderId);
    CUlString text;
    if (shaderName.EqualsNoCase("ULVARA.ColorSpace")) {
        text = kColorSpaceTemplate;
    } else {
        CUlShaderTemplate* file = CUlShaderManager::GetInstance({}).FindTemplate(shaderName);
        if (file)
            text = file->GetText();
        // A template that cannot be read would run with none of its uniforms.
        if (!file || text.IsEmpty())
            throw SRenderError{IUlCompositingEngine::kTemplateMissing};
        parsed->folder = ExtractFolder(file->GetPath());
    }
    CUlShaderParamStorage parameters;
    CUlSimpleTemplateParser().Parse(text, &parameters, &parsed->textures, &parsed->lookupTables,
                                    &parsed->script, &parsed->passes, &parsed->minPixelSize);
    return parsed;
}

} // namespace

const SCachedTemplate& FindCachedTemplate(const CUlString& shaderName, uint32_t renderId)
{
    STemplateCache& cache = GetTemplateCache();
    {
        const std::lock_guard lock(cache.mutex);
        if (const SCachedTemplate* found = cache.templates.Find(shaderName))
            return *found;
    }
    // The cache keeps a template for the process, and one parsed short of memory may lack a
    // texture or its script: that one is not kept, and the next layer parses it again.
    const vodurav::utility::AllocationWatch memory;
    // Parsing runs outside the lock, so a slow template doesn't hold up other threads. Two threads
    // may therefore parse the same one; the second look below keeps the first stored, and the
    // other copy is freed on return.
    auto parsed = ParseTemplate(shaderName, renderId);
    if (memory.SawFailure())
        throw std::bad_alloc();
    const std::lock_guard lock(cache.mutex);
    if (const SCachedTemplate* found = cache.templates.Find(shaderName))
        return *found;
    // The pointer is released only after the index has accepted it. Until then the unique_ptr
    // still frees it if this throws.
    if (!cache.templates.Set(shaderName, parsed.get()))
        throw SRenderError{IUlCompositingEngine::kOperatorPassFailed};
    return *parsed.release();
}

uint32_t SplitPasses(const CUlString& list,
                     std::array<CUlString, SLayerDefinition::kMaxPasses>& out)
{
    uint32_t count = 0;
    CUlString rest = list, token;
    // "A, ;B" gives two passes, A and B, as blank entries take no place. Passes beyond the array's
    // size are dropped.
    while (count < out.size() && rest.ExtractToken(",;", token)) {
        token.Trim("\n\t \r");
        if (!token.IsEmpty())
            out[count++] = token;
    }
    return count;
}

SLayerDefinition DefineLayer(const CUlGradingParamStorage& grading, uint32_t shaderIndex,
                             double pixelSize, uint32_t renderId)
{
    SLayerDefinition layer;
    layer.shaderIndex = shaderIndex;
    const CUlShaderParamStorage* shader = grading.GetShader(shaderIndex);
    if (!shader)
        return layer;
    layer.shader = shader;
    layer.maskId = shader->GetMaskIndex();
    layer.vectorMaskId = shader->GetVectorMask();
    layer.opacity = shader->GetOpacity();
    layer.shaderName = shader->GetShaderName();
    // Names such as "__GroupBegin" are markers and have no template. Their layers carry mask and
    // opacity but no script or cachedTemplate, so check before using either.
    if (layer.shaderName.StartsWith("__", true))
        return layer;

    const SCachedTemplate& cached = FindCachedTemplate(layer.shaderName, renderId);
    layer.cachedTemplate = &cached;
    CUlString passes = cached.passes;
    // A copy, because the variables set below belong to this layer alone while the template is
    // shared.
    layer.script = std::make_unique<CUlScriptParser>(cached.script);
    layer.minPixelSize = cached.minPixelSize;
    for (const auto& entry : cached.lookupTables)
        layer.lookupTables.Set(entry.name, new CUlShaderLookupTable(*entry.item));

    CUlScriptParser& script = *layer.script;
    script.SetVariable("__PixelSize", pixelSize);
    script.SetVariable("__AlgorithmVersion", renderId);
    // Values named after a texture are skipped: they hold the text of a LUT source, which
    // BindTemplateTextures reads from the shader.
    for (uint32_t i = 0; i < shader->GetValueCount(); ++i) {
        const CUlValue* value = shader->GetValueAt(i);
        if (value && !cached.textures.Find(value->GetName()))
            script.SetVariable(value->GetName(), value->GetDouble(0.0));
    }
    script.Execute();
    // A conditional pass list is settled with the variables as the script left them, so this has
    // to follow Execute.
    if (passes.Contains('?'))
        passes = EvaluateConditionalText(passes, &script);
    layer.passCount = SplitPasses(passes, layer.passes);
    for (const auto& entry : layer.lookupTables)
        entry.item->Update(&script, shader, entry.name);
    return layer;
}

} // namespace Kestrine
