// Marks thin vertical features.
#include "AntiAlias.clh"

SHADER_KERNEL(fxAntiAliasV, INPUTS(), PARAMETERS())
{
    return ThinFeatureMask(texture0_RECT, fragment_texcoord0, -kAlongColumn);
}
