// A master curve on the luma (the table's w), applied as a ratio, then a curve per channel. Input
// and output are clamped, alpha too.
#include "Curves.cl"

#define kDivisorFloor 0.00000001f

SHADER_KERNEL(PrimaryRGBCurves, INPUTS(texture2_2D), PARAMETERS(luminance))
{
    const float4 c = Saturate(SOURCE);
    const float luma = Dot3(c, luminance);
    // The divisor is the table coordinate and not the luma, which darkens the deepest shadows a
    // little.
    const float ratio = ReadCurves(texture2_2D, luma, kFirstOfEightRows).w *
                        recipf(MAXs_(CurveCoordinate(luma), kDivisorFloor));
    return WithAlpha(ReadChannelCurves(texture2_2D, Saturate(ratio * c), kFirstOfEightRows), c.w);
}
