#include "engine/cpu/engine/RenderGrading.h"

#include "engine/framebuffer/CUlFrameBuffer.h"
#include "engine/look/program/FadeShaderChain.h"

namespace Kestrine {

bool RenderGrading(CUlCPUCompositingEngine& engine, const SGradingRender& render)
{
    CUlSimpleCompDataProvider provider;
    provider.AddFrameBuffer("frame", &render.frame);
    CUlString program = "frame";
    // A key that the program copies, for a moving mask or the like, is read out in its copy.
    CUlGradingParamStorage* readoutKey = render.readoutKey;
    BuildFadeShaderChain(program, provider, render.look, render.time,
                         {.followedKey = readoutKey ? &readoutKey : nullptr});
    engine.SetReadoutTarget(readoutKey, render.readoutLayer);
    if (render.readouts && render.readoutKey)
        for (const SGradingReadout& readout : *render.readouts)
            engine.AddColorIDRequest(readout.x, readout.y, readout.name);
    const uint32_t size[2] = {render.frame.GetWidth(), render.frame.GetHeight()};
    const bool rendered =
        engine.RenderCompositingProgram(program, &provider, size, size, nullptr, &render.output,
                                        nullptr, nullptr, false, 0, false, render.scale, 1);
    float value[4];
    CUlString name;
    while (engine.FetchColorIDResult(value, name)) {
        if (!render.readouts)
            continue;
        for (SGradingReadout& readout : *render.readouts)
            if (!readout.answered && readout.name == name) {
                std::copy_n(value, 4, readout.value.begin());
                readout.answered = true;
                break;
            }
    }
    return rendered;
}

} // namespace Kestrine
