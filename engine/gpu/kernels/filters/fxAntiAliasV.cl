// Marks thin vertical features.
#include "AntiAlias.cl"

SHADER_KERNEL(fxAntiAliasV, INPUTS(), PARAMETERS())
{
    return ThinFeatureMask(texture0_RECT, fragment_texcoord0, -kAlongColumn);
}
