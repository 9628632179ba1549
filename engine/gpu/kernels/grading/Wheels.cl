// A curve per channel, mirrored for negative values and continued in a straight line above 1.
#include "Curves.cl"

SHADER_KERNEL(Wheels, INPUTS(texture2_2D), PARAMETERS())
{
    const float4 c = SOURCE;
    const float4 magnitude = fabs(c);
    const float4 curved = ReadChannelCurves(texture2_2D, Encode(Saturate(magnitude)), kOnlyRow);
    return WithAlpha(SignOf(c) * ContinueOutsideUnit(magnitude, curved), c.w);
}
