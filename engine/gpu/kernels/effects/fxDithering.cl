// Cuts each channel to a number of levels with a checkerboard dither, green opposite to red and
// blue.
#include "UlGPGPUShaders.cl"

SHADER_KERNEL(fxDithering, INPUTS(), PARAMETERS(numOfColors, invNumOfColors))
{
    const float4 c = SOURCE;
    const int2 position = convert_int2(fragment_texcoord0.xy);
    const bool isEven = ((position.x + position.y) & 1) == 0;
    const float4 dither = isEven ? RGB(0.75f, 0.25f, 0.75f) : RGB(0.25f, 0.75f, 0.25f);
    return WithAlpha(floor(Saturate(c) * numOfColors + dither) * invNumOfColors, c.w);
}
