// The grading model's render on the CPU: a look at a time over one frame, with colour readouts.
#pragma once

#include "engine/composite/program/GradingRender.h"
#include "engine/cpu/engine/CUlCPUCompositingEngine.h"

namespace Kestrine {

/// False, with the engine's last error set, when the render fails; the output is as it was, unless
/// the render was to write into it (`writeIntoOutput`), which it may have left partly written.
/// False too, with the last error 0 and the error detail 1, when a layer could not have one of
/// its LUTs, as the GPU engine refuses such a look; the output then holds the render.
bool RenderGrading(CUlCPUCompositingEngine& engine, const SGradingRender& render);

/// Whether `RenderGrading`, given `render` with `writeIntoOutput`, writes the look's result into
/// the output's own pixels, in their order, for an output of `render.output`'s size and format
/// whose pixels are none of the source's: asked before the render, by the rule that it follows, so
/// that a caller makes a frame to lend only for a render that writes it. Renders nothing.
bool WritesIntoOutput(CUlCPUCompositingEngine& engine, const SGradingRender& render);

} // namespace Kestrine
