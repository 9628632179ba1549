/*
 * Sets up and tears down the CPU renderer and keeps what outlasts a single render. The constructor
 * registers the built-in operators and fills every frame-cache slot with a frame, so later lookups
 * only match keys. Operands switch here between borrowed frames and frames of their own.
 */
#include "engine/cpu/engine/CUlCPUCompositingEngine.h"
#include "engine/cpu/engine/CUlCPULayer.h"

#include "engine/foundation/threads/CUlThread.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"

namespace Kestrine {
namespace {

struct SBuiltInOperator
{
    const char* name;
    uint32_t operandCount;
};

// The number is how many operands each one works on: "*over" needs two, "*noop" one.
constexpr SBuiltInOperator kBuiltInOperators[] = {{"*noop", 1}, {"*over", 2}, {"*overp", 2},
                                                  {"*fade", 2}, {"*lut", 2},  {"*readout", 1}};

} // namespace

CUlCPUCompositingEngine::COperand::COperand(std::shared_ptr<CUlComplexFrameBuffer> ownFrame)
{
    TakeFrame(std::move(ownFrame));
}

CUlCPUCompositingEngine::COperand::~COperand() = default;

void CUlCPUCompositingEngine::COperand::TakeFrame(std::shared_ptr<CUlComplexFrameBuffer> frame)
{
    mOwnFrame = std::move(frame);
    // The raw pointer must follow the owning one, since readers use mFrame whether the frame is
    // owned or borrowed.
    mFrame = mOwnFrame.get();
    mProviderOwned = false;
}

CUlCPUCompositingEngine::CUlCPUCompositingEngine()
{
    for (const SBuiltInOperator& builtIn : kBuiltInOperators)
        AddOperator(nullptr, builtIn.operandCount, builtIn.name);
    for (auto& slot : mFrameCacheFrames)
        for (auto& frame : slot)
            frame = std::make_unique<CUlComplexFrameBuffer>();
    StartListening();
}

CUlCPUCompositingEngine::~CUlCPUCompositingEngine()
{
    // Listening stops before the operators are cleared, so no notification arrives while they are
    // being destroyed.
    StopListening();
    mOperators.Clear();
}

void CUlCPUCompositingEngine::RemoveOperator(const CUlString& shaderName)
{
    mOperators.RemoveUsingShader(shaderName);
}

void CUlCPUCompositingEngine::SetFrameCacheKey(void* key, uint32_t slot, uint32_t set)
{
    // Keys out of range are ignored without an error.
    if (slot < kFrameCacheSlots && set < 2)
        mFrameCacheKeys[slot][set] = static_cast<CUlThread*>(key);
}

CUlComplexFrameBuffer* CUlCPUCompositingEngine::FindCachedFrame(void* key, uint32_t slot)
{
    if (slot >= kFrameCacheSlots)
        return nullptr;
    // Each slot has two sets, and set 0 wins if both hold the key.
    for (uint32_t set = 0; set < 2; ++set)
        if (mFrameCacheKeys[slot][set] == key)
            return mFrameCacheFrames[slot][set].get();
    return nullptr;
}

void CUlCPUCompositingEngine::AnswerReadouts(const CUlComplexFrameBuffer& frame)
{
    AnswerReadoutRequests(
        frame.GetWidth(), frame.GetHeight(), false,
        [&](uint32_t column, uint32_t row, float* value) { frame.ReadPixel(column, row, value); });
}

} // namespace Kestrine
