// Keeps the luma and replaces the chroma by fixed values of I (y) and Q (z).
#include "Yiq.cl"

SHADER_KERNEL(fxSepiaTone, INPUTS(), PARAMETERS(IQMask))
{
    const float4 c = SOURCE;
    return WithAlpha(FromYiq(RGB(ToYiq(c).x, IQMask.y, IQMask.z)), c.w);
}
