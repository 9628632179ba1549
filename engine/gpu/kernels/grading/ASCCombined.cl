// Slope, offset, power and saturation of the ASC colour decision list, unclamped. The w of the
// saturation scales alpha.
#include "UlGPGPUShaders.cl"

#define kRec709Luma RGB(0.2126f, 0.7152f, 0.0722f)

SHADER_KERNEL(ASCCombined, INPUTS(), PARAMETERS(slope, offset, power, saturation))
{
    const float4 c = SOURCE;
    const float4 graded = SignedPow(c * slope + offset, power);
    return WithAlpha(SaturationAboutLuma(graded, kRec709Luma, saturation), c.w * saturation.w);
}
