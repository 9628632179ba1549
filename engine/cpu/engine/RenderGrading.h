// The grading model's render on the CPU: a look at a time over one frame, with colour readouts.
#pragma once

#include "engine/composite/program/GradingRender.h"
#include "engine/cpu/engine/CUlCPUCompositingEngine.h"

namespace Kestrine {

/// False, with the output as it was and the engine's last error set, when the render fails.
bool RenderGrading(CUlCPUCompositingEngine& engine, const SGradingRender& render);

} // namespace Kestrine
