// A grading operator on the CPU: its layers built from the grading's shaders, with groups, and run
// one after the other through the shader machine.
#include "engine/cpu/engine/CUlCPULayer.h"
#include "engine/cpu/engine/FrameViews.h"
#include "engine/cpu/engine/LutBinding.h"
#include "engine/cpu/machine/RunCPUShaderProgram.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/look/lut/CUl3DLUT.h"

namespace Kestrine {
namespace {

using Engine = CUlCPUCompositingEngine;
using Layer = Engine::COperator::CLayer;

/// Below this a group is not drawn at all; from the upper one on it needs no blend.
constexpr float kGroupHidden = 0.001f, kGroupOpaque = 0.999f;

SFrameBufferFormat WorkFormat(uint32_t width)
{
    SFrameBufferFormat format(PixelType::RGBA, SamplePrecision::Float32, ChannelOrder::RGB, false,
                              false);
    format.AlignLineStride(width);
    return format;
}

/// What a grading type needs bound, and which of the layer's passes it runs.
struct SGradingType
{
    const char* name;
    bool needsTable2;
    bool firstPassOnly;
};

constexpr SGradingType kGradingTypes[] = {
    {"SecondaryPass1", true, false},
    {"ULVARA.Primary", true, true},
    {"ULVARA.SimplePrimary", false, true},
    {"ULVARA.ColorSpace", false, true},
    {"ULVARA.AutoColorMatch", false, true},
    {"ULVARA.StereoColorMatch", false, true},
    {"RiVodez.BasicCorrection", true, true},
    {"RiVodez.BasicCorrection2", true, true},
    {"RiVodez.LookAdjustments", true, true},
    {"RiVodez.ToneCurves", true, true},
    {"RiVodez.Wheels", true, true},
    {"fxTechnicolor(3strip)", false, false},
    {"PrimaryRGBCurves", true, true},
    {"HueSatCurve", true, true},
    {"Wheels", true, true},
};

/// Any other name runs all its passes and needs nothing.
constexpr SGradingType kDefaultType = {"", false, false};

const SGradingType& FindGradingType(const CUlString& firstPass)
{
    for (const SGradingType& type : kGradingTypes)
        if (firstPass.EqualsNoCase(type.name))
            return type;
    return kDefaultType;
}

bool HasTableOnUnit(const CUlSimpleTemplateParser::LookupTableIndex& tables, uint32_t unit)
{
    return std::ranges::any_of(
        tables, [unit](const auto& entry) { return entry.item->GetTextureUnit() == unit; });
}

} // namespace

bool Engine::BuildLayers(COperator& op, double scale)
{
    std::vector<uint32_t> groups; ///< the layer index of each open group's begin marker
    auto& layers = op.mLayers;
    const CUlGradingParamStorage& grading = *op.mGrading;
    for (uint32_t i = 0; i < grading.GetShaderCount(); ++i) {
        const CUlShaderParamStorage* shader = grading.GetShader(i);
        if (!shader)
            continue;
        const CUlString& name = shader->GetShaderName();
        if (name.EqualsNoCase("__GroupBegin")) {
            groups.push_back(uint32_t(layers.size()));
            layers.push_back(std::make_unique<Layer>(*this, grading, i, scale));
            continue;
        }
        if (name.EqualsNoCase("__GroupEnd")) {
            // A stray end marker has no group to close.
            if (groups.empty())
                continue;
            const size_t begin = groups.back();
            groups.pop_back();
            if (begin + 1 == layers.size()) {
                layers.pop_back();
            } else if (shader->IsVisible() && shader->GetOpacity() > kGroupHidden) {
                if (shader->GetOpacity() < kGroupOpaque)
                    layers.push_back(std::make_unique<Layer>(*this, grading, i, scale));
                else
                    layers.erase(layers.begin() + std::ptrdiff_t(begin));
            } else {
                layers.resize(begin);
            }
            continue;
        }
        if (!shader->IsBypassed(false))
            layers.push_back(std::make_unique<Layer>(*this, grading, i, scale));
    }
    return true;
}

bool Engine::RunLayers(COperator& op, double amount, OperandStack& stack)
{
    (void)amount;
    COperandInstance& top = stack.back();
    const CUlFrameBuffer* input = top.operand ? top.operand->GetFrame() : nullptr;
    if (!input)
        return false;
    std::unique_ptr<CUlComplexFrameBuffer> wrapper;
    const CUlComplexFrameBuffer* source = AsComplex(*input, wrapper);
    if (!source)
        return false;

    COperandInstance result;
    CUlComplexFrameBuffer* output = nullptr;
    if (!wrapper && top.IsExclusive() && top.operand->GetOwnFrame()) {
        result = top;
        output = top.operand->GetOwnFrame();
    } else {
        auto frame = CUlComplexFrameBuffer::Create(source->GetWidth(), source->GetHeight(),
                                                   WorkFormat(source->GetWidth()));
        if (!frame)
            return false;
        output = frame.get();
        result.operand = MakeSharedRef<COperand>(std::shared_ptr(std::move(frame)));
    }

    const CUlComplexFrameBuffer* current = source;
    std::vector<std::unique_ptr<CUlComplexFrameBuffer>> groupFrames;
    const bool readoutHere = mReadoutGrading == op.mGrading;
    for (size_t i = 0; i < op.mLayers.size(); ++i) {
        Layer& layer = *op.mLayers[i];
        const SLayerDefinition& definition = layer.mDefinition;
        if (definition.shaderName.StartsWith("__", true)) {
            if (layer.IsGroupBegin()) {
                auto saved = std::make_unique<CUlComplexFrameBuffer>(*current);
                groupFrames.push_back(std::move(saved));
                continue;
            }
            if (!layer.IsGroupEnd() || groupFrames.empty())
                return false;
            const auto before = std::move(groupFrames.back());
            groupFrames.pop_back();
            const uint32_t width = output->GetWidth();
            std::vector<float> after(size_t(width) * 4), blended(size_t(width) * 4);
            for (uint32_t y = 0; y < output->GetHeight(); ++y) {
                current->ReadPixels(y, 0, width, after.data());
                before->ReadPixels(y, 0, width, blended.data());
                for (size_t k = 0; k < blended.size(); ++k)
                    blended[k] += (after[k] - blended[k]) * definition.opacity;
                output->WritePixels(y, 0, width, blended.data());
            }
            current = output;
            continue;
        }
        if (definition.passCount > 0) {
            const uint32_t width = output->GetWidth(), height = output->GetHeight();
            std::span<const float> coverage;
            if (definition.vectorMaskId != 0 && definition.shader->GetShadingMask()) {
                // Without its coverage the layer would change the whole picture.
                const float* plane = GetMaskBuffer(layer, width, height);
                if (!plane)
                    return false;
                coverage = {plane, size_t(width) * height};
            }
            if (!RunGradingPass(layer, *output, *current, coverage))
                return false;
            current = output;
        }
        const bool lastBeforeTarget = i + 1 == op.mLayers.size() ||
                                      op.mLayers[i + 1]->mDefinition.shaderIndex >= mReadoutLayer;
        if (readoutHere && lastBeforeTarget)
            AnswerReadouts(*current);
    }
    if (current != output && !current->ConvertInto(*output))
        return false;
    stack.back() = std::move(result);
    return true;
}

bool Engine::RunGradingPass(Layer& layer, CUlComplexFrameBuffer& destination,
                            const CUlComplexFrameBuffer& source, std::span<const float> coverage)
{
    SLayerDefinition& definition = layer.mDefinition;
    CUlCPUShaderVM& vm = *layer.mVM;
    if (definition.passCount > 0 && definition.passes[0].EqualsNoCase("ULVARA.LUT.Adaptive"))
        return RunAdaptiveLut(layer, destination, source, coverage);
    const SGradingType& type = FindGradingType(definition.passes[0]);
    if (type.needsTable2 && !HasTableOnUnit(definition.lookupTables, 2))
        return false;
    for (const auto& entry : definition.lookupTables) {
        const CUlShaderLookupTable& table = *entry.item;
        if (table.GetAllocatedRows() == 0)
            continue;
        if (!vm.BindTexture(table.GetTextureUnit(), CUlShaderLookupTable::kWidth,
                            table.GetAllocatedRows(), 1, kTextureTarget2D, 4, table.GetData(),
                            false))
            return false;
    }
    for (uint32_t slot = 0; slot < Layer::kTextureSlots; ++slot) {
        const CUlCPUTexture* texture = layer.mTextures[slot].Get();
        if (texture && texture->GetSize() >= 2 && slot + 1 < CUlCPUShaderVM::kTextureUnitCount &&
            !BindLutTables(vm, slot + 1, *texture))
            return false;
    }
    // A bad texture empties the second pass and keeps the count: an empty name runs nothing.
    const uint32_t passCount = type.firstPassOnly ? 1 : definition.passCount;
    std::vector<CUlString> steps;
    for (uint32_t i = 0; i < passCount; ++i)
        if (!definition.passes[i].IsEmpty())
            steps.push_back(definition.passes[i]);
    CountPasses(passCount);
    SShaderRunOptions options{.variables = definition.script.get(),
                              .opacity = definition.opacity,
                              .mask = coverage,
                              .alphaMode = definition.maskId,
                              .maskMode = coverage.empty() ? 0 : definition.vectorMaskId};
    return RunCPUShaderProgram(vm, &destination, &source, steps, options);
}

bool Engine::RunAdaptiveLut(Layer& layer, CUlComplexFrameBuffer& destination,
                            const CUlComplexFrameBuffer& source, std::span<const float> coverage)
{
    const CUlCPUTexture* texture = layer.mTextures[0].Get();
    if (!texture || texture->GetSize() < 2)
        return &destination == &source || source.ConvertInto(destination);
    SLayerDefinition& definition = layer.mDefinition;
    DefineLutUniforms(*definition.script, *texture);
    if (!BindLutTables(*layer.mVM, 1, *texture))
        return false;
    CountPasses(1);
    SShaderRunOptions options{.variables = definition.script.get(),
                              .opacity = definition.opacity,
                              .mask = coverage,
                              .alphaMode = definition.maskId,
                              .maskMode = coverage.empty() ? 0 : definition.vectorMaskId};
    return RunCPUShaderProgram(*layer.mVM, &destination, &source, GetLutStepName(*texture),
                               options);
}

} // namespace Kestrine
