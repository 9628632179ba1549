// Matches a reference by a power first and the levels after it.
#include "UlGPGPUShaders.cl"

SHADER_KERNEL(ColorMatch2, INPUTS(), PARAMETERS(black, scale, refBlack, exponent))
{
    const float4 c = SOURCE;
    return (WithAlpha(SignedPow(c, exponent), c.w) - black) * scale + refBlack;
}
