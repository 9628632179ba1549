// Which shaders of a grading become layers, and where its groups blend: the part of the layer loop
// that both renderers share. Bypassed layers, empty groups and hidden groups drop out; an opaque
// group runs as plain layers.
#pragma once

#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/mask/model/CUlShadingMask.h"

#include <fmt/format.h>

#include <mutex>
#include <vector>

namespace Kestrine {

/// Below this a group is not drawn at all; from the upper one on it needs no blend.
inline constexpr float kGroupHidden = 0.001f, kGroupOpaque = 0.999f;

/// What the layers of `grading` are built from, as text: a change in it makes them stale.
inline CUlString DescribeBuildSource(const CUlGradingParamStorage& grading, double scale)
{
    CUlString text = fmt::format("{}\n", scale);
    // The masks written here may be drawn by the renderers of other threads meanwhile.
    const std::lock_guard lock(CUlShadingMask::GetDrawingMutex());
    for (const CUlShaderParamStorage& shader : grading.GetShaders())
        shader.WriteXml(text, 0, false);
    return text;
}

/// Appends the layers of `grading` in running order, a group that blends between its begin and end
/// markers. `make(i)` gives the layer of shader i; it is called for every shader as the walk
/// reaches it, also for those that a hidden group then drops, so that what it throws is thrown.
template <class Layer, class Make>
void ArrangeLayers(const CUlGradingParamStorage& grading, std::vector<Layer>& layers, Make make)
{
    std::vector<size_t> groups; ///< where each open group's begin marker lies in `layers`
    for (uint32_t i = 0; i < grading.GetShaderCount(); ++i) {
        const CUlShaderParamStorage* shader = grading.GetShader(i);
        if (!shader)
            continue;
        const CUlString& name = shader->GetShaderName();
        if (name.EqualsNoCase("__GroupBegin")) {
            groups.push_back(layers.size());
            layers.push_back(make(i));
            continue;
        }
        if (name.EqualsNoCase("__GroupEnd")) {
            // A stray end marker has no group to close.
            if (groups.empty())
                continue;
            const size_t begin = groups.back();
            groups.pop_back();
            if (begin + 1 == layers.size()) {
                layers.pop_back();
            } else if (shader->IsVisible() && shader->GetOpacity() > kGroupHidden) {
                if (shader->GetOpacity() < kGroupOpaque)
                    layers.push_back(make(i));
                else
                    layers.erase(layers.begin() + std::ptrdiff_t(begin));
            } else {
                layers.resize(begin);
            }
            continue;
        }
        if (!shader->IsBypassed(false))
            layers.push_back(make(i));
    }
}

} // namespace Kestrine
