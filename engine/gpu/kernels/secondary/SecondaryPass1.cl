// Secondary correction, first pass: takes noise out of the picture that will be keyed.
#include "DirectionalSmoothing.cl"

SHADER_KERNEL(SecondaryPass1, INPUTS(), PARAMETERS(maxDiff3))
{
    return Smooth3x3(texture0_RECT, fragment_texcoord0, maxDiff3);
}
