// Combines the picture with a colour. Per channel, the last selector that is not negative chooses
// the mode: multiply, add, screen, lighten or darken. With none, the colour replaces the picture.
#include "UlGPGPUShaders.cl"

SHADER_KERNEL(fxTinting, INPUTS(), PARAMETERS(color, invColor, cmp0, cmp1, cmp2, cmp3, cmp4))
{
    const float4 c = SOURCE;
    float4 result = IfNegative(cmp0, color, c * color);
    result = IfNegative(cmp1, result, c + color);
    result = IfNegative(cmp2, result, 1.0f - (1.0f - c) * invColor);
    result = IfNegative(cmp3, result, Max(c, color));
    return IfNegative(cmp4, result, Min(c, color));
}
