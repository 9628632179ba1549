// The stack machine that runs a compositing program, shared by both renderers: steps taken one by
// one, placeholders, "*push" and "*pop", operators found or registered from the provider's
// gradings, one-operand operators deferred on their entry, the rules for two operands, and the
// realising of an entry's deferred work. Failures throw SRenderError.
//
// `Derived` (CRTP) adds what its frames need:
//   void PushSource(const CUlString& name, CUlString& rest);  rest: the steps still to run
//   void RunOtherBuiltIn(EBuiltInStep word, const CUlString& step);
//   bool RunOperatorPass(COperator& op, double amount, OperandStack& stack);
//   void RealiseOperand(COperand& operand);  applies what waits on the operand itself
//   bool Aborted() const;
//   static bool IsLut(const COperand& operand);
//   static constexpr bool kHonoursForce;  whether a trailing '!' forces a two-operand step
#pragma once

#include "engine/composite/program/CompositingProgram.h"
#include "engine/composite/program/IUlCompositingEngine.h"
#include "engine/look/program/IUlCompDataProvider.h"

#include <deque>
#include <vector>

namespace Kestrine {

class CUlGradingParamStorage;

template <class Derived, class Engine>
class CUlStackMachine
{
public:
    using COperator = typename Engine::COperator;
    using COperand = typename Engine::COperand;
    using COperandInstance = typename Engine::COperandInstance;
    using OperandStack = typename Engine::OperandStack;

protected:
    using enum IUlCompositingEngine::ERenderError;

    CUlStackMachine(Engine& engine, IUlCompDataProvider& provider, double scale)
        : mEngine(engine), mProvider(provider), mScale(scale)
    {}

    /// Every step of `program`; the built-in words are the first `wordCount` of the table.
    void RunSteps(CUlString program, size_t wordCount)
    {
        CUlString step;
        while (TakeNextStep(program, step)) {
            if (Self().Aborted())
                throw SRenderError{kAborted};
            const SClassifiedStep kind = ClassifyStep(step, wordCount);
            switch (kind.kind) {
            case EStepKind::Placeholder:
                mStack.emplace_back();
                break;
            case EStepKind::Source:
                Self().PushSource(step, program);
                break;
            case EStepKind::BuiltIn:
                RunBuiltIn(kind.builtIn, step);
                break;
            case EStepKind::Operator:
                RunOperatorStep(step);
                break;
            }
        }
    }

    /// Realises the entry's operand and runs its deferred operators over a stack of its
    /// own; a placeholder only forgets them.
    void RealiseInstance(COperandInstance& entry)
    {
        if (entry.operand)
            Self().RealiseOperand(*entry.operand);
        if (entry.deferred.empty())
            return;
        if (!entry.operand) {
            entry.deferred.clear();
            return;
        }
        OperandStack single;
        single.push_back({entry.operand, {}});
        for (const auto& deferred : entry.deferred) {
            if (deferred.op->mName.EqualsNoCase("*noop"))
                continue;
            if (!Self().RunOperatorPass(*deferred.op, deferred.amount, single)) {
                if (Self().Aborted())
                    return;
                throw SRenderError{kDeferredOperatorFailed};
            }
        }
        entry = std::move(single.back());
    }

    void RunPass(COperator& op, double amount)
    {
        if (!Self().RunOperatorPass(op, amount, mStack))
            throw SRenderError{kOperatorPassFailed};
    }

    Engine& mEngine;
    IUlCompDataProvider& mProvider;
    double mScale;
    OperandStack mStack, mSaved;

private:
    Derived& Self() { return static_cast<Derived&>(*this); }

    void RunBuiltIn(EBuiltInStep word, const CUlString& step)
    {
        switch (word) {
        case EBuiltInStep::Mask:
            break;
        case EBuiltInStep::Push:
            if (mStack.empty())
                throw SRenderError{kPushOnEmptyStack};
            RealiseInstance(mStack.back());
            mSaved.push_back(mStack.back());
            break;
        case EBuiltInStep::Pop:
            if (mSaved.empty())
                throw SRenderError{kPopOnEmptySavedStack};
            mStack.push_back(std::move(mSaved.back()));
            mSaved.pop_back();
            break;
        default:
            Self().RunOtherBuiltIn(word, step);
            break;
        }
    }

    void RunOperatorStep(const CUlString& step)
    {
        const SOperatorStep parsed = ParseOperatorStep(step);
        if (parsed.name.EqualsNoCase("*lut")) {
            if (mStack.size() < 2)
                throw SRenderError{kTooFewEntries};
            if (!mStack.back().operand || !Derived::IsLut(*mStack.back().operand))
                throw SRenderError{kNotALut};
        }
        COperator* op = FindOrRegister(parsed.name);
        op->mUsed = true;
        if (op->mName.EqualsNoCase("*readout")) {
            if (mStack.empty() || !mStack.back().operand)
                return;
            RealiseInstance(mStack.back());
            RunPass(*op, parsed.amount);
            return;
        }
        if (op->mOperandCount == 1) {
            if (mStack.empty())
                throw SRenderError{kOperatorOnEmptyStack};
            if (mStack.back().operand)
                mStack.back().deferred.push_back({op, parsed.amount});
            return;
        }
        // Entries are counted before they are looked at.
        if (mStack.size() < op->mOperandCount)
            throw SRenderError{kTooFewOperands};
        switch (ChooseTwoOperandRun(View(mStack.back()), View(mStack[mStack.size() - 2]),
                                    Derived::kHonoursForce && parsed.forced,
                                    mEngine.FindOperator("*noop"))) {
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
        RunPass(*op, parsed.amount);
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
        if (!grading)
            throw SRenderError{kUnknownOperator};
        COperator* op = mEngine.AddOperator(grading, 1, name);
        if (!op)
            throw SRenderError{kOperatorPassFailed};
        return op;
    }

    std::deque<std::vector<const void*>> mViewOperators;
    std::deque<std::vector<double>> mViewAmounts;
};

} // namespace Kestrine
