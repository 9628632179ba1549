/*
 * Puts a LUT's tables on texture units, defines the script variables that scale a colour into
 * table coordinates, and names the shader step that samples them. A caller that runs the step has
 * to pass the same LUT to the three functions and the same unit to the first two, since the
 * variable names carry the unit number.
 */
#include "engine/cpu/engine/LutBinding.h"

#include "engine/composite/layers/LayerPlan.h"
#include "engine/composite/textures/TextureKey.h"
#include "engine/look/lut/CUl3DLUT.h"
#include "engine/script/language/CUlScriptParser.h"

namespace Kestrine {

bool BindLutTables(CUlCPUShaderVM& vm, uint32_t unit, const CUl3DLUT& lut)
{
    const CUl3DLUT* shaper = lut.Is3D() ? lut.GetSubLut() : nullptr;
    const uint32_t size = lut.GetSize(), side = lut.Is3D() ? size : 1;
    // With `unit` 1, a plain cube of size 33 goes on unit 1 as 33 x 33 x 33; with a shaper, it
    // moves to unit 2.
    if (!vm.BindTexture(shaper ? unit + 1 : unit, size, side, side,
                        lut.Is3D() ? kTextureTarget3D : kTextureTarget1D, 4, lut.GetTable(), false))
        return false;
    return !shaper || vm.BindTexture(unit, shaper->GetSize(), 1, 1, kTextureTarget1D, 4,
                                     shaper->GetTable(), false);
}

void DefineLutUniforms(CUlScriptParser& script, const CUl3DLUT& lut, uint32_t unit)
{
    const CUl3DLUT& scaled = lut.GetSubLut() ? *lut.GetSubLut() : lut;
    for (int c = 0; c < 3; ++c)
        script.DefineVariable(fmt::format("__scale{}.{}", unit, "xyz"[c]), nullptr,
                              scaled.GetTextureScale()[c]);
    // A scale of 1 and an offset of 0 leave the fourth component as it is.
    script.DefineVariable(fmt::format("__scale{}.w", unit), nullptr, 1.0);
    for (int c = 0; c < 3; ++c)
        script.DefineVariable(fmt::format("__offset{}.{}", unit, "xyz"[c]), nullptr,
                              scaled.GetTextureOffset()[c]);
    script.DefineVariable(fmt::format("__offset{}.w", unit), nullptr, 0.0);
}

CUlString GetLutStepName(const CUl3DLUT& lut)
{
    return LutStepName(
        {.present = true, .is3D = lut.Is3D(), .hasShaper = lut.GetSubLut() != nullptr});
}

} // namespace Kestrine
