// The median of 3 pixels of a column.
#include "Median.cl"

SHADER_KERNEL(fxMedianFilter3x3V, INPUTS(), PARAMETERS())
{
    return Median(texture0_RECT, fragment_texcoord0, -kAlongColumn, 3);
}
