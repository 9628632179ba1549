// Colour transfer in one band, or in three that are weighted by the source's luma.
#include "LabTransfer.cl"

#define kRec601Luma RGB(0.299f, 0.587f, 0.114f)

SHADER_KERNEL(ULVARAAutoColorMatch, INPUTS(paiBrVector),
              PARAMETERS(gainLow, gainMid, gainHigh, offsetLow, offsetMid, offsetHigh))
{
    const float4 c = SOURCE;
    const float4 lab = ToLab(c);
    float4 matched = lab * gainLow + offsetLow;
    if (paiBrVector[kThreeBands])
        matched = BlendBands(Dot3(c, kRec601Luma), matched, lab * gainMid + offsetMid,
                             lab * gainHigh + offsetHigh);
    return WithAlpha(FromLab(matched), c.w);
}
