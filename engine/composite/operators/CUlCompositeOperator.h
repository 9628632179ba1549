// An operator that a program's steps name, whichever renderer runs it: a built-in, or one made from
// a grading of the provider with the layers built from that grading's shaders.
#pragma once

#include "engine/foundation/text/CUlString.h"

#include <memory>
#include <vector>

namespace Kestrine {

class CUlGradingParamStorage;

/// Each engine defines its own `CLayer`.
template <class Engine>
class CUlCompositeOperator
{
public:
    class CLayer;

    CUlCompositeOperator(Engine* engine, CUlGradingParamStorage* grading, uint32_t operandCount,
                         CUlString name)
        : mEngine(engine), mGrading(grading), mOperandCount(operandCount), mName(std::move(name))
    {}

    Engine* mEngine;
    CUlGradingParamStorage* mGrading; ///< null for a built-in
    uint32_t mOperandCount;
    CUlString mName; ///< empty for a grading
    /// Set by a render that uses the operator, for an engine that drops the unused ones.
    bool mUsed = false;
    /// A grading's layers, built on its first run and kept for later renders.
    std::vector<std::unique_ptr<CLayer>> mLayers;
    /// What the layers were built from. An edit of a grading sends no notification, so each run
    /// compares.
    CUlString mBuiltFrom;
};

} // namespace Kestrine
