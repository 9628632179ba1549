// Two-strip colour: red stays, green and blue become one record.
#include "UlGPGPUShaders.cl"

#define kCyanRecord RGB(0.0f, 0.8f, 0.2f)

SHADER_KERNEL(fxTechnicolor2strip, INPUTS(), PARAMETERS())
{
    const float4 c = SOURCE;
    const float cyan = Dot3(c, kCyanRecord);
    return (float4)(c.x, cyan, cyan, c.w);
}
