// The Kuwahara filter over four windows of 4 x 4 pixels.
#include "Kuwahara.cl"

SHADER_KERNEL(fxKuwaharaFilter7x7, INPUTS(), PARAMETERS())
{
    return Kuwahara(texture0_RECT, fragment_texcoord0, 3);
}
