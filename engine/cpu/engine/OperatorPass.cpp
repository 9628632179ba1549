// The operators that the CPU engine computes itself: over, premultiplied over, fade, the LUT
// operator and the readout to the caller's workers; and the entry that the render calls for any
// operator step.
#include "engine/composite/layers/LayerLoop.h"
#include "engine/cpu/engine/CUlCPUCompositingEngine.h"
#include "engine/cpu/engine/CUlCPULayer.h"
#include "engine/cpu/engine/FrameViews.h"
#include "engine/cpu/engine/LutBinding.h"
#include "engine/cpu/engine/RowOperations.h"
#include "engine/cpu/machine/RunCPUShaderProgram.h"
#include "engine/foundation/threads/CUlThread.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/look/lut/CUl3DLUT.h"
#include "engine/script/language/CUlScriptParser.h"
#include "platform/core/AllocationFailures.h"

namespace Kestrine {
namespace {

using Engine = CUlCPUCompositingEngine;

// The format of the frames that the LUT and two-frame operators create: float RGBA with aligned
// lines.
SFrameBufferFormat WorkFormat(uint32_t width)
{
    SFrameBufferFormat format(PixelType::RGBA, SamplePrecision::Float32, ChannelOrder::RGB, false,
                              false);
    format.AlignLineStride(width);
    return format;
}

/// Where a frame of this size lies when it is centred on the render area, and which part of it
/// shows there.
struct SPlacement
{
    CUlRect visible; ///< in render coordinates
    CUlRect source;  ///< in the frame's
};

// A frame 1000 wide on a render area 800 wide first lies at -100 to 900; cut to 0 to 800, it shows
// its own columns 100 to 900. A frame 400 wide lies at 200 to 600 and shows whole. Without an
// overlap both rectangles are empty, which the caller tests.
SPlacement Place(uint32_t width, uint32_t height, const std::array<uint32_t, 2>& renderSize)
{
    const CUlRect area{0, 0, int32_t(renderSize[0]), int32_t(renderSize[1])};
    CUlRect visible{0, 0, int32_t(width), int32_t(height)};
    visible.Align({area.right / 2, area.bottom / 2}, CUlAlignment::Centre, CUlAlignment::Centre);
    if (!visible.Intersect(area))
        return {CUlRect{}, CUlRect{}};
    CUlRect source{0, 0, int32_t(width), int32_t(height)};
    if (visible.Width() < int32_t(width)) {
        source.left = (visible.left + int32_t(width) - visible.right) / 2;
        source.right = source.left + visible.Width();
    }
    if (visible.Height() < int32_t(height)) {
        source.top = (visible.top + int32_t(height) - visible.bottom) / 2;
        source.bottom = source.top + visible.Height();
    }
    return {visible, source};
}

} // namespace

// Operators without a grading are chosen by name; the others run the layers built from their
// grading. A false return makes the step fail. Results replace their operands on the stack, while
// a readout or a grading without layers leaves the picture where it is.
bool Engine::RunOperatorPass(COperator& op, double amount, double scale, OperandStack& stack)
{
    // The handlers below use the top entry, and those with two operands the one under it, without
    // testing the stack's size themselves. They rely on mOperandCount here.
    if (stack.size() < op.mOperandCount || stack.empty())
        return false;
    if (!op.mGrading) {
        if (op.mName.EqualsNoCase("*readout"))
            return RunReadout(stack);
        if (op.mName.EqualsNoCase("*lut"))
            return RunLutOperator(stack);
        if (op.mName.EqualsNoCase("*over") || op.mName.EqualsNoCase("*overp") ||
            op.mName.EqualsNoCase("*fade"))
            return RunTwoFrameOperator(op, amount, stack);
        return false;
    }
    // The planes are found through the layers' stored mask names, so dropping them needs the old
    // layers, before BuildLayers replaces them.
    if (!KeepLayersCurrent(
            op, scale, [&] { DropMaskBuffers(op); }, [&] { BuildLayers(op, scale); }))
        return false;
    const COperand* top = stack.back().operand.Get();
    if (!op.mLayers.empty())
        return RunLayers(op, scale, stack);
    // Without layers RunLayers is not called, so a readout asked for on this grading is answered
    // here, from the unchanged picture.
    if (mReadoutGrading == op.mGrading && top && top->GetFrame()) {
        std::unique_ptr<CUlComplexFrameBuffer> wrapper;
        if (const CUlComplexFrameBuffer* frame = AsComplex(*top->GetFrame(), wrapper))
            AnswerReadouts(*frame);
    }
    return true;
}

// Hands the top picture to the waiting workers and leaves it on the stack for the steps that
// follow. A top entry without a picture is no error.
bool Engine::RunReadout(const OperandStack& stack)
{
    const COperand* top = stack.back().operand.Get();
    if (!top || !top->GetFrame())
        return true;
    std::unique_ptr<CUlComplexFrameBuffer> wrapper;
    const CUlComplexFrameBuffer* frame = AsComplex(*top->GetFrame(), wrapper);
    if (!frame)
        return false;
    // RenderCompositingProgram fills both arrays before the run; a slot takes part when it has a
    // worker and a frame.
    for (uint32_t slot = 0; slot < kFrameCacheSlots; ++slot) {
        CUlThread* worker = mCurrentKeys[slot];
        if (!worker || !mCurrentFrames[slot])
            continue;
        // The worker may still be busy with the picture of an earlier render, so its frame is
        // changed between Wait and Start and at no other time.
        worker->Wait();
        // The worker keeps the picture after the render, so it gets pixels of its own.
        mCurrentFrames[slot]->Assign(*frame);
        if (wrapper)
            mCurrentFrames[slot]->MakeUnique();
        worker->Start();
    }
    return true;
}

// Expects the LUT on top and the picture under it, and leaves one entry, the graded picture, in
// place of both.
bool Engine::RunLutOperator(OperandStack& stack)
{
    const COperand* lutOperand = stack.back().operand.Get();
    COperandInstance& below = stack[stack.size() - 2];
    if (!lutOperand || !lutOperand->mLut || !below.operand || !below.operand->GetFrame())
        return false;
    const CUl3DLUT& lut = *lutOperand->mLut;
    const CUl3DLUT* shaper = lut.GetSubLut();
    // A table with one entry has no interval to interpolate in.
    if (lut.GetSize() < 2 || (shaper && shaper->GetSize() < 2))
        return false;

    std::unique_ptr<CUlComplexFrameBuffer> wrapper;
    const CUlComplexFrameBuffer* input = AsComplex(*below.operand->GetFrame(), wrapper);
    if (!input)
        return false;
    COperandInstance result;
    CUlComplexFrameBuffer* output = nullptr;
    // The picture is overwritten in place when nothing else can see it: no wrapper, no other
    // holder of the entry, and a frame of the operand's own. The test has to come before `result =
    // below`, since that copy is itself a second holder.
    if (!wrapper && below.IsExclusive() && below.operand->GetOwnFrame()) {
        result = below;
        output = below.operand->GetOwnFrame();
    } else {
        auto frame = CUlComplexFrameBuffer::Create(input->GetWidth(), input->GetHeight(),
                                                   WorkFormat(input->GetWidth()));
        if (!frame)
            return false;
        output = frame.get();
        result.operand = MakeSharedRef<COperand>(std::shared_ptr(std::move(frame)));
    }

    CUlScriptParser uniforms;
    // Leaves the unit at its default of 1, which has to match the unit given to BindLutTables
    // below.
    DefineLutUniforms(uniforms, lut);
    CUlCPUShaderVM vm;
    if (!BindLutTables(vm, 1, lut))
        return false;
    ++mPassCount;
    if (!RunCPUShaderProgram(vm, output, input, GetLutStepName(lut), {.variables = &uniforms}))
        return false;
    stack.pop_back();
    stack.back() = std::move(result);
    return true;
}

bool Engine::RunTwoFrameOperator(const COperator& op, double amount, OperandStack& stack)
{
    COperandInstance& topEntry = stack.back();
    COperandInstance& belowEntry = stack[stack.size() - 2];
    const CUlFrameBuffer* foreground = topEntry.operand ? topEntry.operand->GetFrame() : nullptr;
    const CUlFrameBuffer* background =
        belowEntry.operand ? belowEntry.operand->GetFrame() : nullptr;
    // A LUT where a picture belongs has nothing to composite.
    if (!foreground || !background)
        return false;
    // When no part of the foreground shows, the lower entry is the result as it stands; in the
    // opposite case the top entry is. Neither makes a new frame or counts a pass.
    const SPlacement top = Place(foreground->GetWidth(), foreground->GetHeight(), mRenderSize);
    if (top.visible.IsEmpty()) {
        stack.pop_back();
        return true;
    }
    const SPlacement below = Place(background->GetWidth(), background->GetHeight(), mRenderSize);
    if (below.visible.IsEmpty()) {
        stack.erase(stack.end() - 2);
        return true;
    }
    ++mPassCount;
    std::unique_ptr<CUlComplexFrameBuffer> topWrapper, belowWrapper;
    const CUlComplexFrameBuffer* fg = AsComplex(*foreground, topWrapper);
    const CUlComplexFrameBuffer* bg = AsComplex(*background, belowWrapper);
    if (!fg || !bg)
        return false;
    const uint32_t width = mRenderSize[0], height = mRenderSize[1];
    auto output = CUlComplexFrameBuffer::Create(width, height, WorkFormat(width));
    if (!output)
        return false;
    const uint32_t belowWidth =
        std::min<uint32_t>(uint32_t(below.visible.Width()), background->GetWidth());
    const uint32_t topWidth = uint32_t(top.source.Width());
    std::vector<float> row, source;
    try {
        row.resize(size_t(width) * 4);
        source.resize(size_t(topWidth) * 4);
    } catch (const std::bad_alloc&) {
        vodurav::utility::NoteFailedAllocation();
        return false;
    }
    const bool fade = op.mName.EqualsNoCase("*fade");
    const bool premultiplied = op.mName.EqualsNoCase("*overp");
    const float t = float(amount);
    // An abort leaves the remaining rows unwritten and still returns true;
    // RenderCompositingProgram then tests mAbort and reports the render as aborted.
    for (uint32_t y = 0; y < height && !mAbort.load(); ++y) {
        // Clears what the row before left, so that pixels covered by neither picture come out as
        // zero in the four channels.
        FillRow32(row.data(), 0, row.size());
        const int32_t yy = int32_t(y);
        if (yy >= below.visible.top && yy < below.visible.bottom)
            bg->ReadPixels(uint32_t(yy - below.visible.top), 0, belowWidth,
                           row.data() + size_t(below.visible.left) * 4);
        if (yy >= top.visible.top && yy < top.visible.bottom) {
            // For a foreground 1000 high in a render 800 high, source.top is 100, so render row 0
            // reads foreground row 100.
            fg->ReadPixels(uint32_t(top.source.top + (yy - top.visible.top)),
                           uint32_t(top.source.left), topWidth, source.data());
            // `visible` is cut to the render area, so this offset and the topWidth pixels after it
            // stay inside the row.
            float* at = row.data() + size_t(top.visible.left) * 4;
            // LerpRow counts floats and so mixes alpha as well; the two over functions count
            // pixels. Outside the foreground's rectangle the background stays unmixed.
            if (fade)
                LerpRow(at, source.data(), size_t(topWidth) * 4, t);
            else if (premultiplied)
                OverRowPremultiplied(at, source.data(), topWidth, t);
            else
                OverRow(at, source.data(), topWidth, t);
        }
        output->WritePixels(y, 0, width, row.data(), true);
    }
    COperandInstance result;
    result.operand = MakeSharedRef<COperand>(std::shared_ptr(std::move(output)));
    // `fg` and `bg` may point into the frames of these entries, so the entries are given up after
    // the last row has been read.
    stack.pop_back();
    stack.back() = std::move(result);
    return true;
}

} // namespace Kestrine
