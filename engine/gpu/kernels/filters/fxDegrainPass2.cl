// Grain removal, second pass: smooths more widely and mixes the result with the chain's input.
#include "DirectionalSmoothing.cl"

SHADER_KERNEL(fxDegrainPass2, INPUTS(texture1_RECT), PARAMETERS(maxDiff5, strength))
{
    return Blend(strength, Smooth5x5(texture0_RECT, fragment_texcoord0, maxDiff5), SECOND);
}
