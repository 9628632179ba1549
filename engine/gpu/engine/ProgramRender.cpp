// The GPU engine's render: one program run over a stack of operands, from the first step to the
// caller's frame reference.
#include "engine/composite/program/CUlStackMachine.h"
#include "engine/gpu/engine/CUlGPULayer.h"
#include "engine/gpu/engine/DIvOROreveredevoDiduzi.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/program/IUlCompDataProvider.h"
#include "platform/abi/Suites.h"
#include "platform/core/AllocationFailures.h"

namespace Kestrine {

using Engine = DIvOROreveredevoDiduzi;

class Engine::CRender : public CUlStackMachine<CRender, Engine>
{
public:
    CRender(Engine& engine, IUlCompDataProvider& provider, double scale)
        : CUlStackMachine(engine, provider, scale)
    {}

    /// True when the program left a frame, which is then in `result`.
    bool Run(CUlString program, TV::VideoFrameRef& result)
    {
        RunSteps(std::move(program), kGpuBuiltInSteps);
        return Finish(result);
    }

    /// Whether the end of the render may drop the operators that it did not use.
    bool mSweep = true;

    // The machine's hooks: no transform waits on an operand, and a render runs to its end.

    static constexpr bool kHonoursForce = false;
    static bool IsLut(const COperand& operand) { return bool(operand.mTexture); }
    static bool Aborted() { return false; }
    static void RealiseOperand(COperand&) {}
    /// The GPU knows no other built-in word.
    static void RunOtherBuiltIn(EBuiltInStep, const CUlString&) {}

    bool RunOperatorPass(COperator& op, double amount, OperandStack& stack)
    {
        return mEngine.RunOperatorPass(op, &mProvider, amount, mScale, stack);
    }

    void PushSource(const CUlString& name, CUlString& /*rest*/)
    {
        if (const TV::VideoFrameRef* frame = mProvider.GetVideoFrame(name)) {
            mStack.push_back({MakeSharedRef<COperand>(*frame, true), {}});
            return;
        }
        const CUl3DLUT* lut = mProvider.GetLut(name);
        if (!lut)
            lut = mEngine.GetCalibrationLut(name);
        mStack.push_back({MakeSharedRef<COperand>(MakeSharedRef<DIdARAvivivi>(*lut)), {}});
    }

private:
    bool Finish(TV::VideoFrameRef& result)
    {
        if (mStack.empty())
            return false;
        COperandInstance bottom = std::move(mStack.front());
        mStack.clear();
        mSaved.clear();
        if (!bottom.operand) {
            mSweep = false;
            return false;
        }
        RealiseInstance(bottom);
        if (!bottom.operand->mFrame)
            throw SRenderError{kNoFrame};
        result = bottom.operand->mFrame;
        return true;
    }
};

void Engine::MapFrame(const TV::VideoFrameRef& frame, uint32_t sequenceId, double scale)
{
    const SvRect bounds = frame->GetBounds();
    const SequenceInfoSuite* sequence = mBasicSuite && sequenceId != kNoSequence
                                            ? AcquireSuite<SequenceInfoSuite>(*mBasicSuite)
                                            : nullptr;
    if (!sequence) {
        mFrameWidth = bounds.right - bounds.left;
        mFrameHeight = bounds.bottom - bounds.top;
        mFrameOffsetX = mFrameOffsetY = 0;
        return;
    }
    SvRect rect{};
    sequence->GetFrameRect(sequenceId, &rect);
    zelmediatypes::PixelAspectRatio sequenceAspect;
    sequence->GetPixelAspectRatio(sequenceId, &sequenceAspect.numerator,
                                  &sequenceAspect.denominator);
    mBasicSuite->ReleaseSuite(SequenceInfoSuite::kName, SequenceInfoSuite::kVersion);

    // Unknown ratios count as square, so that nothing is divided by 0.
    const double q = sequenceAspect.ToDouble(), p = frame->GetPixelAspectRatio().ToDouble();
    const TV::FramePosition position = frame->GetPosition();
    const double width = (rect.right - rect.left) / scale;
    mFrameHeight = (rect.bottom - rect.top) / scale;
    mFrameOffsetX = -scale * ((p - q) * width * 0.5 + position.x * p);
    mFrameOffsetY = -scale * position.y;
    mFrameWidth = width * q / p;
}

bool Engine::RenderCompositingProgram(const CUlString& program, IUlCompDataProvider* provider,
                                      TV::VideoFrameRef& frame, uint32_t sequenceId, double scale,
                                      uint32_t algorithmVersion)
{
    const std::lock_guard lock(mOperators.GetLock());
    mAlgorithmVersion = algorithmVersion;
    MapFrame(frame, sequenceId, scale);
    if (!provider)
        return false;
    TV::VideoFrameRef result;
    CRender render(*this, *provider, scale);
    try {
        if (render.Run(program, result))
            frame = std::move(result);
    } catch (const SRenderError&) {
        return false;
    } catch (const std::bad_alloc&) {
        vodurav::utility::NoteFailedAllocation();
        return false;
    } catch (const std::exception&) {
        // A frame without a device interface.
        return false;
    }
    if (render.mSweep)
        mOperators.SweepUnused();
    return true;
}

} // namespace Kestrine
