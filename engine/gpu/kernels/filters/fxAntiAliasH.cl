// Marks thin horizontal features.
#include "AntiAlias.cl"

SHADER_KERNEL(fxAntiAliasH, INPUTS(), PARAMETERS())
{
    return ThinFeatureMask(texture0_RECT, fragment_texcoord0, kAlongRow);
}
