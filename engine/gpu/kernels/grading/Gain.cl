// A gain on all four channels.
#include "UlGPGPUShaders.clh"

SHADER_KERNEL(Gain, INPUTS(), PARAMETERS(gain))
{
    return SOURCE * gain;
}
