// The GPU engine's render: one program run over a stack of operands, from the first step to the
// caller's frame reference.
#include "engine/composite/program/CompositingProgram.h"
#include "engine/composite/program/IUlCompositingEngine.h"
#include "engine/gpu/engine/CUlGPUCompositingEngine.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/program/IUlCompDataProvider.h"
#include "platform/abi/Suites.h"

namespace Kestrine {

using Engine = CUlGPUCompositingEngine;

/// Every failing step throws it; the render catches it at its boundary.
struct SGPURenderFailed
{};

class Engine::CRender
{
public:
    CRender(Engine& engine, IUlCompDataProvider& provider, double scale)
        : mEngine(engine), mProvider(provider), mScale(scale)
    {}

    /// True when the program left a frame, which is then in `result`.
    bool Run(CUlString program, TV::VideoFrameRef& result)
    {
        CUlString step;
        while (TakeNextStep(program, step)) {
            const SClassifiedStep kind = ClassifyStep(step, kGpuBuiltInSteps);
            switch (kind.kind) {
            case EStepKind::Placeholder:
                mStack.emplace_back();
                break;
            case EStepKind::Source:
                PushSource(step);
                break;
            case EStepKind::BuiltIn:
                RunBuiltIn(kind.builtIn);
                break;
            case EStepKind::Operator:
                RunOperatorStep(step);
                break;
            }
        }
        return Finish(result);
    }

    /// Whether the end of the render may drop the operators that it did not use.
    bool mSweep = true;

private:
    [[noreturn]] static void Fail() { throw SGPURenderFailed{}; }

    void PushSource(const CUlString& name)
    {
        if (const TV::VideoFrameRef* frame = mProvider.GetVideoFrame(name)) {
            mStack.push_back({MakeSharedRef<COperand>(*frame, true), {}});
            return;
        }
        const CUl3DLUT* lut = mProvider.GetLut(name);
        if (!lut && !(lut = mEngine.GetCalibrationLut(name)))
            Fail();
        mStack.push_back({MakeSharedRef<COperand>(MakeSharedRef<CUlGPUTexture>(*lut)), {}});
    }

    void RunBuiltIn(EBuiltInStep word)
    {
        switch (word) {
        case EBuiltInStep::Push:
            if (mStack.empty())
                Fail();
            RealiseInstance(mStack.back());
            mSaved.push_back(mStack.back());
            break;
        case EBuiltInStep::Pop:
            if (mSaved.empty())
                Fail();
            mStack.push_back(std::move(mSaved.back()));
            mSaved.pop_back();
            break;
        default:
            break;
        }
    }

    void RunOperatorStep(const CUlString& step)
    {
        const SOperatorStep parsed = ParseOperatorStep(step);
        if (parsed.name.EqualsNoCase("*lut") &&
            (mStack.size() < 2 || !mStack.back().operand || !mStack.back().operand->mTexture))
            Fail();
        COperator* op = FindOrRegister(parsed.name);
        op->mUsed = true;
        if (op->mOperandCount == 1) {
            if (mStack.empty())
                Fail();
            if (mStack.back().operand)
                mStack.back().deferred.push_back({op, parsed.amount});
            return;
        }
        if (mStack.size() < op->mOperandCount)
            Fail();
        switch (ChooseTwoOperandRun(View(mStack.back()), View(mStack[mStack.size() - 2]), false,
                                    nullptr)) {
        case ETwoOperandChoice::DropTop:
            mStack.pop_back();
            return;
        case ETwoOperandChoice::DropSecond:
            mStack.erase(mStack.end() - 2);
            return;
        case ETwoOperandChoice::Run:
            break;
        }
        for (size_t i = 0; i < op->mOperandCount; ++i)
            RealiseInstance(mStack[mStack.size() - 1 - i]);
        if (mStack.back().operand.Get() == mStack[mStack.size() - 2].operand.Get()) {
            mStack.pop_back();
            return;
        }
        if (!mEngine.RunOperatorPass(*op, &mProvider, parsed.amount, mScale, mStack))
            Fail();
    }

    SEntryView View(const COperandInstance& entry)
    {
        auto& ops = mViewOperators.emplace_back();
        auto& amounts = mViewAmounts.emplace_back();
        for (const auto& deferred : entry.deferred) {
            ops.push_back(deferred.op);
            amounts.push_back(deferred.amount);
        }
        return {entry.operand.Get(), ops, amounts};
    }

    COperator* FindOrRegister(const CUlString& name)
    {
        if (COperator* op = mEngine.FindOperator(name))
            return op;
        CUlGradingParamStorage* grading = mProvider.GetGrading(name);
        COperator* op = grading ? mEngine.AddOperator(grading, 1, name) : nullptr;
        if (!op)
            Fail();
        return op;
    }

    /// Runs the entry's deferred operators over a stack of its own.
    void RealiseInstance(COperandInstance& entry)
    {
        if (entry.deferred.empty())
            return;
        if (!entry.operand) {
            entry.deferred.clear();
            return;
        }
        OperandStack single;
        single.push_back({entry.operand, {}});
        for (const auto& deferred : entry.deferred)
            if (!mEngine.RunOperatorPass(*deferred.op, &mProvider, deferred.amount, mScale, single))
                Fail();
        entry = std::move(single.back());
    }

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
            Fail();
        result = bottom.operand->mFrame;
        return true;
    }

    Engine& mEngine;
    IUlCompDataProvider& mProvider;
    double mScale;
    OperandStack mStack, mSaved;
    std::deque<std::vector<const void*>> mViewOperators;
    std::deque<std::vector<double>> mViewAmounts;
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
    const std::lock_guard lock(mRegistryLock);
    mAlgorithmVersion = algorithmVersion;
    MapFrame(frame, sequenceId, scale);
    if (!provider)
        return false;
    TV::VideoFrameRef result;
    CRender render(*this, *provider, scale);
    try {
        if (render.Run(program, result))
            frame = std::move(result);
    } catch (const SGPURenderFailed&) {
        return false;
    } catch (const SRenderError&) {
        return false;
    } catch (const std::exception&) {
        // A frame without a device interface, or memory that ran out.
        return false;
    }
    if (render.mSweep)
        SweepOperators();
    return true;
}

} // namespace Kestrine
