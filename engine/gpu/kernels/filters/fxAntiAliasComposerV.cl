// Blurs the chain's input horizontally where fxAntiAliasV has marked it.
#include "AntiAlias.cl"

SHADER_KERNEL(fxAntiAliasComposerV, INPUTS(texture1_RECT), PARAMETERS(w1, invSum))
{
    return BlurAcrossFeature(texture0_RECT, texture1_RECT, fragment_texcoord0, -kAlongColumn, w1,
                             invSum);
}
