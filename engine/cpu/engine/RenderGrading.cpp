#include "engine/cpu/engine/RenderGrading.h"

#include "engine/framebuffer/CUlFrameBuffer.h"
#include "engine/look/program/FadeShaderChain.h"

namespace Kestrine {

bool RenderGrading(CUlCPUCompositingEngine& engine, const SGradingRender& render)
{
    CUlSimpleCompDataProvider provider;
    provider.AddFrameBuffer("frame", &render.frame);
    CUlString program = "frame";
    BuildFadeShaderChain(program, provider, render.look, render.time);
    QueueReadouts(engine, render);
    const uint32_t size[2] = {render.frame.GetWidth(), render.frame.GetHeight()};
    const bool rendered =
        engine.RenderCompositingProgram(program, &provider, size, size, nullptr, &render.output,
                                        nullptr, nullptr, false, 0, false, render.scale, 1);
    CollectReadouts(engine, render);
    return rendered;
}

} // namespace Kestrine
