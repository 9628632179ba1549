// The CPU engine's render: one program run over a stack of operands, from the first step to the
// output frame.
#include "engine/composite/layers/LayerLoop.h"
#include "engine/composite/program/CUlStackMachine.h"
#include "engine/cpu/engine/CUlCPUCompositingEngine.h"
#include "engine/cpu/engine/CUlCPULayer.h"
#include "engine/cpu/engine/FrameViews.h"
#include "engine/cpu/engine/FrameWarp.h"
#include "engine/cpu/machine/RunCPUShaderProgram.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/program/IUlCompDataProvider.h"
#include "engine/mask/framing/CUlFloatingWindow.h"
#include "engine/mask/framing/CUlFraming.h"
#include "engine/mask/framing/CUlPanAndScan.h"
#include "engine/script/language/CUlScriptParser.h"
#include "platform/core/AllocationFailures.h"

#include <new>

namespace Kestrine {

using Engine = CUlCPUCompositingEngine;

namespace {

/// Whether a source frame is scaled, framed or given its pixel aspect as it goes on the stack.
bool HasSourceTransform(const CUlFrameBuffer& frame, IUlCompDataProvider& provider)
{
    // WritesIntoOutput asks the same question before the render, and its answer holds as long as
    // PushSource uses this test too.
    const CUlFraming* framing = provider.GetFraming();
    const CUlVector2 aspect = frame.GetPixelAspect();
    // The limit is on the squared distance from 1:1, so an aspect of 1.00002 by 1 (4e-10) still
    // counts as square.
    const bool square = !frame.IsPixelAspectSet() ||
                        (aspect.y - 1) * (aspect.y - 1) + (aspect.x - 1) * (aspect.x - 1) <= 1e-9;
    return frame.GetFullWidth() != frame.GetWidth() || frame.GetFullHeight() != frame.GetHeight() ||
           (framing && framing->mEnabled) || !square;
}

} // namespace

// The state of one render: the base class walks the program's steps over mStack and calls the
// hooks below. An object serves a single Run and is then discarded; failures leave it as
// SRenderError.
class Engine::CRender : public CUlStackMachine<CRender, Engine>
{
public:
    CRender(Engine& engine, double scale, bool rightEye)
        : CUlStackMachine(engine, *engine.mProvider, scale), mRightEye(rightEye)
    {}

    /// Throws SRenderError.
    void Run(CUlString program, CUlFrameBuffer& output)
    {
        RunSteps(std::move(program), kAllBuiltInSteps);
        // Operators may still be deferred on the bottom entry when the steps are done; Finish runs
        // them.
        Finish(output);
    }

    // The machine's hooks

    static constexpr bool kHonoursForce = true;
    static bool IsLut(const COperand& operand) { return operand.mLut != nullptr; }
    bool Aborted() const { return mEngine.mAbort.load(); }

    void RealiseOperand(COperand& operand)
    {
        // Warping makes a new frame, so an identity transform is not worth one.
        if (!operand.mPending.mIsIdentity)
            ApplyPending(operand);
    }

    bool RunOperatorPass(COperator& op, double amount, OperandStack& stack)
    {
        return mEngine.RunOperatorPass(op, amount, mScale, stack);
    }

    void PushSource(const CUlString& name, CUlString& rest)
    {
        // Frames are looked up first, so a frame hides a LUT of the same name. A name that is
        // neither is taken for a calibration LUT.
        if (const CUlFrameBuffer* frame = mProvider.GetFrameBuffer(name)) {
            mStack.push_back({MakeSharedRef<COperand>(frame), {}});
            // The source's transform waits in mAccumulated, and the added step hands it to the
            // operand: "Look" becomes "*opxform|Look". Before "*stretch" no step is added, because
            // Stretch composes mAccumulated itself, after its own transform. The accumulation
            // stands first in the condition, since it has to happen in both cases.
            if (AccumulateSourceTransform(*frame) && !rest.StartsWith("*stretch", false))
                rest = CUlString("*opxform|") + rest;
        } else if (const CUl3DLUT* lut = mProvider.GetLut(name)) {
            mStack.push_back({MakeSharedRef<COperand>(lut), {}});
        } else {
            mStack.push_back({MakeSharedRef<COperand>(mEngine.GetCalibrationLut(name)), {}});
        }
    }

    /// Beyond "*mask", "*push" and "*pop".
    void RunOtherBuiltIn(EBuiltInStep word, const CUlString& step)
    {
        switch (word) {
        case EBuiltInStep::Mask:
        case EBuiltInStep::Push:
        case EBuiltInStep::Pop:
            break;
        case EBuiltInStep::Flip:
            // "*flip" has five characters, so index 5 is the first one after it: "*flipv" flips
            // vertically, and plain "*flip" mirrors left to right.
            Flip(step.GetLength() > 5 && (step.GetAt(5) == 'v' || step.GetAt(5) == 'V'));
            break;
        case EBuiltInStep::PanScan:
        case EBuiltInStep::Transform:
            PanAndScan(step);
            break;
        case EBuiltInStep::OperandTransform:
            if (!mStack.empty() && mStack.back().operand) {
                // Cleared after the handover, or the next source would start with this one's
                // transform.
                mStack.back().operand->mPending.Compose(mAccumulated);
                mAccumulated = {};
            }
            break;
        case EBuiltInStep::Stretch:
            Stretch(step);
            break;
        case EBuiltInStep::Colour:
            PushColour(ParseColourStep(step));
            break;
        case EBuiltInStep::FloatingWindow:
            // DrawFloatingWindow takes the top entry without testing for one.
            if (mStack.empty())
                throw SRenderError{kTooFewEntries};
            if (const CUlFloatingWindow* window = mProvider.GetFloatingWindow(step))
                DrawFloatingWindow(*window);
            else
                throw SRenderError{kUnknownFloatingWindow};
            break;
        }
    }

private:
    /// Scaling, framing and the pixel aspect of a source frame; true when there was any.
    bool AccumulateSourceTransform(const CUlFrameBuffer& frame)
    {
        if (!HasSourceTransform(frame, mProvider))
            return false;
        const uint32_t width = frame.GetWidth(), height = frame.GetHeight();
        const uint32_t sourceWidth = frame.GetFullWidth(), sourceHeight = frame.GetFullHeight();
        const CUlFraming* framing = mProvider.GetFraming();
        const bool framed = framing && framing->mEnabled;
        const CUlVector2 aspect = frame.GetPixelAspect();
        // Undoes a reduced frame size and applies the render scale: a frame 960 wide that stands
        // for 1920, at scale 0.5, gets 1920 / 960 * 0.5 = 1.
        mAccumulated.Scale(
            {double(sourceWidth) / width * mScale, double(sourceHeight) / height * mScale});
        if (framed) {
            // The framing is given the size with one axis halved where the frame's property says
            // so: 1920 x 1080 with "halfw" becomes 960 x 1080.
            CUlPoint size{int32_t(sourceWidth), int32_t(sourceHeight)};
            const CUlString& renderSize = frame.GetProperties().GetString("Internal.RenderSize");
            if (renderSize.EqualsNoCase("halfw"))
                size.x /= 2;
            else if (renderSize.EqualsNoCase("halfh"))
                size.y /= 2;
            // The framing receives the pixel aspect as an argument. The separate scale by the
            // aspect is therefore left to the unframed case, or it would count twice.
            framing->ApplyToTransform(size, mAccumulated,
                                      frame.IsPixelAspectSet() ? &aspect : nullptr);
        } else if (frame.IsPixelAspectSet()) {
            mAccumulated.Scale(aspect);
        }
        return true;
    }

    /// A placeholder, or "*flip" after "*push": the frame that changes is a copy of its own, so the
    /// saved entry keeps the picture it had.
    void Flip(bool vertical)
    {
        // A LUT or an empty stack is passed over without an error.
        if (mStack.empty() || !mStack.back().operand || !mStack.back().operand->GetFrame())
            return;
        COperandInstance& top = mStack.back();
        // Two kinds of sharing are undone in turn. The entry first gets an operand of its own;
        // that operand can still refer to the same frame, so the pixels are copied as well if
        // others hold them.
        if (!top.IsExclusive())
            top.operand = MakeSharedRef<COperand>(*top.operand);
        COperand& operand = *top.operand;
        if (!operand.OwnsFrameAlone())
            operand.TakeFrame(CopyAsWorkFrame(*operand.GetFrame()));
        CUlComplexFrameBuffer& frame = *operand.GetOwnFrame();
        if (vertical)
            frame.FlipVertical();
        else
            MirrorRows(frame);
    }

    // Swaps whole pixels in place from the two ends towards the middle. In a row of 5, pixels 0
    // and 4 and then 1 and 3 change places, and pixel 2 stays.
    static void MirrorRows(CUlComplexFrameBuffer& frame)
    {
        const uint32_t pixel = frame.GetBytesPerPixel(), width = frame.GetWidth();
        uint8_t* const* rows = frame.GetRows();
        // Swapping needs direct access to the rows; without it the step fails instead of leaving
        // the picture unmirrored.
        if (!rows)
            throw SRenderError{kOperatorPassFailed};
        for (uint32_t y = 0; y < frame.GetHeight(); ++y)
            for (uint32_t x = 0; x < width / 2; ++x)
                std::swap_ranges(rows[y] + x * pixel, rows[y] + (x + 1) * pixel,
                                 rows[y] + (width - 1 - x) * pixel);
    }

    /// The top image inside the window's edges, in a new frame of the frame size.
    void DrawFloatingWindow(const CUlFloatingWindow& window)
    {
        const uint32_t width = mEngine.mFrameSize[0], height = mEngine.mFrameSize[1];
        const auto edges = window.GetWindowEdges({int32_t(width), int32_t(height)}, mRightEye);
        CUlScriptParser variables;
        // Edges 0 and 2 fill windowXZ, edges 1 and 3 fill windowYW, and each value goes into two
        // neighbouring components. The names have to match the variables that the shader step
        // reads.
        const std::pair<const char*, double> values[] = {
            {"windowXZ.x", edges.edges[0]},       {"windowXZ.y", edges.edges[0]},
            {"windowYW.x", edges.edges[1]},       {"windowYW.y", edges.edges[1]},
            {"windowXZ.z", edges.edges[2]},       {"windowXZ.w", edges.edges[2]},
            {"windowYW.z", edges.edges[3]},       {"windowYW.w", edges.edges[3]},
            {"rcpHeightAA.x", 1.0 / height},      {"rcpHeightAA.y", edges.antiAlias[0]},
            {"rcpHeightAA.z", edges.antiAlias[1]}};
        for (const auto& [name, value] : values)
            variables.DefineVariable(name, nullptr, value);
        auto output = CUlComplexFrameBuffer::Create(width, height, WorkFormat(width, false));
        if (!output)
            throw SRenderError{kOperatorPassFailed};
        COperandInstance top = std::move(mStack.back());
        mStack.pop_back();
        // Brings the picture up to date first, so that the window is cut into the finished image
        // and not into one that is still to be moved or graded.
        RealiseInstance(top);
        const CUlFrameBuffer* frame = top.operand ? top.operand->GetFrame() : nullptr;
        if (!frame)
            throw SRenderError{kNoFrame};
        std::unique_ptr<CUlComplexFrameBuffer> wrapper;
        CUlCPUShaderVM vm;
        if (!RunCPUShaderProgram(vm, output.get(), Viewed(*frame, wrapper),
                                 CUlString("FloatingWindow"), {.variables = &variables}))
            throw SRenderError{kOperatorPassFailed};
        mStack.push_back({MakeSharedRef<COperand>(std::shared_ptr(std::move(output))), {}});
    }

    // Unlike a floating window, a pan and scan that the provider does not know is passed over, and
    // the picture stays as it is.
    void PanAndScan(const CUlString& step)
    {
        const CUlPanAndScan* panScan = mProvider.GetPanAndScan(step);
        if (!panScan || mStack.empty() || !mStack.back().operand)
            return;
        // A pending transform is not applied here: the pan and scan joins it, and one warp does
        // both.
        if (!mStack.back().deferred.empty())
            RealiseInstance(mStack.back());
        COperandInstance& top = mStack.back();
        // The transform is stored in the operand, so a shared one is copied first; otherwise an
        // entry saved by "*push" would move along with this one.
        if (top.operand->GetRefCount() > 1)
            top.operand = MakeSharedRef<COperand>(*top.operand);
        COperand& operand = *top.operand;
        const CUlPoint size{int32_t(mEngine.mFrameSize[0]), int32_t(mEngine.mFrameSize[1])};
        // The time is rounded down to a whole frame before the cast: 12.7 gives 12, and -0.5 gives
        // -1 where the cast alone would give 0.
        panScan->ApplyToTransform(operand.mPending, int32_t(std::floor(panScan->GetCurrentTime())),
                                  size, mScale, mRightEye);
        // A crop refers to the picture as this step has placed it, so the warp is done now, before
        // a later transform can join the pending one.
        if (operand.mPending.mCrop.IsSet())
            ApplyPending(operand);
    }

    // Stretches the part of the picture between one side and the value over the chosen extent,
    // with coordinates centred on the picture. Left, value 0.25, full extent and width 1000: the
    // cut moves to 0, the factor is 1000 / 250 = 4 and the shift 500, so the left quarter ends up
    // from -500 to 500.
    void Stretch(const CUlString& step)
    {
        const auto parsed = ParseStretchStep(step);
        if (!parsed)
            throw SRenderError{kBadStretch};
        if (mStack.empty() || !mStack.back().operand)
            throw SRenderError{kTooFewOperands};
        // After "*push" the saved entry keeps the unstretched picture.
        COperandInstance& top = mStack.back();
        if (top.operand->GetRefCount() > 1)
            top.operand = MakeSharedRef<COperand>(*top.operand);
        COperand& operand = *top.operand;
        // An earlier transform is applied before the sizes are read, because the warp replaces the
        // frame and the sizes below come from it.
        if (!operand.mPending.mIsIdentity)
            ApplyPending(operand);
        if (!operand.GetFrame())
            throw SRenderError{kNotAFile};
        const double width = operand.GetFrame()->GetFullWidth();
        const double height = operand.GetFrame()->GetFullHeight();
        const bool horizontal =
            parsed->side == EStretchSide::Left || parsed->side == EStretchSide::Right;
        // Half of an extent is rounded down to whole pixels: 1001 gives 500.
        const double extent = parsed->fullExtent
                                  ? (horizontal ? width : height)
                                  : double(uint32_t(horizontal ? width : height) / 2);
        const bool fromStart =
            parsed->side == EStretchSide::Left || parsed->side == EStretchSide::Top;
        // `rest` is the share of the picture that is stretched: from the left or top it is the
        // value itself, from the right or bottom what lies beyond it, so 0.75 from the right
        // leaves 0.25.
        const double v = parsed->value, rest = fromStart ? v : 1 - v;
        constexpr double kUnbounded = 1e9;
        // A share of zero would divide by zero; a huge factor stands in for the endless stretch.
        const double factor =
            rest <= 1e-9 ? kUnbounded : extent / ((horizontal ? width : height) * rest);
        const double shift = fromStart ? 0.5 * extent : -0.5 * extent;
        CUl2DTransform& pending = operand.mPending;
        if (horizontal) {
            pending.Translate({(0.5 - v) * width, 0});
            pending.Scale({factor, 1});
            pending.Translate({shift, 0});
        } else {
            pending.Translate({0, (0.5 - v) * height});
            pending.Scale({1, factor});
            pending.Translate({0, shift});
        }
        // Here the transform that PushSource held back joins in, after the stretch. Clearing it
        // keeps it away from the next source.
        if (!mAccumulated.mIsIdentity) {
            pending.Compose(mAccumulated);
            mAccumulated = {};
        }
        ApplyPending(operand);
    }

    void PushColour(const std::array<float, 4>& colour)
    {
        const uint32_t width = mEngine.mRenderSize[0], height = mEngine.mRenderSize[1];
        auto frame = CUlComplexFrameBuffer::Create(width, height, WorkFormat(width, false));
        if (!frame)
            throw SRenderError{kOperatorPassFailed};
        // One row is filled by repeating the four components and then written at each height. If
        // memory runs out here, RenderCompositingProgram catches the exception.
        std::vector<float> row(size_t(width) * 4);
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = colour[i % 4];
        for (uint32_t y = 0; y < height; ++y)
            frame->WritePixels(y, 0, width, row.data());
        mStack.push_back({MakeSharedRef<COperand>(std::move(frame)), {}});
    }

    // Warps use lines from top to bottom, for the target and for a source converted on the way;
    // the other callers ask for bottom to top.
    static SFrameBufferFormat WorkFormat(uint32_t width, bool topToBottom)
    {
        SFrameBufferFormat format(PixelType::RGBA, SamplePrecision::Float32, ChannelOrder::RGB,
                                  false, topToBottom);
        format.AlignLineStride(width);
        return format;
    }

    /// A float RGBA frame of the operand's own, bottom to top.
    static std::unique_ptr<CUlComplexFrameBuffer> CopyAsWorkFrame(const CUlFrameBuffer& frame)
    {
        std::unique_ptr<CUlComplexFrameBuffer> wrapper;
        const CUlComplexFrameBuffer* source = Viewed(frame, wrapper);
        auto copy = source->ConvertedCopy(WorkFormat(frame.GetWidth(), false));
        // The caller is about to change the pixels, so the copy must not share them with the
        // source; MakeUnique makes sure of that.
        if (!copy || !copy->MakeUnique())
            throw SRenderError{kOperatorPassFailed};
        return copy;
    }

    /// Throws where a mosaic cannot be developed.
    static const CUlComplexFrameBuffer* Viewed(const CUlFrameBuffer& frame,
                                               std::unique_ptr<CUlComplexFrameBuffer>& holder)
    {
        // The result may be the frame itself or the wrapper in `holder`, so the caller has to keep
        // both alive for as long as it uses the pointer.
        const CUlComplexFrameBuffer* complex = AsComplex(frame, holder);
        if (!complex)
            throw SRenderError{kOperatorPassFailed};
        return complex;
    }

    /// Warps the operand's frame into a new one of the render size. A picture without its
    /// transform would be the wrong one, so a frame that cannot be made fails the render.
    void ApplyPending(COperand& operand)
    {
        // An operand without a picture keeps its transform pending.
        if (!operand.GetFrame())
            return;
        const uint32_t width = mEngine.mRenderSize[0], height = mEngine.mRenderSize[1];
        SFrameBufferFormat format = WorkFormat(width, true);
        CUlRect crop = CUlRect::Invalid();
        // The crop is resolved against the render area. One that covers the whole area counts as
        // none and takes the centred warp.
        operand.mPending.mCrop.Apply(width, height, crop, false);
        const bool cropped = crop != CUlRect{0, 0, int32_t(width), int32_t(height)};
        if (cropped)
            format.bufferSize = uint64_t(height + 1) * format.lineStride;
        auto destination = CUlComplexFrameBuffer::Create(width, height, format);
        if (!destination)
            throw SRenderError{kOperatorPassFailed};
        std::unique_ptr<CUlComplexFrameBuffer> wrapper, converted;
        const CUlComplexFrameBuffer* source = Viewed(*operand.GetFrame(), wrapper);
        const SFrameBufferFormat& sourceFormat = source->GetFormat();
        // The warp is given float RGBA in RGB order; a source in another format is converted first
        // and held by `converted` until the warp is done.
        if (sourceFormat.type != PixelType::RGBA ||
            sourceFormat.precision != SamplePrecision::Float32 ||
            sourceFormat.channelOrder != ChannelOrder::RGB) {
            converted = source->ConvertedCopy(WorkFormat(source->GetWidth(), true));
            if (!converted)
                throw SRenderError{kOperatorPassFailed};
            source = converted.get();
        }
        const bool warped =
            cropped ? WarpFrameBufferIntoCrop(operand.mPending, *source, crop, *destination)
                    : WarpFrameBufferCentred(operand.mPending, *source, *destination);
        if (!warped)
            throw SRenderError{kOperatorPassFailed};
        // The transform and the crop are now in the pixels. If they stayed pending, the next
        // RealiseOperand would apply them a second time.
        operand.TakeFrame(std::move(destination));
        operand.mPending.Reset();
        operand.mPending.mCrop = {};
    }

    // The bottom entry is the render's result, and entries above it are dropped. An empty stack,
    // or a bottom entry without an operand, leaves the output untouched and raises no error.
    void Finish(CUlFrameBuffer& output)
    {
        if (mStack.empty())
            return;
        COperandInstance bottom = std::move(mStack.front());
        // Letting go of the other entries also releases their hold on shared operands, so that
        // operators still to run may find the picture unshared.
        mStack.clear();
        mSaved.clear();
        if (!bottom.operand)
            return;
        auto* lent =
            mEngine.mWritesIntoOutput && output.IsKindOf(CUlComplexFrameBuffer::GetTypeID())
                ? static_cast<CUlComplexFrameBuffer*>(&output)
                : nullptr;
        // The last deferred operator is taken off first; RealiseInstance then deals with the
        // earlier ones, and RunLastInto runs the last with the output lent to it.
        if (lent && !bottom.deferred.empty()) {
            const auto last = bottom.deferred.back();
            bottom.deferred.pop_back();
            RealiseInstance(bottom);
            // This return follows an abort. It raises no error here, as RenderCompositingProgram
            // tests mAbort after the run.
            if (!RunLastInto(bottom, last, *lent))
                return;
        } else {
            RealiseInstance(bottom);
        }
        if (!bottom.operand->GetFrame())
            throw SRenderError{kNoFrame};
        std::unique_ptr<CUlComplexFrameBuffer> resultWrapper, outputWrapper;
        const CUlComplexFrameBuffer* result = Viewed(*bottom.operand->GetFrame(), resultWrapper);
        const bool outputComplex = output.IsKindOf(CUlComplexFrameBuffer::GetTypeID());
        CUlComplexFrameBuffer* target =
            outputComplex ? static_cast<CUlComplexFrameBuffer*>(&output)
                          : (outputWrapper = std::make_unique<CUlComplexFrameBuffer>(output)).get();
        // The result is already in the caller's frame, either because the last operator wrote
        // there or because the source is the output itself, as RenderLUT can have it.
        if (result == target)
            return;
        bool written = false;
        if (result->GetWidth() == target->GetWidth() &&
            result->GetHeight() == target->GetHeight()) {
            // Assign needs two complex frames of the same type and precision, and no wrapper
            // between. Other pairs are converted into the output's pixels, such as an RGBA result
            // for the RGB lattice of RenderLUT.
            if (!resultWrapper && outputComplex &&
                result->GetFormat().type == target->GetFormat().type &&
                result->GetFormat().precision == target->GetFormat().precision) {
                target->Assign(*result);
                written = true;
            } else {
                written = result->ConvertInto(output);
            }
        } else {
            written = CopyFrameBufferCentred(*result, *target);
        }
        if (!written)
            throw SRenderError{kOperatorPassFailed};
    }

    /// The operator that the render runs last, lent the caller's frame to write its result into:
    /// a pass over the whole picture fewer. False when the render was aborted.
    bool RunLastInto(COperandInstance& bottom, const COperandInstance::CDeferredOperator& last,
                     CUlComplexFrameBuffer& output)
    {
        if (Aborted())
            return false;
        // Nothing to run: the entry stays as it is, and Finish copies it to the output.
        if (last.op->mName.EqualsNoCase("*noop"))
            return true;
        // The operator sees a stack with one entry, so one that needs two operands is refused by
        // the size test in Engine::RunOperatorPass.
        OperandStack single;
        single.push_back({bottom.operand, {}});
        // The destructor takes the loan back on each way out, the throw included. A pointer left
        // behind would let a later pass write into a frame that the caller may have destroyed.
        struct SLending
        {
            Engine& engine;
            ~SLending() { engine.mLentOutput = nullptr; }
        } const lending{mEngine};
        mEngine.mLentOutput = &output;
        if (!RunOperatorPass(*last.op, last.amount, single)) {
            if (Aborted())
                return false;
            throw SRenderError{kDeferredOperatorFailed};
        }
        // The operator need not have used the loan: Finish compares the result's frame with the
        // output and copies where they differ.
        bottom = std::move(single.back());
        return true;
    }

    bool mRightEye;
    // The transform of the source pushed last, from PushSource until "*opxform" or "*stretch"
    // takes it over; identity the rest of the time.
    CUl2DTransform mAccumulated;
};

// Tells before a render whether its last operator can write straight into the output. On the way
// it may add the operator and build its layers, which the render then finds ready.
bool Engine::WritesIntoOutput(const CUlString& program, IUlCompDataProvider& provider,
                              const CUlFrameBuffer& output,
                              const CUlGradingParamStorage* readoutGrading, double scale)
{
    const std::lock_guard lock(mOperators.GetLock());
    if (!output.IsKindOf(CUlComplexFrameBuffer::GetTypeID()))
        return false;
    // Finish lends the output to the operator deferred last on the bottom entry: with a source
    // and one grading step, the grading's over the source itself.
    CUlString rest = program, sourceStep, gradingStep, more;
    // The calls consume `rest` from left to right, so their order counts. "plate|Look" passes;
    // "plate" lacks the second step, and "plate|Look|Other" has one too many.
    if (!TakeNextStep(rest, sourceStep) || !TakeNextStep(rest, gradingStep) ||
        TakeNextStep(rest, more) || ClassifyStep(sourceStep).kind != EStepKind::Source ||
        ClassifyStep(gradingStep).kind != EStepKind::Operator)
        return false;
    const CUlFrameBuffer* frame = provider.GetFrameBuffer(sourceStep);
    // A source transform means a warp into a new frame, and the grading would no longer run over
    // the source itself.
    if (!frame || HasSourceTransform(*frame, provider))
        return false;
    const CUlString name = ParseOperatorStep(gradingStep).name;
    COperator* op = FindOperator(name);
    if (!op) {
        CUlGradingParamStorage* grading = provider.GetGrading(name);
        op = grading ? AddOperator(grading, 1, name) : nullptr;
    }
    // Built-in operators such as "*over" have no grading and drop out here.
    if (!op || !op->mGrading || op->mOperandCount != 1)
        return false;
    // The layers that the render will run, built now for it. A layer that cannot be built fails
    // the render, which reports why; layers built short of memory are not kept, and the render
    // builds them again.
    mProvider = &provider;
    try {
        if (!KeepLayersCurrent(
                *op, scale, [&] { DropMaskBuffers(*op); }, [&] { BuildLayers(*op, scale); }))
            return false;
    } catch (const SRenderError&) {
        return false;
    }
    std::unique_ptr<CUlComplexFrameBuffer> wrapper;
    const CUlComplexFrameBuffer* source = AsComplex(*frame, wrapper);
    // The cast relies on the type test at the top of the function.
    return source && !op->mLayers.empty() &&
           FindLayerForOutput(*op, scale, *source,
                              static_cast<const CUlComplexFrameBuffer&>(output), readoutGrading,
                              true);
}

// Resets the state of the last render, runs the program and turns exceptions into mLastError. True
// means that there was neither an error nor an abort.
bool Engine::RenderCompositingProgram(const CUlString& program, IUlCompDataProvider* provider,
                                      const uint32_t* renderSize, const uint32_t* frameSize,
                                      const void* /*region*/, CUlFrameBuffer* output,
                                      void* /*reserved1*/, void* /*reserved2*/, bool rightEye,
                                      uint8_t cacheSet, bool useFrameCache, double scale,
                                      uint32_t renderId)
{
    // Held for the whole render, so that WritesIntoOutput, which takes the same lock, cannot
    // change operators or the provider meanwhile.
    const std::lock_guard lock(mOperators.GetLock());
    mRenderId = renderId;
    mRenderSize = renderSize ? std::array{renderSize[0], renderSize[1]} : std::array{0u, 0u};
    mFrameSize = frameSize ? std::array{frameSize[0], frameSize[1]} : std::array{0u, 0u};
    mProvider = provider;
    mLastError = mErrorDetail = mPassCount = 0;
    // An abort counts from here on; one requested earlier is forgotten.
    mAbort.store(false);
    if (program.IsEmpty() || !output || !provider) {
        mLastError = kNoProgramOrOutput;
        return false;
    }
    const CUlPropertyList& properties = output->GetProperties();
    // Both properties have to be there. Otherwise the size is 0 x 0, which GetMaskBuffer takes as
    // unknown and then leaves its coordinates unscaled by it.
    const bool hasInputSize = properties.Find("inData.width") && properties.Find("inData.height");
    mInputSize = hasInputSize ? std::array{uint32_t(properties.GetInt("inData.width")),
                                           uint32_t(properties.GetInt("inData.height"))}
                              : std::array{0u, 0u};
    try {
        CUlString text = program;
        // Any value but 0 selects set 1, so a cacheSet of 2 does too.
        const uint32_t set = cacheSet ? 1 : 0;
        for (uint32_t slot = 0; slot < kFrameCacheSlots; ++slot) {
            // Without the frame cache the slots are emptied, or a readout could start workers left
            // over from an earlier render.
            mCurrentKeys[slot] = useFrameCache ? mFrameCacheKeys[slot][set] : nullptr;
            mCurrentFrames[slot] = useFrameCache ? mFrameCacheFrames[slot][set].get() : nullptr;
        }
        if (!useFrameCache)
            RemoveReadoutSteps(text);
        CRender(*this, scale, rightEye).Run(text, *output);
    } catch (const SRenderError& error) {
        mLastError = error.code;
        // Failed renders are swept as well: a plane cut short by an abort would otherwise stay in
        // the cache and be taken for a complete one next time.
        SweepMaskBuffers();
        return false;
    } catch (const std::bad_alloc&) {
        // The step fails as a pass that could not run; the thread's mark tells the caller why.
        vodurav::utility::NoteFailedAllocation();
        mLastError = kOperatorPassFailed;
        SweepMaskBuffers();
        return false;
    }
    SweepMaskBuffers();
    // An error noted without an exception fails the render too, and it takes precedence over an
    // abort.
    if (mLastError != 0)
        return false;
    if (mAbort.load()) {
        mLastError = kAborted;
        return false;
    }
    return true;
}

} // namespace Kestrine
