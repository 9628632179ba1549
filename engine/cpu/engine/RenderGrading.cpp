#include "engine/cpu/engine/RenderGrading.h"

#include "engine/framebuffer/CUlFrameBuffer.h"
#include "engine/look/program/FadeShaderChain.h"

namespace Kestrine {
namespace {

/// The render's program over "frame", whose keys and LUTs `provider` then holds. A key that the
/// program copies, for a moving mask or the like, is read out in its copy: `readoutKey`.
CUlString BuildProgram(const SGradingRender& render, CUlSimpleCompDataProvider& provider,
                       CUlGradingParamStorage*& readoutKey)
{
    provider.AddFrameBuffer("frame", &render.frame);
    CUlString program = "frame";
    readoutKey = render.readoutKey;
    BuildFadeShaderChain(program, provider, render.look, render.time,
                         {.followedKey = readoutKey ? &readoutKey : nullptr});
    return program;
}

} // namespace

bool RenderGrading(CUlCPUCompositingEngine& engine, const SGradingRender& render)
{
    CUlSimpleCompDataProvider provider;
    CUlGradingParamStorage* readoutKey = nullptr;
    const CUlString program = BuildProgram(render, provider, readoutKey);
    QueueReadouts(engine, render, readoutKey);
    const uint32_t size[2] = {render.frame.GetWidth(), render.frame.GetHeight()};
    struct SWriting
    {
        CUlCPUCompositingEngine& engine;
        ~SWriting() { engine.SetWritesIntoOutput(false); }
    } const writing{engine};
    engine.SetWritesIntoOutput(render.writeIntoOutput);
    const bool rendered =
        engine.RenderCompositingProgram(program, &provider, size, size, nullptr, &render.output,
                                        nullptr, nullptr, false, 0, false, render.scale, 1);
    CollectReadouts(engine, render);
    // A layer without its LUT renders a checkerboard in its place, which is no picture of the look.
    return rendered && engine.GetLastErrorDetail() == 0;
}

bool WritesIntoOutput(CUlCPUCompositingEngine& engine, const SGradingRender& render)
{
    CUlSimpleCompDataProvider provider;
    CUlGradingParamStorage* readoutKey = nullptr;
    const CUlString program = BuildProgram(render, provider, readoutKey);
    return engine.WritesIntoOutput(program, provider, render.output, readoutKey, render.scale);
}

} // namespace Kestrine
