// The layer loop of a grading operator, shared by both renderers: its layers kept in step with the
// grading, and run in order with their groups and the readouts taken on the way. What a frame is,
// and how a layer runs over it, is the renderer's.
#pragma once

#include "engine/composite/layers/LayerArrangement.h"
#include "engine/composite/layers/TemplateCache.h"
#include "platform/core/AllocationFailures.h"

#include <memory>
#include <span>
#include <vector>

namespace Kestrine {

/// Builds the operator's layers anew, through `build()`, when the grading or the render's scale
/// differs from what they were built from; `dropStale()` runs before stale layers go. False when
/// an allocation of the calling thread failed during the build, which the caller fails as short
/// of memory: none of those layers is kept (one whose LUT could not be read would show a bad
/// texture for as long as it lived), and the next call builds them again, as it does after a build
/// that threw.
template <class Operator, class DropStale, class Build>
[[nodiscard]] bool KeepLayersCurrent(Operator& op, double scale, DropStale dropStale, Build build)
{
    const CUlString builtFrom = DescribeBuildSource(*op.mGrading, scale);
    if (builtFrom != op.mBuiltFrom) {
        dropStale();
        op.mLayers.clear();
        op.mBuiltFrom = {};
    }
    if (!op.mLayers.empty())
        return true;
    // A build that throws may leave some layers behind: stale, they go at the next call.
    op.mBuiltFrom = {};
    const vodurav::utility::AllocationWatch memory;
    build();
    if (memory.SawFailure()) {
        dropStale();
        op.mLayers.clear();
        op.mBuiltFrom = {};
        return false;
    }
    op.mBuiltFrom = builtFrom;
    return true;
}

/// Whether the loop below runs the passes of a layer that is neither a group's begin nor its end:
/// one that needs finer pixels than the render's scale is left out.
inline bool RunsAtScale(const SLayerDefinition& definition, double scale)
{
    return definition.passCount > 0 && !(scale < definition.minPixelSize - 1e-9);
}

/// Runs `layers` over the renderer's current picture, which `pass` holds:
///   Saved SaveGroup();  a copy of the current picture; empty when it cannot be made
///   bool BlendGroup(Saved before, float opacity);  from `before` towards the current picture
///   bool RunLayer(Layer& layer);  the layer's passes, from the current picture on
///   void AnswerReadouts();  from the current picture
/// With `readoutHere`, the readouts are answered after the last layer before shader
/// `readoutLayer`. False when a step fails, or a group end has no begin.
template <class Layer, class Pass>
bool RunLayerLoop(std::span<const std::unique_ptr<Layer>> layers, double scale, bool readoutHere,
                  uint32_t readoutLayer, Pass& pass)
{
    std::vector<decltype(pass.SaveGroup())> groups;
    for (size_t i = 0; i < layers.size(); ++i) {
        Layer& layer = *layers[i];
        const SLayerDefinition& definition = layer.mDefinition;
        if (definition.shaderName.StartsWith("__", true)) {
            if (layer.IsGroupBegin()) {
                auto saved = pass.SaveGroup();
                if (!saved)
                    return false;
                groups.push_back(std::move(saved));
                continue;
            }
            if (!layer.IsGroupEnd() || groups.empty())
                return false;
            auto before = std::move(groups.back());
            groups.pop_back();
            if (!pass.BlendGroup(std::move(before), definition.opacity))
                return false;
            continue;
        }
        if (RunsAtScale(definition, scale) && !pass.RunLayer(layer))
            return false;
        const bool lastBeforeTarget =
            i + 1 == layers.size() || layers[i + 1]->mDefinition.shaderIndex >= readoutLayer;
        if (readoutHere && lastBeforeTarget)
            pass.AnswerReadouts();
    }
    return true;
}

} // namespace Kestrine
