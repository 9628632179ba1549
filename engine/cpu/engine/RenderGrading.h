// The grading model's render on the CPU: a look at a time over one frame, with colour readouts.
#pragma once

#include "engine/cpu/engine/CUlCPUCompositingEngine.h"

#include <vector>

namespace Kestrine {

class CGrading;

/// A colour pick in fractions of the width and height, and what the render found there.
struct SGradingReadout
{
    double x = 0, y = 0;
    CUlString name;
    std::array<float, 4> value{};
    bool answered = false;
};

struct SGradingRender
{
    const CGrading& look;
    double time = 0;
    const CUlFrameBuffer& frame;
    CUlFrameBuffer& output;
    /// Answered from the picture after this layer of this key; none without a key.
    std::vector<SGradingReadout>* readouts = nullptr;
    CUlGradingParamStorage* readoutKey = nullptr;
    uint32_t readoutLayer = 0;
    double scale = 1;
};

/// False, with the output as it was and the engine's last error set, when the render fails.
bool RenderGrading(CUlCPUCompositingEngine& engine, const SGradingRender& render);

} // namespace Kestrine
