// Keys a green screen (screenColor below 0) or a blue one. `remap` chooses the packed pixel over a
// view for display; `showRange` chooses the view with the screen removed over the one with the
// matte in alpha.
#include "UlGPGPUShaders.cl"

// A packed channel carries the key in its whole part and the colour in its fraction, which only
// 32-bit frames can hold.
#define kPackedNoKey 1000.0f
#define kPackedFullKey 2000.0f
#define kLargestFraction 0.9995f

SHADER_KERNEL(fxKeyer, INPUTS(), PARAMETERS(screenColor, scaleToOne, remap, showRange))
{
    const float4 c = SOURCE;
    const float excess = CMPs_(screenColor.x, c.y - MAXs_(c.x, c.z), c.z - MAXs_(c.x, c.y));
    const float key = saturate(saturate(excess) * scaleToOne.x);

    const float4 whole = floor(Blend(key, kPackedFullKey, kPackedNoKey));
    const float4 packed =
        key > 0.0f ? WithAlpha(whole + Saturate(Min(c, kLargestFraction)), c.w) : c;
    const float4 matte = WithAlpha(c, 1.0f - key);
    const float4 removed = WithAlpha(c * (1.0f - key), c.w);
    return Blend(remap, packed, Blend(showRange, removed, matte));
}
