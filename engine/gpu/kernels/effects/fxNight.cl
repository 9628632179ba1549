// The picture as the eye sees it at night, tinted.
#include "Scotopic.cl"

#define kLeastXyz RGB(0.01f, 0.0f, 0.0f)

SHADER_KERNEL(fxNight, INPUTS(), PARAMETERS(colorTone))
{
    const float4 c = SOURCE;
    return WithAlpha(ScotopicLuminance(c, kLeastXyz) * colorTone, c.w);
}
