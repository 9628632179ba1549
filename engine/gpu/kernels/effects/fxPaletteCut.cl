// Rounds each channel to the nearest of a number of levels.
#include "UlGPGPUShaders.cl"

SHADER_KERNEL(fxPaletteCut, INPUTS(), PARAMETERS(numOfColors, invNumOfColors))
{
    const float4 c = SOURCE;
    return WithAlpha(floor(Saturate(c) * numOfColors + 0.5f) * invNumOfColors, c.w);
}
