// The gradient magnitude of each colour channel.
#include "Sobel.cl"

SHADER_KERNEL(fxSobelOperator, INPUTS(), PARAMETERS())
{
    return WithAlpha(native_sqrt(SquaredGradient(texture0_RECT, fragment_texcoord0)), SOURCE.w);
}
