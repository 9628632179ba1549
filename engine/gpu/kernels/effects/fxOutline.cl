// Blackens strong edges. Each further whole step of the scaled edge strength negates the colour
// more.
#include "Sobel.cl"

SHADER_KERNEL(fxOutline, INPUTS(), PARAMETERS(lineWidth))
{
    const float4 c = SOURCE;
    const float steps = floor(EdgeStrength(texture0_RECT, fragment_texcoord0, 1.0f) * lineWidth.x);
    return WithAlpha((1.0f - steps) * c, c.w);
}
