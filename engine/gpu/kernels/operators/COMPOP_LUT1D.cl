// Applies a 1D table.
#include "LookupTables.cl"

SHADER_KERNEL(COMPOP_LUT1D, INPUTS(texture1_1D), PARAMETERS(__scale1, __offset1))
{
    const float4 c = SOURCE;
    const float4 mapped = Read1DTable(texture1_1D, TableCoordinates(c, __scale1, __offset1));
    return WithAlpha(ContinueOutsideUnit(c, mapped), c.w);
}
