// Colour transfer in one band, or in three that are weighted by the lightness l.
#include "LabTransfer.cl"

SHADER_KERNEL(ULVARAStereoColorMatch, INPUTS(paiBrVector),
              PARAMETERS(gainLow, gainMid, gainHigh, offsetLow, offsetMid, offsetHigh))
{
    const float4 c = SOURCE;
    const float4 lab = ToLab(c);
    float4 matched = lab * gainLow + offsetLow;
    if (paiBrVector[kThreeBands])
        matched =
            BlendBands(lab.x, matched, lab * gainMid + offsetMid, lab * gainHigh + offsetHigh);
    return WithAlpha(FromLab(matched), c.w);
}
