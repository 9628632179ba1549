// Edges as grey strokes on white.
#include "Sobel.cl"

SHADER_KERNEL(fxCrayonDrawing, INPUTS(), PARAMETERS(desatCoeffs))
{
    return WithAlpha(1.0f - EdgeStrength(texture0_RECT, fragment_texcoord0, desatCoeffs), SOURCE.w);
}
