// The colour wheels.
#include "Correction.cl"

// Branch flag.
enum { kHdr };

SHADER_KERNEL(RiVodezWheels, INPUTS(texture2_2D, paiBrVector),
              PARAMETERS(WheelsMinGain, WheelsMinOffset, WheelsMaxGain, WheelsMaxOffset,
                         prePostScale, Specular, specOffset))
{
    const ColourWheels wheels = {WheelsMinGain, WheelsMinOffset, WheelsMaxGain, WheelsMaxOffset,
                                 prePostScale,  Specular,        specOffset};
    const float4 c = SOURCE;
    return WithAlpha(ApplyWheels(c, wheels, paiBrVector[kHdr], texture2_2D, kOnlyRow), c.w);
}
