// Blurs the chain's input vertically where fxAntiAliasH has marked it.
#include "AntiAlias.cl"

SHADER_KERNEL(fxAntiAliasComposerH, INPUTS(texture1_RECT), PARAMETERS(w1, invSum))
{
    return BlurAcrossFeature(texture0_RECT, texture1_RECT, fragment_texcoord0, kAlongRow, w1,
                             invSum);
}
