// The line of a pipeline log that describes a pixel format.
#pragma once

#include "engine/framebuffer/format/SFrameBufferFormat.h"
#include "engine/framebuffer/pipeline/CUlPipelinePath.h"

namespace Kestrine {

class CUlFrameBufferFormatStep : public CUlPipelineStep
{
public:
    explicit CUlFrameBufferFormatStep(const SFrameBufferFormat& format);
    static uint32_t GetTypeID() { return ClassIdOf<CUlFrameBufferFormatStep>(); }

    std::unique_ptr<CUlPipelineStep> Clone() const override;
    void AppendText(CUlString& text) const override;

private:
    SFrameBufferFormat mFormat;
};

} // namespace Kestrine
