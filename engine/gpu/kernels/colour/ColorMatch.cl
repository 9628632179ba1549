// Matches a reference by a power between the source's levels and the reference's. Alpha takes only
// the output scale and offset.
#include "UlGPGPUShaders.cl"

SHADER_KERNEL(ColorMatch, INPUTS(), PARAMETERS(black, inScale, refBlack, outScale, exponent))
{
    const float4 c = SOURCE;
    return WithAlpha(SignedPow((c - black) * inScale, exponent), c.w) * outScale + refBlack;
}
