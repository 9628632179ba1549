// Where a compositing engine gets the things that a program names. All of them stay the provider's
// for the whole render, and a name that it does not know gives null.
#pragma once

#include "engine/foundation/containers/CUlList.h"
#include "engine/foundation/text/CUlString.h"
#include "platform/foundation/InterfaceRef.h"

class CUlComplexTransformation;
class CUlFloatingWindow;
class CUlFrameBuffer;
class CUlFraming;
class CUlPanAndScan;
class CUlSequenceNotes;

namespace Kestrine {
class CUl3DLUT;
class CUlGradingParamStorage;
class CUlShadingMask;
} // namespace Kestrine

namespace TV {
class IVideoFrame;
}

class IUlCompDataProvider
{
public:
    using VideoFrameRef = KVL::InterfaceRef<TV::IVideoFrame, TV::IVideoFrame>;

    virtual ~IUlCompDataProvider() = default;

    virtual bool IsAvailable() const = 0;
    virtual CUlFraming* GetFraming() const = 0;
    virtual bool GetOptionFlag() const = 0;
    /// `variant` is 0 or 1.
    virtual CUlString GetCompositingProgram(bool withSuffix, uint8_t variant) const = 0;
    virtual bool GetAuxiliaryFlag() const = 0;
    virtual bool HasMarkedInput() const = 0;
    virtual const CUlFrameBuffer* GetFrameBuffer(const CUlString& name) const = 0;
    virtual const Kestrine::CUl3DLUT* GetLut(const CUlString& /*name*/) const { return nullptr; }
    virtual Kestrine::CUlGradingParamStorage* GetGrading(const CUlString& name) const = 0;
    virtual Kestrine::CUlShadingMask* GetShadingMask(const CUlString& name) const = 0;
    virtual CUlPanAndScan* GetPanAndScan(const CUlString& name) const = 0;
    virtual CUlFloatingWindow* GetFloatingWindow(const CUlString& name) const = 0;
    virtual CUlComplexTransformation* GetComplexTransformation(const CUlString& name) const = 0;
    /// Whether this very object is on offer, under any name.
    virtual bool HasGrading(const Kestrine::CUlGradingParamStorage* grading) const = 0;
    virtual CUlList<CUlSequenceNotes>& GetSequenceNotes() = 0;
    virtual const VideoFrameRef* GetVideoFrame(const CUlString& /*name*/) const { return nullptr; }
    /// For the provider's owner to call before the render; the engines never do.
    virtual void WaitForPendingFrames() {}
    virtual void Finish() {}
};
