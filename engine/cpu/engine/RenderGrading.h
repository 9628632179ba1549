// The grading model's render on the CPU: a look at a time over one frame, with colour readouts.
#pragma once

#include "engine/composite/program/GradingRender.h"
#include "engine/cpu/engine/CUlCPUCompositingEngine.h"

namespace Kestrine {

/// False, with the engine's last error set, when the render fails; the output is as it was, unless
/// the render was to write into it (`writeIntoOutput`), which it may have left partly written.
bool RenderGrading(CUlCPUCompositingEngine& engine, const SGradingRender& render);

} // namespace Kestrine
