// Fills the frame with one colour.
#include "UlGPGPUShaders.cl"

SHADER_KERNEL(SolidFill, INPUTS(), PARAMETERS(FillColor))
{
    return FillColor;
}
