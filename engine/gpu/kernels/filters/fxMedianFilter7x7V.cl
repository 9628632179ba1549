// The median of 7 pixels of a column.
#include "Median.cl"

SHADER_KERNEL(fxMedianFilter7x7V, INPUTS(), PARAMETERS())
{
    return Median(texture0_RECT, fragment_texcoord0, -kAlongColumn, 7);
}
