// The median of 7 pixels of a row.
#include "Median.cl"

SHADER_KERNEL(fxMedianFilter7x7H, INPUTS(), PARAMETERS())
{
    return Median(texture0_RECT, fragment_texcoord0, kAlongRow, 7);
}
