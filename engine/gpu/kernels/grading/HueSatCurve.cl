// Saturation as a function of hue.
#include "Hls.cl"

SHADER_KERNEL(HueSatCurve, INPUTS(texture2_2D), PARAMETERS(luminance, rangeScaleOffset))
{
    const float4 c = SOURCE;
    const float curve = ReadCurves(texture2_2D, Hue(c), kFirstOfEightRows).x;
    const float factor = curve * rangeScaleOffset.x + rangeScaleOffset.y;
    return WithAlpha(SaturationAboutLuma(c, luminance, factor), c.w);
}
