// A luma curve (the table's w) that keeps the hue, then a curve per channel.
#include "Curves.cl"

// Branch flags.
enum { kHdr, kLumaCurve, kChannelCurves };

SHADER_KERNEL(RiVodezToneCurves, INPUTS(texture2_2D, paiBrVector), PARAMETERS(prePostScale))
{
    const float4 source = SOURCE;
    const float2 scales = paiBrVector[kHdr] ? prePostScale.xy : (float2)(1.0f);
    const float4 input = source * scales.x;
    float4 c = Saturate(input);
    if (paiBrVector[kLumaCurve]) {
        const float4 encoded = Encode(c);
        c = RespaceKeepingHue(c, READ_ONE_CURVE(texture2_2D, encoded, kOnlyRow, w));
    }
    if (paiBrVector[kChannelCurves])
        c = ReadChannelCurves(texture2_2D, Encode(c), kOnlyRow);
    return WithAlpha(ContinueOutsideUnit(input, c) * scales.y, source.w);
}
