// Whether a layer's parameters have left their rest values, read from the layer's script: a
// component differs when it lies more than 1e-9 from the value it is compared with.
#pragma once

#include <string_view>

class CUlScriptParser;

namespace Kestrine {

/// Any of .x, .y and .z differs from v; a missing component reads as v.
bool ParameterDiffers(const CUlScriptParser& variables, std::string_view name, double v);
/// .x from x, .y from y or .z from z; a missing component reads as the value it is compared with.
bool ParameterDiffers3(const CUlScriptParser& variables, std::string_view name, double x, double y,
                       double z);
/// As ParameterDiffers3, and .w against w.
bool ParameterDiffers4(const CUlScriptParser& variables, std::string_view name, double x, double y,
                       double z, double w);
/// .x differs from .y, or .y from .z; missing components read as 0.
bool ParameterNotGrey(const CUlScriptParser& variables, std::string_view name);
/// The low, mid and high values of a three-range parameter, such as "gainLow", "gainMid" and
/// "gainHigh" for the prefix "gain", are not all equal; missing ones read as 0.
bool ParameterLMHDiffers(const CUlScriptParser& variables, std::string_view prefix);

} // namespace Kestrine
