// Which shaders of a grading become layers: the group rules that both renderers follow.
#pragma once

#include <cstdint>
#include <vector>

namespace Kestrine {

class CUlGradingParamStorage;

/// The shader indexes to build layers from, in order. A bypassed shader is left out; a group
/// keeps its begin marker and, below full opacity, its end marker; an empty group, or one that is
/// hidden or almost transparent, is left out whole; an end marker without a begin is ignored.
std::vector<uint32_t> SelectLayerShaders(const CUlGradingParamStorage& grading);

} // namespace Kestrine
