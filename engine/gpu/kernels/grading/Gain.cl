// A gain on all four channels.
#include "UlGPGPUShaders.cl"

SHADER_KERNEL(Gain, INPUTS(), PARAMETERS(gain))
{
    return SOURCE * gain;
}
