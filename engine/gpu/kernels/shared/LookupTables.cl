// What the three LUT operators share.
#pragma once

#include "Curves.cl"

// `scale` and `offset` put the ends of the table's domain on the centres of its end entries.
INLINE float4 TableCoordinates(float4 colour, float4 scale, float4 offset)
{
    return Saturate(colour) * scale + offset;
}

INLINE float4 Read1DTable(__read_only image2d_t table, float4 at)
{
    return RGB(TEXs_1d_x_(at.x, table, texSampler1D), TEXs_1d_y_(at.y, table, texSampler1D),
               TEXs_1d_z_(at.z, table, texSampler1D));
}
