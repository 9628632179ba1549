// What the model knows of shaders by name, and the tests that tell a renderer which layers it can
// leave out. `ignoreGrayOut` disregards the values that show a secondary's key during editing.
#pragma once

#include <string_view>

namespace Kestrine {

class CUlGradingAnimation;
class CUlGradingParamStorage;
class CUlShaderParamStorage;

/// A known shader does nothing while its parameters are at their defaults.
bool IsKnownShader(std::string_view shaderName);

/// Whether the layer's parameters make its shader do nothing.
bool IsAtDefaults(const CUlShaderParamStorage& layer, bool ignoreGrayOut);
/// Layers in hidden groups and the steps into and out of linear light do not count.
bool AreAllLayersBypassed(const CUlGradingParamStorage& key, bool ignoreGrayOut);

/// Whether a pixel's result depends on the pixels around it.
bool IsNeighbourhoodShader(const CUlShaderParamStorage& layer);
bool HasNoNeighbourhoodLayer(const CUlGradingParamStorage& key);

/// Whether any key has a layer whose shader name ends in "ToAlpha".
bool HasToAlphaLayer(const CUlGradingAnimation& animation);

} // namespace Kestrine
