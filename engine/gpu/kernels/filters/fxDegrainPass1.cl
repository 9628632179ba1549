// Grain removal, first pass.
#include "DirectionalSmoothing.cl"

SHADER_KERNEL(fxDegrainPass1, INPUTS(), PARAMETERS(maxDiff3))
{
    return Smooth3x3(texture0_RECT, fragment_texcoord0, maxDiff3);
}
