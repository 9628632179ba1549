// The median of 5 pixels of a row.
#include "Median.cl"

SHADER_KERNEL(fxMedianFilter5x5H, INPUTS(), PARAMETERS())
{
    return Median(texture0_RECT, fragment_texcoord0, kAlongRow, 5);
}
