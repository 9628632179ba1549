// Fades each channel from the source (phase 0) to the second frame (phase 1).
#include "UlGPGPUShaders.cl"

SHADER_KERNEL(COMPOP_FADE, INPUTS(texture1_RECT), PARAMETERS(phase))
{
    return Blend(phase, SECOND, SOURCE);
}
