// A grey relief.
#include "UlGPGPUShaders.cl"

#define kFlatGrey 0.333333333333f

SHADER_KERNEL(fxEmboss, INPUTS(), PARAMETERS(embossLevel))
{
    const float4 c = SOURCE;
    const float4 slope = c * -3.0f + SOURCE_AT(0, -1) * 1.5f + SOURCE_AT(-1, 0) * 1.5f;
    return WithAlpha(Dot3(slope, embossLevel) + kFlatGrey, c.w);
}
