// The operators that the GPU engine runs: a grading's layers with their groups, the fade between
// two frames and the LUT operator; and the colour readouts taken on the way.
#include "engine/composite/layers/LayerArrangement.h"
#include "engine/composite/layers/LayerLoop.h"
#include "engine/gpu/device/CUlVideoFrameBuffer.h"
#include "engine/gpu/engine/CUlGPULayer.h"
#include "engine/gpu/engine/LutImages.h"
#include "engine/gpu/engine/RunGPUShaderKernel.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "platform/gpu/GPUFrames.h"

#include <cmath>

namespace Kestrine {
namespace {

using Engine = DIvOROreveredevoDiduzi;
using Layer = Engine::COperator::CLayer;

/// A secondary layer's key takes the mask buffer in blocks of this many floats.
constexpr size_t kKeyBlock = 256;

// The fade takes its amount as a vector, so 0.25 becomes {0.25, 0.25, 0.25, 0.25}.
ParameterVector Phase(double amount)
{
    const auto t = float(amount);
    return {t, t, t, t};
}

/// The frame that an entry's operand holds; empty for a LUT or a placeholder.
TV::VideoFrameRef FrameOf(const Engine::COperandInstance& entry)
{
    return entry.operand ? entry.operand->mFrame : TV::VideoFrameRef();
}

/// A result that is its input's frame stays what the input was: shared or the provider's.
Engine::COperandInstance ResultEntry(const Engine::COperandInstance& input,
                                     const TV::VideoFrameRef& frame)
{
    // Reusing the operand keeps its flag; a new one made here would present a provider's frame as
    // the engine's own.
    if (input.operand && frame.Get() == input.operand->mFrame.Get())
        return {input.operand, {}};
    return {MakeSharedRef<Engine::COperand>(frame, false), {}};
}

} // namespace

// Works on the end of the stack: operands are taken from there and the result is left there. On
// false the built-in operators and the layers have not yet replaced their operands.
bool Engine::RunOperatorPass(COperator& op, IUlCompDataProvider* provider, double amount,
                             double scale, OperandStack& stack)
{
    // The second test matters for an operator that declares 0 operands, because the code below
    // reads the top entry.
    if (stack.size() < op.mOperandCount || stack.empty())
        return false;
    if (!op.mGrading) {
        if (op.mName.EqualsNoCase("*fade"))
            return RunFade(amount, stack);
        if (op.mName.EqualsNoCase("*lut"))
            return RunLut(stack);
        return false;
    }
    // This has to come before the test for layers, as BuildLayers is what fills the list.
    if (!KeepLayersCurrent(
            op, scale, [] {}, [&] { BuildLayers(op, provider, scale); }))
        return false;
    if (!op.mLayers.empty())
        return RunLayers(op, scale, stack);
    // A grading without layers leaves the stack as it is, so the picture passes through. Its
    // readouts are answered here because RunLayers, which otherwise sees to them, is not reached.
    if (mReadoutGrading == op.mGrading)
        if (const TV::VideoFrameRef frame = FrameOf(stack.back()))
            AnswerReadouts(frame);
    return true;
}

// The top entry is the over picture and the one beneath it the under picture: a stack of A, B ends
// as one entry with their blend.
bool Engine::RunFade(double amount, OperandStack& stack)
{
    const TV::VideoFrameRef over = FrameOf(stack.back());
    const TV::VideoFrameRef under = FrameOf(stack[stack.size() - 2]);
    if (!over || !under)
        return false;
    const TV::VideoFrameRef output = CreateWorkFrame(mDevice, over);
    if (!output || KVL::Failed(DispatchFade(mDevice, output, under, over, Phase(amount))))
        return false;
    // Both operands stay on the stack until the dispatch has succeeded.
    stack.resize(stack.size() - 2);
    stack.push_back({MakeSharedRef<COperand>(output, false), {}});
    return true;
}

// Expects the LUT on top and the picture beneath it, and replaces both with one frame.
bool Engine::RunLut(OperandStack& stack)
{
    DIdARAvivivi* texture = stack.back().operand ? stack.back().operand->mTexture.Get() : nullptr;
    COperandInstance& below = stack[stack.size() - 2];
    const TV::VideoFrameRef frame = FrameOf(below);
    if (!texture || !frame)
        return false;
    // A frame that has other users must keep its pixels, so it gets a separate output; an
    // exclusive one is overwritten and spares an allocation.
    const TV::VideoFrameRef output = below.IsExclusive() ? frame : CreateWorkFrame(mDevice, frame);
    if (!output)
        return false;

    const CUl3DLUT& scaled = texture->GetScaleSource();
    std::array<ParameterVector, 2> block{};
    for (size_t c = 0; c < 3; ++c) {
        block[0][c] = scaled.GetTextureScale()[c];
        block[1][c] = scaled.GetTextureOffset()[c];
    }
    // The loop fills three components of each vector; the fourth would otherwise stay 0 from the
    // initialisation.
    block[0][3] = block[1][3] = 1;
    // Must outlive the dispatch, which gets pointers to its images. BindLut also has to run first,
    // since it sets the step by which the kernel is found.
    SBoundLut bound;
    // In place the kernel reads the pixel that it writes, and no other.
    if (!BindLut(mDevice, *texture, bound) ||
        KVL::Failed(DispatchShaderKernel(mDevice, *FindShaderKernel(bound.step.View()),
                                         {.target = output,
                                          .source = frame,
                                          .chainInput = frame,
                                          .parameters = block,
                                          .textureA = &bound.a,
                                          .textureB = &bound.b})))
        return false;
    // Built before the stack shrinks, because `below` refers to an entry that the resize destroys.
    COperandInstance result = output.Get() == frame.Get()
                                  ? COperandInstance{below.operand, {}}
                                  : COperandInstance{MakeSharedRef<COperand>(output, false), {}};
    stack.resize(stack.size() - 2);
    stack.push_back(std::move(result));
    return true;
}

void Engine::BuildLayers(COperator& op, IUlCompDataProvider* provider, double scale)
{
    ArrangeLayers(*op.mGrading, op.mLayers, [&](uint32_t index) {
        return std::make_unique<Layer>(*this, provider, *op.mGrading, index, scale);
    });
}

// Runs the layers over the top entry and replaces it once they have all succeeded. One output
// frame serves the whole run, so after the first layer the passes read and write the same frame.
bool Engine::RunLayers(COperator& op, double scale, OperandStack& stack)
{
    COperandInstance& top = stack.back();
    const TV::VideoFrameRef input = FrameOf(top);
    if (!input)
        return false;
    TV::VideoFrameRef output = top.IsExclusive() ? input : CreateWorkFrame(mDevice, input);
    if (!output)
        return false;

    /// The current picture is the input until the first step writes the output.
    struct SPass
    {
        Engine& engine;
        TV::VideoFrameRef& output;
        TV::VideoFrameRef current;
        GPUDeviceBuffer maskBuffer;
        // The mask whose coverage the buffer now holds; null when it holds none that can be
        // reused.
        const CUlShadingMask* drawnMask = nullptr;
        void* mask = nullptr;

        // Copies the current picture, since later layers write over the output in place and a mere
        // reference would change with them. Empty on failure.
        TV::VideoFrameRef SaveGroup() const
        {
            TV::VideoFrameRef saved = CreateWorkFrame(engine.mDevice, current);
            if (!saved || KVL::Failed(HX::CopyFrame(current, saved, 4)))
                return {};
            return saved;
        }

        bool BlendGroup(TV::VideoFrameRef before, float opacity)
        {
            // The fade reads each pixel before it writes it, so it may write what it reads.
            if (KVL::Failed(DispatchFade(engine.mDevice, output, before, current, Phase(opacity))))
                return false;
            current = output;
            return true;
        }

        bool RunLayer(Layer& layer)
        {
            const SLayerDefinition& definition = layer.mDefinition;
            // Asked for only when it is used: the first asking makes the layer's mask.
            const CUlShadingMask* layerMask = definition.vectorMaskId != 0 && definition.shader
                                                  ? definition.shader->GetShadingMask()
                                                  : nullptr;
            const bool secondary = definition.shaderName.EqualsNoCase("SecondaryLayer");
            // Neighbouring layers with the same mask share one drawing: if two use mask M, the
            // first draws it and the second finds it in drawnMask. A secondary layer between them
            // forces a new drawing.
            if (layerMask && layerMask != drawnMask) {
                // Without its coverage the layer would change the whole picture.
                if (!(mask = engine.GetMaskBuffer(layer, maskBuffer, current)))
                    return false;
                drawnMask = layerMask;
            } else if (secondary && !maskBuffer.GetHandle()) {
                const SvRect bounds = current->GetBounds();
                const size_t pixels =
                    size_t(bounds.right - bounds.left) * size_t(bounds.bottom - bounds.top);
                // Rounded up to whole key blocks: 1000 pixels give (1000 + 255) / 256 = 4 blocks,
                // so 1024 floats or 4096 bytes.
                maskBuffer = GPUDeviceBuffer(engine.mDevice, (pixels + kKeyBlock - 1) / kKeyBlock *
                                                                 kKeyBlock * sizeof(float));
                if (!(mask = maskBuffer.GetHandle()))
                    return false;
            }
            // Needed when neither branch above ran, as with a buffer left by an earlier layer.
            if (secondary)
                mask = maskBuffer.GetHandle();
            if (!engine.RunGradingPass(layer, output, current, mask))
                return false;
            // Moved on only after the pass succeeded, so that the next layer, a saved group or a
            // readout sees this layer's result.
            current = output;
            // The key has overwritten the coverage in the buffer, so the next masked layer must
            // draw its mask again.
            if (secondary)
                drawnMask = nullptr;
            return true;
        }

        void AnswerReadouts() const { engine.AnswerReadouts(current); }
    } pass{*this, output, input};
    // The loop drives the pass object, which carries the current picture and the mask state from
    // layer to layer.
    if (!RunLayerLoop<Layer>(op.mLayers, scale, mReadoutGrading == op.mGrading, mReadoutLayer,
                             pass))
        return false;
    const TV::VideoFrameRef current = pass.current;
    // If no step wrote the output, or the output was the input itself, the current frame is still
    // the input's and the entry keeps its operand.
    stack.back() = ResultEntry(top, current);
    return true;
}

// Requests are answered from the frame as it stands at the call, with its size taken from the
// bounds: left 10 and right 110 give 100 columns.
void Engine::AnswerReadouts(const TV::VideoFrameRef& frame)
{
    const SvRect bounds = frame->GetBounds();
    const CUlVideoFrameBuffer pixels(frame);
    // The rows count from the bottom.
    AnswerReadoutRequests(
        uint32_t(bounds.right - bounds.left), uint32_t(bounds.bottom - bounds.top), true,
        [&](uint32_t column, uint32_t row, float* value) { pixels.ReadPixel(column, row, value); });
}

} // namespace Kestrine
