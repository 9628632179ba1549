// Applies a 3D table: red along its width, green along its height, blue along its depth.
#include "LookupTables.cl"

SHADER_KERNEL(COMPOP_LUT3D, INPUTS(texture1_3D), PARAMETERS(__scale1, __offset1))
{
    const float4 c = SOURCE;
    const float4 at = TableCoordinates(c, __scale1, __offset1);
    return WithAlpha(ContinueOutsideUnit(c, FetchCube(texture1_3D, texSampler3D, at)), c.w);
}
