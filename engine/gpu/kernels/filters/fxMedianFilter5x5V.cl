// The median of 5 pixels of a column.
#include "Median.cl"

SHADER_KERNEL(fxMedianFilter5x5V, INPUTS(), PARAMETERS())
{
    return Median(texture0_RECT, fragment_texcoord0, -kAlongColumn, 5);
}
