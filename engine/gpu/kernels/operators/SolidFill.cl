// Fills the frame with one colour.
#include "UlGPGPUShaders.clh"

SHADER_KERNEL(SolidFill, INPUTS(), PARAMETERS(FillColor))
{
    return FillColor;
}
