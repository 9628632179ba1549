// The grading model's render on a GPU: a look at a time over one frame in host memory, with
// colour readouts.
#pragma once

#include "engine/composite/program/GradingRender.h"
#include "engine/gpu/engine/DIvOROreveredevoDiduzi.h"

namespace Kestrine {

/// The frame goes to the device upside down and comes back the right way up: the engine counts
/// the rows of its readouts and masks from the bottom, as the picture is shown. False, with the
/// output as it was, when the render fails or the frame cannot reach the device and back.
bool RenderGrading(DIvOROreveredevoDiduzi& engine, const SGradingRender& render);

} // namespace Kestrine
