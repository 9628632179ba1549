// The Kuwahara filter over four windows of 3 x 3 pixels.
#include "Kuwahara.cl"

SHADER_KERNEL(fxKuwaharaFilter5x5, INPUTS(), PARAMETERS())
{
    return Kuwahara(texture0_RECT, fragment_texcoord0, 2);
}
