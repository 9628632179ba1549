/*
 * Walks the shaders once, in order, and keeps a stack of open groups so that an end marker can
 * judge everything selected since its begin marker. Visibility and opacity of a group are read
 * from its end marker.
 */
#include "engine/composite/layers/LayerSelection.h"

#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"

namespace Kestrine {
namespace {

/// Below this a group is not drawn at all; from the upper one on it needs no blend.
constexpr float kGroupHidden = 0.001f, kGroupOpaque = 0.999f;

} // namespace

std::vector<uint32_t> SelectLayerShaders(const CUlGradingParamStorage& grading)
{
    std::vector<uint32_t> selected;
    std::vector<size_t> groups; ///< where each open group's begin marker is in `selected`
    for (uint32_t i = 0; i < grading.GetShaderCount(); ++i) {
        const CUlShaderParamStorage* shader = grading.GetShader(i);
        if (!shader)
            continue;
        const CUlString& name = shader->GetShaderName();
        if (name.EqualsNoCase("__GroupBegin")) {
            groups.push_back(selected.size());
            selected.push_back(i);
            continue;
        }
        if (name.EqualsNoCase("__GroupEnd")) {
            if (groups.empty())
                continue;
            // The innermost group closes first. Positions still on the stack are lower than this
            // one, so the removals below leave them valid.
            const size_t begin = groups.back();
            groups.pop_back();
            if (begin + 1 == selected.size()) {
                selected.pop_back();
            } else if (shader->IsVisible() && shader->GetOpacity() > kGroupHidden) {
                // At 0.5 both markers stay around the members. From 0.999 on the begin marker goes
                // as well, and the members stand as if ungrouped.
                if (shader->GetOpacity() < kGroupOpaque)
                    selected.push_back(i);
                else
                    selected.erase(selected.begin() + std::ptrdiff_t(begin));
            } else {
                selected.resize(begin);
            }
            continue;
        }
        if (!shader->IsBypassed(false))
            selected.push_back(i);
    }
    return selected;
}

} // namespace Kestrine
