// Applies a 1D table whose outputs are the normalised coordinates of a 3D table.
#include "LookupTables.cl"

SHADER_KERNEL(COMPOP_LUT1D3D, INPUTS(texture1_1D, texture2_3D), PARAMETERS(__scale1, __offset1))
{
    const float4 c = SOURCE;
    const float4 at = Read1DTable(texture1_1D, TableCoordinates(c, __scale1, __offset1));
    return WithAlpha(ContinueOutsideUnit(c, FetchCube(texture2_3D, texSampler3D, at)), c.w);
}
