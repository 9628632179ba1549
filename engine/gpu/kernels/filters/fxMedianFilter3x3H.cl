// The median of 3 pixels of a row.
#include "Median.cl"

SHADER_KERNEL(fxMedianFilter3x3H, INPUTS(), PARAMETERS())
{
    return Median(texture0_RECT, fragment_texcoord0, kAlongRow, 3);
}
