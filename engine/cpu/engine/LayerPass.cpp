// A grading operator on the CPU: its layers built from the grading's shaders, with groups, and run
// one after the other through the shader machine.
#include "engine/composite/layers/LayerArrangement.h"
#include "engine/composite/layers/LayerLoop.h"
#include "engine/composite/layers/LayerPlan.h"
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

// The format of the frames that layers write into when the operand's own frame cannot be changed.
SFrameBufferFormat WorkFormat(uint32_t width)
{
    SFrameBufferFormat format(PixelType::RGBA, SamplePrecision::Float32, ChannelOrder::RGB, false,
                              false);
    format.AlignLineStride(width);
    return format;
}

/// Whether any byte of one frame's rows lies among the other's.
bool SharePixels(const CUlComplexFrameBuffer& a, const CUlComplexFrameBuffer& b)
{
    // Rows may be stored bottom up, so the lower address is picked from the first and last row.
    // The frame needs at least one row, which FindLayerForOutput checks before it asks.
    const auto span = [](const CUlComplexFrameBuffer& frame) {
        const uint8_t* first = frame.GetConstRows()[0];
        const uint8_t* last = frame.GetConstRows()[frame.GetHeight() - 1];
        return std::pair{std::min(first, last),
                         std::max(first, last) +
                             size_t(frame.GetWidth()) * frame.GetBytesPerPixel()};
    };
    const auto [aBegin, aEnd] = span(a);
    const auto [bBegin, bEnd] = span(b);
    // Half-open ranges meet when each begins before the other ends, so 0 to 100 and 100 to 200 do
    // not. std::less orders pointers into different buffers, which a plain < does not guarantee.
    return std::less<>()(aBegin, bEnd) && std::less<>()(bBegin, aEnd);
}

} // namespace

// A missing template shows up as the layer constructor's exception, not in the result, which is
// true whenever this returns.
bool Engine::BuildLayers(COperator& op, double scale)
{
    ArrangeLayers(*op.mGrading, op.mLayers, [&](uint32_t index) {
        return std::make_unique<Layer>(*this, *op.mGrading, index, scale);
    });
    return true;
}

// Replaces the stack's top entry with the graded picture. On failure the entry itself stays,
// though layers that ran in place may already have changed its pixels. The stack must not be
// empty.
bool Engine::RunLayers(COperator& op, double scale, OperandStack& stack)
{
    COperandInstance& top = stack.back();
    const CUlFrameBuffer* input = top.operand ? top.operand->GetFrame() : nullptr;
    if (!input)
        return false;
    std::unique_ptr<CUlComplexFrameBuffer> wrapper;
    const CUlComplexFrameBuffer* source = AsComplex(*input, wrapper);
    if (!source)
        return false;
    // Taking the lent frame clears the member, so a later operator does not find it unless it is
    // lent again.
    CUlComplexFrameBuffer* const lent = std::exchange(mLentOutput, nullptr);

    /// The current picture is the source until the first step writes. The layers write into the
    /// top entry's own frame where it may change in place, else into a new one, made when a layer
    /// first needs it; the last layer may write the lent output instead.
    struct SPass
    {
        Engine& engine;
        const COperandInstance& top;
        // Needs an entry that is exclusive and has a frame of its own. A source held in `wrapper`
        // rules it out, because the picture being read is then not the operand's own complex
        // frame.
        const bool inPlace;
        const CUlComplexFrameBuffer* current;
        CUlComplexFrameBuffer* lent;
        // Null unless a frame was lent and FindLayerForOutput found a layer that may write into
        // it.
        const Layer* lentTo;
        COperandInstance result{};
        CUlComplexFrameBuffer* work = nullptr;

        // Settles the output once and hands out the same frame afterwards, so from the second
        // write on a layer may read and write one frame. Null when a new frame cannot be made.
        CUlComplexFrameBuffer* Work()
        {
            if (work)
                return work;
            if (inPlace) {
                // Copying the entry keeps its other fields; a new frame starts from a default
                // entry with just the operand set.
                result = top;
                work = top.operand->GetOwnFrame();
                return work;
            }
            auto frame = CUlComplexFrameBuffer::Create(current->GetWidth(), current->GetHeight(),
                                                       WorkFormat(current->GetWidth()));
            if (!frame)
                return nullptr;
            // A plain pointer: the operand stored in `result` on the next step is what keeps the
            // frame alive.
            work = frame.get();
            result.operand = MakeSharedRef<COperand>(std::shared_ptr(std::move(frame)));
            return work;
        }

        std::unique_ptr<CUlComplexFrameBuffer> SaveGroup() const
        {
            // Read again only after the group's layers have run, so it has to keep the earlier
            // picture even when they write in place.
            return std::make_unique<CUlComplexFrameBuffer>(*current);
        }

        // Fades the whole group, alpha included, between the picture before it and the one after
        // it. With before 0.2, after 0.6 and an opacity of 0.25 the result is 0.3.
        bool BlendGroup(std::unique_ptr<CUlComplexFrameBuffer> before, float opacity)
        {
            CUlComplexFrameBuffer* output = Work();
            if (!output)
                return false;
            const uint32_t width = output->GetWidth();
            std::vector<float> after(size_t(width) * 4), blended(size_t(width) * 4);
            for (uint32_t y = 0; y < output->GetHeight(); ++y) {
                // Both rows are read before the write, because `output` is often the very frame
                // that `current` points to.
                current->ReadPixels(y, 0, width, after.data());
                before->ReadPixels(y, 0, width, blended.data());
                for (size_t k = 0; k < blended.size(); ++k)
                    blended[k] += (after[k] - blended[k]) * opacity;
                output->WritePixels(y, 0, width, blended.data());
            }
            current = output;
            return true;
        }

        bool RunLayer(Layer& layer)
        {
            // Asking for Work() only when this is not the lent layer avoids making a frame that
            // nobody would write to.
            CUlComplexFrameBuffer* output = &layer == lentTo ? lent : Work();
            if (!output)
                return false;
            const SLayerDefinition& definition = layer.mDefinition;
            const uint32_t width = output->GetWidth(), height = output->GetHeight();
            std::span<const float> coverage;
            if (definition.vectorMaskId != 0 && definition.shader->GetShadingMask()) {
                // Without its coverage the layer would change the whole picture.
                const float* plane = engine.GetMaskBuffer(layer, width, height);
                if (!plane)
                    return false;
                // One value per pixel, with no padding between rows.
                coverage = {plane, size_t(width) * height};
            }
            if (!engine.RunGradingPass(layer, *output, *current, coverage))
                return false;
            // Moves on only after success; the next layer then reads what this one wrote.
            current = output;
            return true;
        }

        void AnswerReadouts() const { engine.AnswerReadouts(*current); }
    } pass{*this,
           top,
           !wrapper && top.IsExclusive() && top.operand->GetOwnFrame(),
           source,
           lent,
           lent ? FindLayerForOutput(op, scale, *source, *lent, mReadoutGrading) : nullptr};
    // The loop decides which layers and groups run and calls back into `pass` for each step.
    if (!RunLayerLoop<Layer>(op.mLayers, scale, mReadoutGrading == op.mGrading, mReadoutLayer,
                             pass))
        return false;
    // Being chosen is not enough: the lent frame becomes the result only if the layer really wrote
    // it. Emptying `result` also lets go of any work frame that earlier layers used.
    if (pass.lentTo && pass.current == lent) {
        // The caller's frame, which the render only reads from now on.
        pass.result = {};
        pass.result.operand = MakeSharedRef<COperand>(static_cast<const CUlFrameBuffer*>(lent));
        stack.back() = std::move(pass.result);
        return true;
    }
    // If no layer wrote, `current` is still the source, and a newly made work frame must be filled
    // by conversion before it replaces the entry.
    CUlComplexFrameBuffer* const output = pass.Work();
    if (!output || (pass.current != output && !pass.current->ConvertInto(*output)))
        return false;
    stack.back() = std::move(pass.result);
    return true;
}

// Picks the layer that may write straight into the given frame: the last one that runs at this
// scale, or null when the frame or the layers rule it out. `outputApart` is the caller's word that
// the frame and the source do not overlap, and it skips that check.
const Layer* Engine::FindLayerForOutput(const COperator& op, double scale,
                                        const CUlComplexFrameBuffer& source,
                                        const CUlComplexFrameBuffer& frame,
                                        const CUlGradingParamStorage* readoutGrading,
                                        bool outputApart)
{
    // The frame must match the source's size and hold native float RGBA, as nothing converts the
    // last layer's output. A grading under readout is refused as well.
    const SFrameBufferFormat& format = frame.GetFormat();
    if (frame.GetWidth() != source.GetWidth() || frame.GetHeight() != source.GetHeight() ||
        format.type != PixelType::RGBA || format.precision != SamplePrecision::Float32 ||
        format.bigEndian || frame.GetHeight() == 0 || !source.GetConstData() ||
        readoutGrading == op.mGrading)
        return nullptr;
    // A frame overlapping the source could be written over before those pixels are read.
    if (!outputApart && (!frame.GetConstData() || SharePixels(frame, source)))
        return nullptr;
    // A group's blend reads the picture from before the group, which a layer inside it would have
    // written over.
    const Layer* last = nullptr;
    for (const std::unique_ptr<Layer>& layer : op.mLayers) {
        // Tested before the scale, so such a layer refuses the frame even if it would not run.
        if (layer->mDefinition.shaderName.StartsWith("__", true))
            return nullptr;
        // Of three layers where the third does not run at this scale, the second is the answer;
        // choosing the third would leave the frame unwritten.
        if (RunsAtScale(layer->mDefinition, scale))
            last = layer.get();
    }
    return last;
}

bool Engine::BindLookupTables(Layer& layer)
{
    for (const auto& entry : layer.mDefinition.lookupTables) {
        const CUlShaderLookupTable& table = *entry.item;
        // An empty table is left unbound and does not count as a failure.
        if (table.GetAllocatedRows() == 0)
            continue;
        if (!layer.mVM->BindTexture(table.GetTextureUnit(), CUlShaderLookupTable::kWidth,
                                    table.GetAllocatedRows(), 1, kTextureTarget2D, 4,
                                    table.GetData(), false))
            return false;
    }
    return true;
}

bool Engine::BindLayerTextures(Layer& layer, EGradingType type)
{
    CUlCPUShaderVM& vm = *layer.mVM;
    CUlScriptParser& script = *layer.mDefinition.script;
    // Units count from 1 and slots from 0, so unit 6 is slot 5. Unit 0 must not be passed: it
    // would wrap.
    const auto texture = [&](uint32_t unit) { return layer.mTextures[unit - 1].Get(); };
    if (type == EGradingType::ColorSpace) {
        // The matrix texture first: its cube may take unit 7, the base texture's units 3 and 4.
        for (const uint32_t unit : {6u, 3u}) {
            // A texture that is absent or smaller than 2 is passed over; only a failed bind ends
            // in false.
            if (const CUlCPUTexture* t = texture(unit); t && t->GetSize() >= 2) {
                DefineLutUniforms(script, *t, unit);
                if (!BindLutTables(vm, unit, *t))
                    return false;
            }
        }
        return true;
    }
    if (type == EGradingType::Technicolor) {
        const CUlCPUTexture* t = texture(2);
        // A missing texture counts as size 0, so the test below returns true before `t` is used.
        const uint32_t size = t ? t->GetSize() : 0;
        return size < 2 ||
               vm.BindTexture(2, size, size, size, kTextureTarget3D, 4, t->GetTable(), false);
    }
    // The other types bind each usable slot to the unit one above it, leaving out slots beyond the
    // VM's units.
    for (uint32_t slot = 0; slot < Layer::kTextureSlots; ++slot) {
        const CUlCPUTexture* t = layer.mTextures[slot].Get();
        if (t && t->GetSize() >= 2 && slot + 1 < CUlCPUShaderVM::kTextureUnitCount &&
            !BindLutTables(vm, slot + 1, *t))
            return false;
    }
    return true;
}

SLayerPlan Engine::PlanLayerRun(const Layer& layer)
{
    // Indexed by unit, hence the extra element; entry 0 stays absent. The size test matches the
    // one in BindLayerTextures, so the plan does not count on a texture that is not bound.
    std::array<SPlannedTexture, Layer::kTextureSlots + 1> textures{};
    for (uint32_t slot = 0; slot < Layer::kTextureSlots; ++slot)
        if (const CUlCPUTexture* t = layer.mTextures[slot].Get(); t && t->GetSize() >= 2)
            textures[slot + 1] = {.present = true,
                                  .is3D = t->GetTarget() == kTextureTarget3D,
                                  .hasShaper = t->GetSubLut() != nullptr};
    const SLayerDefinition& definition = layer.mDefinition;
    return PlanLayer(definition.passes[0], *definition.script, definition.shader, textures);
}

// Runs one layer from source to destination, which may be the same frame. The plan is made first
// because secondary and adaptive layers leave for their own routines before any binding here.
bool Engine::RunGradingPass(Layer& layer, CUlComplexFrameBuffer& destination,
                            const CUlComplexFrameBuffer& source, std::span<const float> coverage)
{
    SLayerDefinition& definition = layer.mDefinition;
    // Every render that shows the checkerboard says so, not only the one that built the layer.
    if (layer.mLacksTexture)
        SetErrorDetail(1);
    const SLayerPlan plan = PlanLayerRun(layer);
    if (plan.steps == ELayerSteps::Secondary)
        return RunSecondaryLayer(layer, plan, destination, source, coverage);
    if (plan.type == EGradingType::AdaptiveLut)
        return RunAdaptiveLut(layer, plan, destination, source, coverage);
    // The plan relies on a table at unit 2, so the pass fails here instead of running without it.
    if (plan.needsTable2 && !layer.HasTable(2))
        return false;
    if (!BindLookupTables(layer) || !BindLayerTextures(layer, plan.type))
        return false;
    // A bad texture empties the second pass and keeps the count: an empty name runs nothing.
    const uint32_t passCount = plan.steps == ELayerSteps::FirstPass ? 1 : definition.passCount;
    std::vector<CUlString> steps;
    // Empty names are dropped from the steps but still counted: two passes with the second one
    // empty count as 2 and run 1.
    for (uint32_t i = 0; i < passCount; ++i)
        if (!definition.passes[i].IsEmpty())
            steps.push_back(definition.passes[i]);
    CountPasses(passCount);
    SShaderRunOptions options = layer.RunOptions(coverage, definition.vectorMaskId);
    // Without flags in the plan, the options keep their default.
    if (plan.hasFlags)
        options.branchFlags = plan.flags;
    options.mode = plan.curveSelector;
    return RunCPUShaderProgram(*layer.mVM, &destination, &source, steps, options);
}

// Runs the single step that the plan chose, using the texture of unit 1.
bool Engine::RunAdaptiveLut(Layer& layer, const SLayerPlan& plan,
                            CUlComplexFrameBuffer& destination, const CUlComplexFrameBuffer& source,
                            std::span<const float> coverage)
{
    const CUlCPUTexture* texture = layer.mTextures[0].Get();
    // With nothing to apply the picture passes through unchanged, and in place there is nothing to
    // copy.
    if (plan.steps != ELayerSteps::Chosen || !texture)
        return &destination == &source || source.ConvertInto(destination);
    // Written into the layer's script, which RunOptions then hands to the run as its variables, so
    // this has to come first.
    DefineLutUniforms(*layer.mDefinition.script, *texture);
    if (!BindLutTables(*layer.mVM, 1, *texture))
        return false;
    CountPasses(1);
    return RunCPUShaderProgram(*layer.mVM, &destination, &source, plan.chosenStep,
                               layer.RunOptions(coverage, layer.mDefinition.vectorMaskId));
}

} // namespace Kestrine
