// How a LUT reaches the shader machine: its tables on texture units, the uniforms that scale a
// colour to texture coordinates, and the step that samples it.
#pragma once

#include "engine/cpu/machine/CUlCPUShaderVM.h"
#include "engine/foundation/text/CUlString.h"

class CUlScriptParser;

namespace Kestrine {

class CUl3DLUT;

/// A cube with a shaper puts the shaper on `unit` and the cube on the next one.
bool BindLutTables(CUlCPUShaderVM& vm, uint32_t unit, const CUl3DLUT& lut);
/// "__scaleN" and "__offsetN" for N = `unit`, from the shaper's table when there is one, else from
/// the LUT's.
void DefineLutUniforms(CUlScriptParser& script, const CUl3DLUT& lut, uint32_t unit = 1);
/// "ULVARA.LUT.1D", "ULVARA.LUT.3D" or, for a cube with a shaper, "ULVARA.LUT.1D3D".
CUlString GetLutStepName(const CUl3DLUT& lut);

} // namespace Kestrine
