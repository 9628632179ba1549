// Three-strip colour, from a 3D table.
#include "UlGPGPUShaders.cl"

// Reaches only entries 0 to 24 of a table of 32, whose contents allow for that.
#define kCubeScale 0.75f
#define kCubeOffset 0.015625f

SHADER_KERNEL(fxTechnicolor3strip, INPUTS(texture2_3D), PARAMETERS())
{
    const float4 c = SOURCE;
    const float4 at = Saturate(c) * kCubeScale + kCubeOffset;
    return WithAlpha(FetchCube(texture2_3D, texSampler3D, at), c.w);
}
