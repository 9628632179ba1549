// What the grading model asks of a renderer for one frame: a look at a time, with colour readouts.
// Both renderers take it.
#pragma once

#include "engine/foundation/text/CUlString.h"

#include <algorithm>
#include <array>
#include <vector>

class CUlFrameBuffer;

namespace Kestrine {

class CGrading;
class CUlGradingParamStorage;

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
    /// The output's own pixels are to be written, in its channel and row order, rather than the
    /// output take a frame of the engine's; a failed render may leave them partly written.
    bool writeIntoOutput = false;
};

/// Hands the render's readouts to the engine, which answers them from the layer of `key`: the
/// readout key itself, or the copy of it that the program renders.
template <class Engine>
void QueueReadouts(Engine& engine, const SGradingRender& render, CUlGradingParamStorage* key)
{
    engine.SetReadoutTarget(key, render.readoutLayer);
    if (render.readouts && key)
        for (const SGradingReadout& readout : *render.readouts)
            engine.AddColorIDRequest(readout.x, readout.y, readout.name);
}

/// Takes every answer that the engine holds, and gives each to the first unanswered readout of its
/// name.
template <class Engine>
void CollectReadouts(Engine& engine, const SGradingRender& render)
{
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
}

} // namespace Kestrine
