// The part of a renderer that does not depend on its frames: the registry of its operators, which
// a grading leaves when it changes or dies, and what the core keeps. `Derived` is the engine.
#pragma once

#include "engine/composite/operators/CUlCompositeOperator.h"
#include "engine/composite/operators/CUlCompositingEngineCore.h"
#include "engine/composite/operators/CUlOperatorRegistry.h"
#include "engine/composite/program/CUlStackMachine.h"
#include "engine/foundation/object/CUlTypedNotify.h"

namespace Kestrine {

template <class Derived>
class CUlCompositingEngineBase : public CUlCompositingEngineCore, public CUlTypedNotify
{
public:
    using COperator = CUlCompositeOperator<Derived>;

    /// Null when there is none under that name.
    COperator* FindOperator(std::string_view name) const { return mOperators.Find(name); }
    size_t GetOperatorCount() const { return mOperators.GetCount(); }

    // CUlTypedNotify: a grading that changes or dies loses its operator.

    void OnChanged(CUlRunTimeTypeInfo* object) override { OnDeleted(object); }
    void OnDeleted(CUlRunTimeTypeInfo* object) override { mOperators.OnGradingGone(object); }

protected:
    template <class, class>
    friend class CUlStackMachine;

    CUlCompositingEngineBase() = default;
    ~CUlCompositingEngineBase() = default;

    /// From here on other threads' notifications reach the registry: the engine calls it last
    /// in its constructor, and `StopListening` first in its destructor.
    void StartListening()
    {
        CUlShaderParamStorage::AddNotifyListener(this);
        CUlGradingParamStorage::AddNotifyListener(this);
    }
    void StopListening()
    {
        CUlShaderParamStorage::RemoveNotifyListener(this);
        CUlGradingParamStorage::RemoveNotifyListener(this);
    }

    COperator* AddOperator(CUlGradingParamStorage* grading, uint32_t operandCount,
                           const CUlString& name)
    {
        return mOperators.Add(static_cast<Derived*>(this), grading, operandCount, name);
    }

    CUlOperatorRegistry<COperator> mOperators;
};

} // namespace Kestrine
