// Marks thin horizontal features.
#include "AntiAlias.clh"

SHADER_KERNEL(fxAntiAliasH, INPUTS(), PARAMETERS())
{
    return ThinFeatureMask(texture0_RECT, fragment_texcoord0, kAlongRow);
}
