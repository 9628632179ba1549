// What a renderer of compositing programs offers the rest of the engine. The CPU and GPU engines
// implement it; the grading model and the look sampler only create, render and destroy.
#pragma once

#include "engine/foundation/text/CUlString.h"

#include <cstdint>

class CUlFrameBuffer;
class IUlCompDataProvider;

namespace Kestrine {
class CUlComplexFrameBuffer;
}

class IUlCompositingEngine
{
public:
    /// The code a failed render leaves in GetLastError. A failing step throws it; the render
    /// catches it at its boundary.
    enum ERenderError : uint32_t
    {
        kRenderOK = 0,
        kNoProgramOrOutput = 1,
        kBadStretch = 2,
        kPushOnEmptyStack = 3,
        kPopOnEmptySavedStack = 4,
        kTooFewEntries = 5,
        kUnknownOperator = 6,
        kUnknownFloatingWindow = 8,
        kOperatorOnEmptyStack = 9,
        kTooFewOperands = 10,
        kOperatorPassFailed = 11,
        kDeferredOperatorFailed = 12,
        kTemplateMissing = 13,
        kNotALut = 14,
        kLutNotLoadable = 15,
        kNotAFile = 17,
        kAborted = 20,
        kNoFrame = 21,
    };

    virtual ~IUlCompositingEngine() = default;

    virtual bool CheckAvailable() = 0;
    virtual void Prepare() = 0;
    virtual uint32_t GetEngineKind() = 0;
    virtual void Release() = 0;
    /// `renderSize` and `frameSize` point at (width, height). `region` and the two reserved
    /// pointers are for engines that need them.
    virtual bool RenderCompositingProgram(const CUlString& program, IUlCompDataProvider* provider,
                                          const uint32_t* renderSize, const uint32_t* frameSize,
                                          const void* region, CUlFrameBuffer* output,
                                          void* reserved1, void* reserved2, bool rightEye,
                                          uint8_t cacheSet, bool useFrameCache, double scale,
                                          uint32_t renderId) = 0;
    virtual uint32_t GetLastError() = 0;
    virtual uint32_t GetLastErrorDetail() = 0;
    virtual bool QueryOptionA() = 0;
    virtual bool QueryOptionB() = 0;
    virtual CUlString& GetMessageText() = 0;
    virtual void* GetNativeHandle() = 0;
    virtual uint32_t GetPassCount() = 0;
    /// Drops every cached operator that has a layer of this shader.
    virtual void RemoveOperator(const CUlString& shaderName) = 0;
    virtual void SetFrameCacheKey(void* key, uint32_t slot, uint32_t set) = 0;
    virtual Kestrine::CUlComplexFrameBuffer* FindCachedFrame(void* key, uint32_t slot) = 0;
};

/// What a failing step throws.
struct SRenderError
{
    IUlCompositingEngine::ERenderError code;
};
