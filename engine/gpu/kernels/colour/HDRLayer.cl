// A gain on the colour, and a new alpha.
#include "UlGPGPUShaders.cl"

SHADER_KERNEL(HDRLayer, INPUTS(), PARAMETERS(newAlpha, gain))
{
    return WithAlpha(SOURCE * gain, newAlpha.x);
}
